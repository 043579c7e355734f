// Dirty assets and their saving in a scratch folder: objects and paths written as the emitter
// gives the tree, temporary objects ignored, a missing folder made, a path without a tree
// dropped, and failures (the folder is a plain file, the target is a folder, a short write)
// that keep the old bytes and the mark, leave no temporary file and keep F4 in edit mode.

#include "EditorTestSupport.h"

#include "assets/UndoableAssetActions.h"
#include "scene/GameObject.h"

#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using namespace editor_tests;

namespace
{
/// The file's bytes as the emitter writes the tree the database holds for path.
std::string EmittedTree(EditorRun& e, const std::string& path)
{
    const std::shared_ptr<qx::yaml::Tree> tree = e.database().GetOriginalSerializedAssetTree(path);
    REQUIRE(tree);
    return qx::yaml::EmitToString(tree->Root());
}

/// Adds a new game object to the asset path not yet on disk, whose file is to be systemPath;
/// the editor marks the path.
void AddNewAsset(const std::string& path, const std::string& systemPath)
{
    auto object = std::make_shared<GameObject>();
    object->tag = "new";
    editor_utils::undoable_actions::execute::AddObjectToAsset(path, object, nullptr, systemPath);
    REQUIRE(AssetDatabase::Get()->GetOriginalSerializedAssetTree(path));
}

/// The names in a folder of the scratch area, sorted.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A write(2) that writes one byte and then reports a full disk.
long ShortWrite(int fd, const void* data, size_t size)
{
    static bool wrote = false;
    wrote = !wrote;
    if (!wrote)
    {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<long>(write(fd, data, size < 1 ? size : 1));
}
} // namespace

TEST_CASE("Saving writes each dirty asset's whole tree and empties both sets", "[editor]")
{
    EditorRun e("saving");
    e.StartWithScene();
    e.editor().dirtyObjs.clear();
    e.editor().dirtyPaths.clear();
    const std::shared_ptr<Scene> scene = e.CurrentScene();
    REQUIRE(e.database().GetAssetFilePath(scene) == "levels/a.asset");
    qxtest::LogCapture log;

    SECTION("an object is written through its file path")
    {
        Editor::SetDirty(scene);
        Editor::SetDirty(scene);
        CHECK(e.editor().dirtyObjs.size() == 1);
        CHECK(e.editor().HasUnsavedFiles());
        const std::string expected = EmittedTree(e, "levels/a.asset");
        REQUIRE(expected != SceneText("a"));
        CHECK(e.editor().SaveAllDirty());
        CHECK(e.folder.ReadFile("game/levels/a.asset") == expected);
        CHECK(e.editor().dirtyObjs.empty());
        CHECK(e.editor().dirtyPaths.empty());
        CHECK_FALSE(e.editor().HasUnsavedFiles());
        CHECK(Entries(e.folder.Path() / "game/levels") == std::vector<std::string>{"a.asset"});
    }
    SECTION("a path is written, twice marked once")
    {
        Editor::SetDirty("levels/a.asset");
        Editor::SetDirty("levels/a.asset");
        CHECK(e.editor().dirtyPaths.size() == 1);
        const std::string expected = EmittedTree(e, "levels/a.asset");
        CHECK(e.editor().SaveAllDirty());
        CHECK(e.folder.ReadFile("game/levels/a.asset") == expected);
        CHECK_FALSE(e.editor().HasUnsavedFiles());
    }
    SECTION("a new asset's folders are made")
    {
        AddNewAsset("made/later/b.asset", "game/made/later/b.asset");
        CHECK(e.editor().dirtyPaths.count("made/later/b.asset") == 1);
        const std::string expected = EmittedTree(e, "made/later/b.asset");
        CHECK(expected.find("GameObject$") != std::string::npos);
        CHECK(e.editor().SaveAllDirty());
        CHECK(e.folder.ReadFile("game/made/later/b.asset") == expected);
        CHECK(Entries(e.folder.Path() / "game/made/later") == std::vector<std::string>{"b.asset"});
    }
    SECTION("temporary objects and the temporary asset are never marked")
    {
        auto temporary = std::make_shared<GameObject>();
        e.database().AddTempObject(temporary, nullptr);
        REQUIRE(e.database().IsTempObject(temporary));
        Editor::SetDirty(temporary);
        Editor::SetDirty(std::string_view(e.database().tempAssetPath));
        CHECK_FALSE(e.editor().HasUnsavedFiles());
    }
    SECTION("a path without a loaded tree is dropped with an error and its file left alone")
    {
        e.folder.WriteFile("game/levels/b.asset", SceneText("b"));
        Editor::SetDirty("levels/b.asset");
        CHECK_FALSE(e.editor().SaveAllDirty());
        CHECK(log.Count(LogLevel::Error, "Failed to find asset tree 'game/levels/b.asset' for saving") == 1);
        CHECK(e.folder.ReadFile("game/levels/b.asset") == SceneText("b"));
        CHECK_FALSE(e.editor().HasUnsavedFiles());
    }
    SECTION("nothing to save does nothing")
    {
        CHECK(e.editor().SaveAllDirty());
        CHECK(log.Lines().empty());
    }
}

TEST_CASE("A failed save keeps the old file and the mark, and the mode does not switch", "[editor]")
{
    EditorRun e("saving-failures");
    e.StartWithScene();
    e.editor().dirtyObjs.clear();
    e.editor().dirtyPaths.clear();
    const fs::path levels = e.folder.Path() / "game/levels";
    qxtest::LogCapture log;

    struct Failure
    {
        const char* name;
        const char* reason;
    };
    const Failure failure = GENERATE(Failure{"the folder is a plain file", "Not a directory"},
                                     Failure{"the target is a folder", "Is a directory"},
                                     Failure{"a short write", "No space left on device"});
    CAPTURE(failure.name);
    // The asset whose save fails, its file and the folder it is in.
    std::string path = "levels/a.asset";
    std::string systemPath = "game/levels/a.asset";
    fs::path folder = levels;
    std::string before = SceneText("a");
    if (std::string_view(failure.name) == "the folder is a plain file")
    {
        e.folder.WriteFile("game/blocked", "a plain file\n");
        path = "blocked/c.asset";
        systemPath = "game/blocked/c.asset";
        folder = e.folder.Path() / "game";
        AddNewAsset(path, systemPath);
    }
    else if (std::string_view(failure.name) == "the target is a folder")
    {
        fs::remove(levels / "a.asset");
        fs::create_directories(levels / "a.asset" / "inside");
    }
    else
    {
        qx::yaml::SetWriteFunction(&ShortWrite);
    }

    Editor::SetDirty(path);
    const bool saved = e.editor().SaveAllDirty();
    CHECK_FALSE(saved);
    CHECK(log.Count(LogLevel::Error, "Failed to save '" + systemPath + "': " + failure.reason) == 1);
    CHECK(e.editor().dirtyPaths.count(path) == 1);
    CHECK(e.editor().HasUnsavedFiles());
    // No temporary file is left beside the target, and what was there is unchanged.
    const std::vector<std::string> entries = Entries(folder);
    CHECK(std::none_of(entries.begin(), entries.end(), [](const std::string& n) { return n.find("saving") != n.npos; }));
    if (std::string_view(failure.name) == "the folder is a plain file")
        CHECK(e.folder.ReadFile("game/blocked") == "a plain file\n");
    else if (std::string_view(failure.name) == "the target is a folder")
        CHECK(fs::is_directory(levels / "a.asset" / "inside"));
    else
        CHECK(e.folder.ReadFile(systemPath) == before);

    // F4 does not reload the old file over the unsaved edits.
    REQUIRE(Editor::IsInEditMode());
    e.Press(SDL_SCANCODE_F4);
    e.Frame();
    e.Frame();
    CHECK(Editor::IsInEditMode());
    CHECK_FALSE(e.editor().toggleEditMode);
    CHECK(log.Count(LogLevel::Error, "Not switching to play mode: edited assets could not be saved") == 1);
    CHECK(e.editor().HasUnsavedFiles());
    qx::yaml::SetWriteFunction(nullptr);

    // Once the cause is gone the next save writes the edits.
    std::error_code error;
    fs::remove(e.folder.Path() / "game/blocked", error);
    if (fs::is_directory(levels / "a.asset"))
    {
        fs::remove_all(levels / "a.asset");
        e.folder.WriteFile("game/levels/a.asset", before);
    }
    CHECK(e.editor().SaveAllDirty());
    CHECK(e.folder.ReadFile(systemPath) == EmittedTree(e, path));
}
