// A game object read twice, as a prefab instance is: first with its parent object's data,
// then with its own. Entries of the first read count as inherited, unresolved entries are
// dropped with a warning and the counts stay right, and only own entries are written back.

#include <catch2/catch.hpp>

#include "SceneTestSupport.h"
#include "serialization/SerializationTestSupport.h"
#include "TestLogCapture.h"

#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <string>
#include <string_view>
#include <vector>

using namespace scene_tests;

namespace
{
/// Reads the documents one after another into target (the first entry of each) the way
/// the asset database does: other entries become new objects, then every reference is set
/// and target's after-deserialize step runs once.
void ReadInto(const std::shared_ptr<GameObject>& target, const std::vector<std::string>& documents)
{
    AssetDatabase database;
    SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    // The vector gets its full size at once, so no tree moves later. Handles and contexts are held
    // by pointer for the same reason: each context keeps the raw address of its handle while both
    // vectors grow.
    std::vector<qx::yaml::Tree> trees(documents.size());
    std::vector<std::unique_ptr<AssetDatabase_BinaryImporterHandle>> handles;
    std::vector<std::unique_ptr<TextSerializerContext>> contexts;
    std::vector<std::string> paths;
    // The paths are complete before the reading loop starts, so the strings do not move while that
    // loop hands them out.
    for (size_t d = 0; d < documents.size(); ++d)
        paths.push_back("prefab" + std::to_string(d) + ".asset");
    for (size_t d = 0; d < documents.size(); ++d)
    {
        REQUIRE(qx::yaml::Parse(trees[d], documents[d], paths[d]));
        handles.push_back(std::make_unique<AssetDatabase_BinaryImporterHandle>(&database, paths[d]));
        handles.back()->alternativeEmptyPath = paths[d];
        contexts.push_back(std::make_unique<TextSerializerContext>());
        contexts.back()->database = &database;
        contexts.back()->databaseHandle = handles.back().get();
        // Restarts for each document, so the first entry of each lands in target whatever its key
        // says. Both "GameObject$0" entries below therefore read into one object, the second over
        // the first.
        bool first = true;
        for (qx::yaml::NodeRef entry : trees[d].Root())
        {
            // The key is split at the dollar sign: "Probe$1" gives the type name "Probe" and the
            // id 1.
            const AssetPathDescriptor key(entry.Key());
            std::shared_ptr<Object> object = target;
            if (!first)
            {
                ReflectedTypeBase* type = types.GetTypeByName(key.GetAssetPath());
                REQUIRE(type);
                object = serialization_tests::MakeObject(type);
                // Registered under the document's own path, for example "prefab0.asset$1", so that
                // an id used in both documents would still name two different objects.
                database.objectPaths[object] = AssetPathDescriptor(paths[d], key.GetAssetId()).GetFullPath();
            }
            first = false;
            database.currentlyDeserializedObject = object;
            // The cast to void* yields the address of the complete object, which is what the
            // reader of its dynamic type works on, not the address of the Object base.
            object->GetType()->Deserialize(TextSerializer(contexts.back().get(), entry), dynamic_cast<void*>(object.get()));
        }
    }
    database.currentlyDeserializedObject.reset();
    // References wait until all documents are read because a list may name an object that stands
    // further down, as "components: [$1]" does before "Probe$1".
    for (const AssetDatabase::SetPointerRequest& request : database.setPointerRequests)
    {
        if (!request.target)
            continue;
        // Stays null when no registered path matches, and that null is still written to the
        // target. This is how the "$9" of the test below becomes an unresolved entry.
        std::shared_ptr<Object> found;
        for (const auto& [object, path] : database.objectPaths)
            if (path == request.descriptor.GetFullPath())
                found = object;
        *request.target = found;
    }
    // The loop above has already handled the requests, so the queues are emptied by hand before
    // the callback runs.
    database.setPointerRequests.clear();
    database.loadingQueue.clear();
    target->OnAfterDeserializeCallback();
}

// Writes go through a pointer to the base class, because the type passed along describes a
// shared_ptr<Object> and reads the given address as one.
std::string WriteOwn(const std::shared_ptr<GameObject>& go)
{
    TextSerializerContext context;
    const std::shared_ptr<Object> asObject = go;
    return TextSerializer::SerializeToString(GetReflectedType<std::shared_ptr<Object>>(), &asObject, &context);
}
} // namespace

TEST_CASE("GameObject read over its parent object counts the inherited entries", "[scene]")
{
    RegistryScope registry;
    // No entry has the id 9, so the middle component of the list cannot be resolved.
    const std::string parentData = "GameObject$0:\n"
                                   "  components: [$1, $9, $2]\n"
                                   "  children: [$3]\n"
                                   "  tag: zombie\n"
                                   "  layer: 7\n"
                                   "Probe$1: {}\n"
                                   "ProbeAt100$2: {}\n"
                                   "GameObject$3:\n"
                                   "  tag: head\n";
    const std::string ownData = "GameObject$0:\n"
                                "  components: [$4]\n"
                                "  tag: boss\n"
                                "NoWorkProbe$4: {}\n";
    qxtest::LogCapture log;
    auto go = std::make_shared<GameObject>();
    ReadInto(go, {parentData, ownData});

    // Three inherited entries and one own make four; dropping "$9" leaves three.
    REQUIRE(go->GetComponents().size() == 3);
    CHECK(go->inheritedComponentsCount == 2); // three inherited entries, one did not resolve
    // The warning names the object "boss", not "zombie", so it is raised after the second read has
    // replaced the tag.
    CHECK(log.Count(LogLevel::Warning, "nullptr component in 'GameObject 'boss''") == 1);
    CHECK(go->GetComponents()[0]->GetType() == Probe::TypeOf());
    CHECK(go->GetComponents()[1]->GetType() == ProbeAt100::TypeOf());
    CHECK(go->GetComponents()[2]->GetType() == NoWorkProbe::TypeOf());
    // With two inherited entries at the front, index 2 is the first own one. Had the count stayed
    // at 3, this component would pass for inherited.
    CHECK(go->OwnsComponent(go->GetComponents()[2]));
    CHECK_FALSE(go->OwnsComponent(go->GetComponents()[0]));
    REQUIRE(go->GetDirectChildren().size() == 1);
    CHECK(go->inheritedChildrenCount == 1);
    // The data has no parent key; the link back follows from the children list alone.
    CHECK(go->GetDirectChildren()[0]->GetParent() == go);
    CHECK(go->tag == "boss");
    CHECK(go->GetLayer() == 7); // a key the second read lacks keeps its value
    for (const auto& component : go->GetComponents())
        CHECK(component->gameObject() == go);

    // Written without merging: only the own component, and no children of its own.
    const std::string text = WriteOwn(go);
    INFO(text);
    // Ids are given anew when writing, so the component read as "$4" comes out as "$1". The tag
    // directly after "children:" proves that no child is listed.
    CHECK(text.find("components:\n    - $1\n  children:\n  tag: boss") != std::string::npos);
    CHECK(text.find("NoWorkProbe$1") != std::string::npos);
    CHECK(text.find("ProbeAt100") == std::string::npos);

    SECTION("a layer outside 0 to 63 is refused with a warning")
    {
        // A fresh object, so that the layer 7 read above cannot hide the result: 64 is the first
        // value past the range, and the layer stays at 0.
        auto other = std::make_shared<GameObject>();
        ReadInto(other, {"GameObject$0:\n  layer: 64\n"});
        CHECK(other->GetLayer() == 0);
        CHECK(log.Count(LogLevel::Warning, "layer 64 is outside 0 to 63") == 1);
    }
    SECTION("reading with the resetting flag empties the object")
    {
        TextSerializerContext context;
        qx::yaml::Tree tree;
        // The document holds a tag on purpose: the last check shows that a resetting read does not
        // take it over.
        REQUIRE(qx::yaml::Parse(tree, "tag: ignored\n", "reset.asset"));
        TextSerializer serializer(&context, tree.Root());
        serializer.SetIsResetting(true);
        // Held here so that the child outlives its removal from the list and can still be asked
        // for its parent.
        auto head = go->GetDirectChildren()[0];
        go->Deserialize(serializer);
        CHECK(go->GetComponents().empty());
        CHECK(go->GetDirectChildren().empty());
        CHECK(go->inheritedComponentsCount == 0);
        CHECK(go->inheritedChildrenCount == 0);
        CHECK(head->GetParent() == nullptr);
        CHECK(go->tag == "boss");
    }
}
