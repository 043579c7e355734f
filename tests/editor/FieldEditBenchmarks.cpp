// The cost of recording one field edit: ApplyFieldChange of one float of an object in assets
// of 1,000 and 10,000 objects, against serializing that object alone into a fresh tree and
// reading it back (the least an edit has to do).

#include "UndoableEditSupport.h"

#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

using namespace undo_tests;

namespace
{
/// A scratch folder with "game" mounted and the process-wide database; no editor runs, so
/// edits are performed and not recorded.
struct BenchWorkspace
{
    explicit BenchWorkspace(const std::string& name)
        : workspace("undo-bench-" + name, "mountAssets: [game]\n")
    {
        std::filesystem::create_directories("game");
        REQUIRE(database.Init());
    }
    ~BenchWorkspace() { database.Term(); }

    /// Writes and loads an asset of count objects; returns the middle one.
    std::shared_ptr<UaThing> LoadAssetOf(size_t count)
    {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += "UaThing$" + std::to_string(i + 1) + ":\n  speed: 2\n  label: object " + std::to_string(i) + "\n";
        const std::string path = "things" + std::to_string(count) + ".asset";
        assets_test::WriteFile("game/" + path, text);
        REQUIRE(database.LoadAll(path).size() == count);
        const auto thing = database.Load<UaThing>(path + "$" + std::to_string(count / 2));
        REQUIRE(thing);
        return thing;
    }

    scene_tests::RegistryScope registry;
    assets_test::ScratchWorkspace workspace;
    AssetDatabase database{AssetDatabaseConfig()};
};
} // namespace

TEST_CASE("Recording one field edit against serializing the object alone", "[editor][!benchmark]")
{
    BenchWorkspace w("apply");
    const auto small = w.LoadAssetOf(1000);
    const auto large = w.LoadAssetOf(10000);
    REQUIRE(editor_utils::GetAssetActionsHost() == nullptr);

    BENCHMARK("serialize one object into a fresh tree and read it back")
    {
        large->speed += 1.0f;
        TextSerializerContext context;
        context.yamlTree = std::make_shared<qx::yaml::Tree>();
        TextSerializer entry = context.GetRoot().Child("UaThing$5000");
        UaThing::TypeOf()->Serialize(entry, large.get());
        UaThing::TypeOf()->Deserialize(entry, large.get());
        return large->speed;
    };
    BENCHMARK("ApplyFieldChange of one float, 1000 objects")
    {
        small->speed += 1.0f;
        editor_utils::undoable_actions::execute::ApplyFieldChange(small, "speed", nullptr);
        return small->speed;
    };
    BENCHMARK("ApplyFieldChange of one float, 10000 objects")
    {
        large->speed += 1.0f;
        editor_utils::undoable_actions::execute::ApplyFieldChange(large, "speed", nullptr);
        return large->speed;
    };
}
