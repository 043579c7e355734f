// SaveAllDirty of a scene of 10,000 game objects against the least any save does: emitting
// the tree into memory, one write and one fsync.

#include "EditorTestSupport.h"

#include <qx/yaml/Yaml.h>

#include <fcntl.h>
#include <unistd.h>

using namespace editor_tests;

TEST_CASE("SaveAllDirty of a 10,000-object scene against emitting it and one write with fsync", "[editor][!benchmark]")
{
    EditorRun e("saving-benchmark");
    std::string text = "Scene$1:\n  gameObjects: [";
    constexpr int kObjects = 10000;
    for (int i = 0; i < kObjects; ++i)
        text += (i ? ", $" : "$") + std::to_string(i + 2);
    text += "]\n";
    for (int i = 0; i < kObjects; ++i)
        text += "GameObject$" + std::to_string(i + 2) + ":\n  tag: object" + std::to_string(i) + "\n";
    e.folder.WriteFile("game/levels/a.asset", text);
    e.StartWithScene();
    // The scene's objects and the editor's own hidden camera, which is never saved.
    REQUIRE(e.CurrentScene()->GetAllGameObjects().size() == kObjects + 1);
    REQUIRE(e.CurrentScene()->FindGameObjectByTag("EditorCamera"));
    const std::shared_ptr<qx::yaml::Tree> tree = e.database().GetOriginalSerializedAssetTree("levels/a.asset");
    REQUIRE(tree);
    const std::string target = (e.folder.Path() / "game/levels/plain.asset").string();

    BENCHMARK("SaveAllDirty")
    {
        Editor::SetDirty("levels/a.asset");
        return e.editor().SaveAllDirty();
    };
    BENCHMARK("emit into memory, one write, fsync")
    {
        std::string emitted;
        qx::yaml::Emit(tree->Root(), emitted);
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const bool written = write(fd, emitted.data(), emitted.size()) == static_cast<ssize_t>(emitted.size());
        fsync(fd);
        close(fd);
        return written;
    };
}
