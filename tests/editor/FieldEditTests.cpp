// Field paths and the undoable field edits behind the inspector: what a path resolves to, what
// re-serialization writes into the asset's tree (the listed fields plus the edited one), undo
// and redo byte for byte, resets, entries created on demand, objects outside YAML assets,
// pastes read from YAML, a saved file that changes only where it was edited, and edits whose
// asset went away.

#include "UndoableEditSupport.h"

#include "editor/EditorUtils.h"
#include "serialization/TextSerializer.h"

using namespace undo_tests;
using editor_utils::VarInfo;
namespace execute = editor_utils::undoable_actions::execute;

namespace
{
/// What a path resolved to.
struct Resolved
{
    // An address inside the root object, valid no longer than that object lives; null when the
    // path fails.
    void* variable = nullptr;
    ReflectedTypeBase* type = nullptr;
};

// Both outputs start with wrong values, a non-null address and an unrelated type. A failing path
// must therefore overwrite the two with null to match the expectations below; leaving them
// untouched would show up as a mismatch.
Resolved Resolve(const VarInfo& path)
{
    Resolved result;
    result.variable = reinterpret_cast<void*>(1);
    result.type = UaOther::TypeOf();
    editor_utils::GetVariableAndType(path, result.variable, result.type);
    return result;
}

/// The first object of type in a loaded file.
template <class T>
std::shared_ptr<T> LoadThe(AssetDatabase& database, const std::string& address)
{
    const std::shared_ptr<T> object = database.Load<T>(address);
    // REQUIRE ends the test here on a failed load, so callers use the result without a null check
    // of their own.
    REQUIRE(object);
    return object;
}
} // namespace

TEST_CASE("A field path resolves to the value it names, or to nothing", "[editor]")
{
    // The expected addresses in the table below point into this object and its vector, so values
    // must not be resized once the table is built.
    auto thing = std::make_shared<UaThing>();
    // Emptied for the case that asks for index 0 of a vector without elements.
    thing->none.clear();
    const std::shared_ptr<Object> held = thing; // the holder's static type is the base class
    const VarInfo root(held, nullptr);

    struct Case
    {
        // Shown through INFO when a check of the case fails.
        const char* what;
        VarInfo path;
        void* variable;
        ReflectedTypeBase* type;
    };
    // The paths are only recorded here and resolved in the loop further down. Bounds are tested on
    // both sides: values has 3 elements, so index 2 resolves while -1 and 3 give nothing.
    const Case cases[] = {
        {"no steps: the root with its run-time type", root, dynamic_cast<void*>(thing.get()), UaThing::TypeOf()},
        {"a null root", VarInfo(), nullptr, nullptr},
        {"a field", root.Child("speed"), &thing->speed, GetReflectedType<float>()},
        {"an inherited field", root.Child("baseValue"), &thing->baseValue, GetReflectedType<float>()},
        {"a field of a record", root.Child("inner.b"), &thing->inner.b, GetReflectedType<float>()},
        {"an element", root.Child("values").Child(2), &thing->values[2], GetReflectedType<float>()},
        {"two dots: the empty middle step fails", root.Child("inner..b"), nullptr, nullptr},
        {"an unknown name", root.Child("speeds"), nullptr, nullptr},
        {"a name step on a vector", root.Child("values.size"), nullptr, nullptr},
        {"a name step on a primitive", root.Child("speed.x"), nullptr, nullptr},
        {"an index step on a non-vector", root.Child("inner").Child(0), nullptr, nullptr},
        {"index -1", root.Child("values").Child(-1), nullptr, nullptr},
        {"index equal to the count", root.Child("values").Child(3), nullptr, nullptr},
        {"index 0 of an empty vector", root.Child("none").Child(0), nullptr, nullptr},
        {"a name step after a shared pointer", root.Child("link.speed"), nullptr, nullptr},
        {"an index step after a shared pointer", root.Child("link").Child(0), nullptr, nullptr},
    };
    // Set after the table is built but before a path is resolved. With a live target behind the
    // pointer, the two steps after link fail because paths do not go through shared pointers, and
    // not because the pointer is null.
    thing->link = std::make_shared<UaOther>();
    for (const Case& c : cases)
    {
        INFO(c.what);
        const Resolved resolved = Resolve(c.path);
        CHECK(resolved.variable == c.variable);
        CHECK(resolved.type == c.type);
    }

    // Dots split into steps, empty parts included; one text equals the steps one by one.
    const VarInfo dotted = root.Child("inner..b");
    // The text "inner..b" becomes the steps "inner", "" and "b". The empty one is kept, which is
    // what makes the path fail above.
    REQUIRE(dotted.path.size() == 3);
    CHECK(dotted.path[1].isString);
    CHECK(dotted.path[1].name.empty());
    CHECK(Resolve(root.Child("inner.b")).variable == Resolve(root.Child("inner").Child("b")).variable);
    // An empty text still adds one step, with an empty name, so it is not the same as the root
    // path.
    CHECK(root.Child("").path.size() == 1);

    // Copies and extensions share the root and leave the path they came from alone.
    const long before = thing.use_count();
    VarInfo copy = root;
    const VarInfo extended = copy.Child("values").Child(1);
    CHECK(copy.rootObject == held);
    CHECK(extended.rootObject == held);
    // One more owner for copy and one for extended. The temporary made by Child("values") also
    // held the root, but it is gone at the end of its statement.
    CHECK(thing.use_count() == before + 2);
    CHECK(copy.path.empty());
    CHECK(extended.path.size() == 2);
    CHECK_FALSE(extended.path[1].isString);
    CHECK(extended.path[1].index == 1);
}

// Each pass edits memory first, then lets ApplyFieldChange bring the entry in line, and goes
// through undo, redo and undo again. The last undo matters: it gives the next pass the same
// starting entry and leaves the tree equal to the original text at the end.
TEST_CASE("A field edit writes the listed fields and the edited one, and undoes byte for byte", "[editor]")
{
    EditWorkspace w("edits");
    const std::string original = "UaThing$1:\n  speed: 5\n  label: listed\n";
    EditWorkspace::Write("things.asset", original);
    const auto thing = LoadThe<UaThing>(w.database, "things.asset$1");
    const std::string before = w.Entry(thing);
    REQUIRE(before == "UaThing$1:\nspeed: 5\nlabel: listed\n");

    // The value given to count and the entry text expected after the edit.
    struct Case
    {
        const char* what;
        int32_t count;
        const char* entry;
    };
    const Case cases[] = {
        // baseValue differs from its default in memory, but the entry does not list it.
        {"a changed field joins the listed ones", 7, "UaThing$1:\nspeed: 5\ncount: 7\nlabel: listed\n"},
        {"a field set to its default is still written", 3, "UaThing$1:\nspeed: 5\ncount: 3\nlabel: listed\n"},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        thing->baseValue = 9.0f;
        thing->count = c.count;
        const size_t actions = w.Actions();
        // Cleared so that the check below sees the mark made by this edit, not one left by the
        // pass before.
        w.editor.dirtyPaths.clear();
        execute::ApplyFieldChange(thing, "count", nullptr);
        // count lands between speed and label, not at the end: the entry is written in the order
        // of the type's fields.
        CHECK(w.Entry(thing) == c.entry);
        CHECK(w.Actions() == actions + 1);
        CHECK(w.editor.dirtyPaths.count("things.asset") == 1);
        CHECK(thing->count == c.count);

        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.Entry(thing) == before);
        // Undo changes the object as well as the tree: count is back at 3, which is its default
        // because the entry does not list it.
        CHECK(thing->count == 3);
        CHECK(thing->speed == 5.0f);
        REQUIRE(w.undo.RedoOneAction());
        CHECK(w.Entry(thing) == c.entry);
        CHECK(thing->count == c.count);
        REQUIRE(w.undo.UndoOneAction());
    }
    CHECK(w.Tree("things.asset") == original);
}

TEST_CASE("A reset takes the field out of the entry and re-reads the object", "[editor]")
{
    // Catch2 runs the test case from the top for each section, so both start with a fresh
    // workspace and an untouched child.
    EditWorkspace w("resets");
    EditWorkspace::Write("things.asset", "UaThing$1:\n  speed: 5\n  label: parent\nUaThing$2:\n  __parent: $1\n  count: 8\n  label: child\n");
    const auto parent = LoadThe<UaThing>(w.database, "things.asset$1");
    const auto child = LoadThe<UaThing>(w.database, "things.asset$2");
    // The child's entry lists no speed, so this 5 can only come from its parent; its default is 1.
    REQUIRE(child->speed == 5.0f);

    SECTION("a field: gone from the entry, back on undo")
    {
        execute::ResetField(VarInfo(child, nullptr).Child("count"));
        // Written after the fields: the entry's parent comes last.
        CHECK(w.Entry(child) == "UaThing$2:\nlabel: child\n__parent: $1\n");
        // The parent lists no count either, so the value falls from 8 to the type's default.
        CHECK(child->count == 3);
        REQUIRE(w.undo.UndoOneAction());
        // __parent is first again, as in the file. Undo puts the earlier entry back as it was;
        // writing the fields anew would have left it last.
        CHECK(w.Entry(child) == "UaThing$2:\n__parent: $1\ncount: 8\nlabel: child\n");
        CHECK(child->count == 8);
        // The reset was recorded as a single step, so nothing is left to undo.
        CHECK_FALSE(w.undo.UndoOneAction());
    }
    SECTION("__parent: the object loses its parent, its own fields stay")
    {
        execute::ResetField(VarInfo(child, nullptr).Child(AssetDatabase::parentNodePath));
        CHECK(w.Entry(child) == "UaThing$2:\ncount: 8\nlabel: child\n");
        CHECK(w.database.GetSerializationParent(child) == nullptr);
        // The inherited 5 is gone with the parent and the default takes its place, while count
        // keeps the 8 from the child's own entry.
        CHECK(child->speed == 1.0f);
        CHECK(child->count == 8);
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.database.GetSerializationParent(child) == parent);
        CHECK(child->speed == 5.0f);
    }
}

TEST_CASE("Edits of objects without an entry, outside every asset and in other files", "[editor]")
{
    EditWorkspace w("entries");
    EditWorkspace::Write("things.asset", "UaThing$1:\n  speed: 5\n");
    const auto listed = LoadThe<UaThing>(w.database, "things.asset$1");

    SECTION("a missing entry is made as a step of its own; the change writes only its field")
    {
        auto thing = std::make_shared<UaThing>();
        // Adding through the database gives the object an id but no entry in the tree, unlike
        // execute::AddObjectToAsset in the next section.
        const std::string id(w.database.AddObjectToAsset(std::string_view("things.asset"), thing));
        REQUIRE(w.Entry(thing) == "<none>");
        thing->speed = 6.0f;
        thing->count = 4; // not the edited field: stays unlisted
        execute::ApplyFieldChange(thing, "speed", nullptr);
        CHECK(w.Entry(thing) == "UaThing$" + id + ":\nspeed: 6\n");
        CHECK(w.Actions() == 2);
        // Different atomic indices keep making the entry and writing the field apart. The first
        // undo therefore leaves an empty entry, "{}", and the second removes it.
        CHECK(w.undo.actionsAtomicIndex[0] != w.undo.actionsAtomicIndex[1]);
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.Entry(thing) == "UaThing$" + id + ":\n{}\n");
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.Entry(thing) == "<none>");
    }
    SECTION("an object added below a parent: the first change writes its field and __parent")
    {
        auto thing = std::make_shared<UaThing>();
        execute::AddObjectToAsset("things.asset", thing, listed, "");
        // The id is chosen when the object is added, so the expected key is built from the UID the
        // database reports.
        const std::string key = "UaThing$" + std::string(AssetPathDescriptor(w.database.GetAssetUID(thing)).GetAssetId());
        CHECK(w.Entry(thing) == key + ":\n__parent: $1\n");
        thing->label = "edited";
        execute::ApplyFieldChange(thing, "label", nullptr);
        CHECK(w.Entry(thing) == key + ":\nlabel: edited\n__parent: $1\n");
    }
    SECTION("a play-mode copy changes in memory only, with one empty step")
    {
        // Never added to the database, so it has no UID and no entry that the change could be
        // written to.
        auto copy = std::make_shared<UaThing>();
        copy->speed = 2.0f;
        execute::ApplyFieldChange(copy, "speed", nullptr);
        CHECK(copy->speed == 2.0f);
        REQUIRE(w.Actions() == 1);
        CHECK(dynamic_cast<editor_utils::EmptyUndoable*>(w.undo.actions[0].get()));
        CHECK_FALSE(w.editor.HasUnsavedFiles());
        CHECK(w.database.GetAssetUID(copy).empty());
    }
    SECTION("an object of a file that is no YAML asset is re-read, its change discarded")
    {
        // The path names a file without a YAML tree, so there is no place to keep the change. The
        // recorded step re-reads the object instead, and speed drops from 2 back to its default 1.
        auto imported = std::make_shared<UaThing>();
        w.database.AddObjectToAsset(AssetPathDescriptor("models/thing.bin$1"), imported);
        imported->speed = 2.0f;
        execute::ApplyFieldChange(imported, "speed", nullptr);
        REQUIRE(w.Actions() == 1);
        const auto* reread = dynamic_cast<editor_utils::UndoableReserialize*>(w.undo.actions[0].get());
        REQUIRE(reread);
        CHECK(reread->path == "models/thing.bin");
        CHECK(reread->NeedToDelayOnUndo());
        CHECK(imported->speed == 1.0f);
        CHECK_FALSE(w.editor.HasUnsavedFiles());
    }
}

// The cases share one object and run in order, so each relies on the undo of the one before. The
// key in the pasted text has to match the type of the target field; the id in a whole object's key
// does not count, as pasting "UaThing$9" changes the entry of $1.
TEST_CASE("A YAML node is read into the field keyed by its type, as one edit", "[editor]")
{
    EditWorkspace w("paste");
    EditWorkspace::Write("things.asset", "UaThing$1:\n  speed: 5\nUaOther$2:\n  speed: 7\n");
    const auto thing = LoadThe<UaThing>(w.database, "things.asset$1");

    struct Case
    {
        const char* what;
        const char* text;
        VarInfo path;
        float speed;
        float innerB;
        // Steps the paste records: 0 when the key does not match, and then there is nothing to
        // undo.
        size_t actions;
        const char* entry;
    };
    const VarInfo root(thing, nullptr);
    const Case cases[] = {
        {"a scalar keyed by its type", "float: 8\n", root.Child("speed"), 8.0f, 2.0f, 1, "UaThing$1:\nspeed: 8\n"},
        {"a record: exactly its listed sub-fields", "UaInner:\n  b: 4\n", root.Child("inner"), 5.0f, 4.0f, 1,
         "UaThing$1:\nspeed: 5\ninner:\n  b: 4\n"},
        {"a whole object keyed by its key", "UaThing$9:\n  speed: 3\n  count: 3\n", root, 3.0f, 2.0f, 1,
         "UaThing$1:\nspeed: 3\ncount: 3\n"},
        {"keyed by another type: nothing", "double: 8\n", root.Child("speed"), 5.0f, 2.0f, 0, "UaThing$1:\nspeed: 5\n"},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        qx::yaml::Tree pasted;
        REQUIRE(qx::yaml::Parse(pasted, c.text));
        const size_t actions = w.Actions();
        EditorUtils::DeserializeFromYaml(c.path, nullptr, nullptr, pasted.Root());
        CHECK(thing->speed == c.speed);
        CHECK(thing->inner.b == c.innerB);
        CHECK(w.Actions() == actions + c.actions);
        CHECK(w.Entry(thing) == c.entry);
        if (c.actions)
            REQUIRE(w.undo.UndoOneAction());
        // Also checked when nothing was recorded, where it shows that the refused paste left the
        // entry alone.
        CHECK(w.Entry(thing) == "UaThing$1:\nspeed: 5\n");
    }

    // A reference is set by the loading pass the read queues, and written back as a local one.
    qx::yaml::Tree pasted;
    // The key is the field's declared type, a pointer to the base class, although the target is a
    // UaOther. The address names the file in full; it is written back as "$2" because both objects
    // live in the same asset.
    REQUIRE(qx::yaml::Parse(pasted, "shared_ptr<Object>: things.asset$2\n"));
    EditorUtils::DeserializeFromYaml(root.Child("link"), nullptr, nullptr, pasted.Root());
    CHECK(thing->link == LoadThe<UaOther>(w.database, "things.asset$2"));
    CHECK(w.Entry(thing) == "UaThing$1:\nspeed: 5\nlink: $2\n");
    // Covers the whole test, so the paste with the wrong type is ignored without a warning too.
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("A saved edit changes only the edited entry; undo and save give the file back", "[editor]")
{
    EditWorkspace w("byte-stable");
    const std::string original = "UaThing$1:\n"
                                 "  speed: 2\n"
                                 "  label: first\n"
                                 "UaThing$2:\n"
                                 "  speed: 3.5\n"
                                 "  values: [1, 2.5, 4]\n"
                                 "  inner:\n"
                                 "    a: 7\n"
                                 "UaOther$3:\n"
                                 "  speed: 4\n";
    {
        // A precondition of the byte comparisons below: if parsing and emitting alone changed the
        // text, a difference after the save would say nothing about the edit.
        qx::yaml::Tree tree;
        REQUIRE(qx::yaml::Parse(tree, original));
        REQUIRE(qx::yaml::EmitToString(tree.Root()) == original); // the emitter's own style
    }
    EditWorkspace::Write("three.asset", original);
    const auto second = LoadThe<UaThing>(w.database, "three.asset$2");
    second->inner.b = 9.0f;
    // The entry already lists inner with a alone; the edit adds b next to it and leaves the
    // unlisted label out.
    execute::ApplyFieldChange(second, "inner.b", nullptr);
    REQUIRE(w.editor.SaveAllDirty());
    // The first and the third entry keep their bytes; the second is written anew (its vector
    // in the block form the engine writes sequences in).
    const std::string edited = EditWorkspace::Read("three.asset");
    // The second entry changes length, so the first is compared from the front and the third from
    // the back. Here that is the first 37 bytes and the last 22, and what lies between them is the
    // rewritten entry.
    const size_t secondAt = original.find("UaThing$2:");
    const size_t third = original.find("UaOther$3:");
    CHECK(edited.substr(0, secondAt) == original.substr(0, secondAt));
    CHECK(edited.substr(edited.size() - (original.size() - third)) == original.substr(third));
    const std::string secondEntry = edited.substr(secondAt, edited.size() - (original.size() - third) - secondAt);
    CHECK(secondEntry == "UaThing$2:\n  speed: 3.5\n  values:\n    - 1\n    - 2.5\n    - 4\n  inner:\n    a: 7\n    b: 9\n");
    REQUIRE(w.undo.UndoOneAction());
    REQUIRE(w.editor.SaveAllDirty());
    // Even the one-line form of values is back, so undo restores the old node with its style. The
    // save writes the file again because the undo made it dirty.
    CHECK(EditWorkspace::Read("three.asset") == original);
}

TEST_CASE("An edit whose asset went away is applied after a reload, or reported", "[editor]")
{
    EditWorkspace w("gone");
    EditWorkspace::Write("things.asset", "UaThing$1:\n  speed: 5\n");
    auto thing = LoadThe<UaThing>(w.database, "things.asset$1");
    thing->speed = 6.0f;
    execute::ApplyFieldChange(thing, "speed", nullptr);
    // Drops the serialized tree while the recorded step stays in the undo list and the test keeps
    // the object alive. The edit was not saved, so the file still says 5.
    w.database.Unload("things.asset");
    REQUIRE(w.database.GetOriginalSerializedAssetTree("things.asset") == nullptr);

    SECTION("the file is still there: it is read again and the edit applies to it")
    {
        // Undo finds no tree, loads the file again and applies the old entry to the new tree.
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.Tree("things.asset") == "UaThing$1:\n  speed: 5\n");
        CHECK(w.log.Count(LogLevel::Error, "") == 0);
    }
    SECTION("the file is gone too: one error line, no tree made")
    {
        std::filesystem::remove("game/things.asset");
        // Leaves only the messages of the undo and redo below to be counted.
        w.log.Clear();
        // The step counts as undone although it could not be applied, which is why the redo below
        // has something to run. That redo fails in the same way and brings the errors to two.
        REQUIRE(w.undo.UndoOneAction());
        CHECK(w.log.Count(LogLevel::Error, "Failed to apply an edit of 'things.asset$1': the asset has no serialized tree") == 1);
        CHECK(w.log.CountAtLeast(LogLevel::Error) == 1);
        CHECK(w.database.GetOriginalSerializedAssetTree("things.asset") == nullptr);
        REQUIRE(w.undo.RedoOneAction());
        CHECK(w.log.CountAtLeast(LogLevel::Error) == 2);
    }
}
