// The resources folder and the settings manager: paths put under "resources/", one object
// per loaded path, settings loaded from their asset, copied from the default asset, or made
// with the compiled defaults and registered as a new asset through the undoable asset action
// (with and without an editor host), the editor-only subfolder, and non-settings types.

#include "CatalogTestSupport.h"

#include <catch2/catch.hpp>

#include "assets/Resources.h"
#include "assets/UndoableAssetActions.h"
#include "scene/Time.h"

#include <qx/yaml/Yaml.h>

using namespace catalog_test;
using assets_test::WriteFile;

namespace
{
/// An editor stand-in that records what the asset actions hand it.
class RecordingHost : public editor_utils::IAssetActionsHost
{
public:
    RecordingHost() { editor_utils::SetAssetActionsHost(this); }
    ~RecordingHost() override { editor_utils::SetAssetActionsHost(nullptr); }

    void SetDirty(std::string_view assetFilePath) override { dirty.emplace_back(assetFilePath); }
    void AddDoneAction(std::unique_ptr<editor_utils::UndoableAction> action) override { done.push_back(std::move(action)); }
    void BeginAtomicAction() override {}
    void EndAtomicAction() override {}

    std::vector<std::string> dirty;
    std::vector<std::unique_ptr<editor_utils::UndoableAction>> done;
};

/// The catalog workspace with a Resources system and a settings manager over its database.
struct SettingsWorkspace : CatalogWorkspace
{
    explicit SettingsWorkspace(std::string_view name)
        : CatalogWorkspace(name)
    {
    }

    Resources resources{&database};
    SettingsManager manager{&resources};
};

/// The "__parent" text of an object's entry in its file's tree, or "<none>".
std::string ParentText(AssetDatabase& database, const std::shared_ptr<Object>& object)
{
    const qx::yaml::NodeRef node = database.GetOriginalSerializedObjectNode(object);
    if (!node.IsValid())
        return "<no entry>";
    const qx::yaml::ConstNodeRef parent = static_cast<const qx::yaml::ConstNodeRef&>(node)[AssetDatabase::parentNodePath];
    return parent.IsValid() ? std::string(parent.Val()) : "<none>";
}
} // namespace

TEST_CASE("Resources load under resources/, once per path", "[assets]")
{
    SettingsWorkspace w("resources_load");
    WriteFile("game/resources/fonts/ui.qxt", "font");
    WriteFile("game/resources/fonts/ui.qxt.meta", "QxtMeta:\n  label: ui\n");
    WriteFile("library/resources/fonts/ui.qxt/converted", "glyphs");
    WriteFile("game/resources/misc/pair.asset", "CtTexture$1:\n  name: one\nCtSound$2:\n  name: two\n");
    WriteFile("game/resources/resources/nested.asset", "CtTexture$1:\n  name: nested\n");

    // Through the importer of the extension, and the same object on the second call.
    const auto font = w.resources.Load<QxtMesh>("fonts/ui.qxt");
    REQUIRE(font != nullptr);
    CHECK(font->payload == "glyphs");
    CHECK(w.database.GetAssetUID(font) == "resources/fonts/ui.qxt$mesh");
    CHECK(w.resources.Load<QxtMesh>("fonts/ui.qxt") == font);

    // A full address picks an object; a file path the first object of the type.
    CHECK(w.resources.Load<CtSound>("misc/pair.asset")->name == "two");
    CHECK(w.resources.Load("misc/pair.asset$1", CtTexture::TypeOf()) == w.resources.Load<CtTexture>("misc/pair.asset"));
    CHECK(w.resources.LoadAll("misc/pair.asset").size() == 2);

    // A path that already starts with resources/ looks one level deeper.
    const auto nested = w.resources.Load<CtTexture>("resources/nested.asset");
    REQUIRE(nested != nullptr);
    CHECK(nested->name == "nested");

    // Nothing of the type: null, and the database's warning names the whole path.
    w.log.Clear();
    CHECK(w.resources.Load<CtSound>("misc/missing.asset") == nullptr);
    CHECK(w.log.Count(LogLevel::Warning, "'resources/misc/missing.asset'") == 1);
    CHECK(w.resources.GetDatabase() == &w.database);
}

TEST_CASE("Settings come from their asset when it exists, the same object every time", "[assets]")
{
    SettingsWorkspace w("settings_from_asset");
    WriteFile("game/resources/settings/CtGameSettings.asset", "CtGameSettings:\n  difficulty: 5\n");
    RecordingHost host;

    const auto settings = SettingsManager::Load<CtGameSettings>(); // through the running manager
    REQUIRE(settings != nullptr);
    CHECK(settings->difficulty == 5);
    CHECK(settings->title == "compiled");
    CHECK(w.manager.Load(CtGameSettings::TypeOf()) == settings);
    CHECK(w.database.GetAssetUID(settings) == "resources/settings/CtGameSettings.asset$CtGameSettings");
    CHECK(host.done.empty());
    CHECK(host.dirty.empty());
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Settings without an asset copy the default asset, which becomes their parent", "[assets]")
{
    SettingsWorkspace w("settings_from_default");
    WriteFile("game/resources/default_settings/CtGameSettings.asset", "CtGameSettings:\n  difficulty: 9\n  title: shipped\n");
    RecordingHost host;

    const auto settings = w.manager.Load(CtGameSettings::TypeOf());
    REQUIRE(settings != nullptr);
    const auto defaults = w.database.Load<CtGameSettings>("resources/default_settings/CtGameSettings.asset");
    REQUIRE(defaults != nullptr);
    CHECK(settings != defaults);
    const auto typed = std::static_pointer_cast<CtGameSettings>(settings);
    CHECK(typed->difficulty == 9);
    CHECK(typed->title == "shipped");

    // Registered as the main object of the new settings asset, to be written where the hint says.
    CHECK(w.database.GetAssetFilePath(settings) == "resources/settings/CtGameSettings.asset");
    CHECK(w.database.AssetFilePathToSystemPath("resources/settings/CtGameSettings.asset") ==
          "assets/resources/settings/CtGameSettings.asset");
    CHECK(ParentText(w.database, settings) == "resources/default_settings/CtGameSettings.asset$CtGameSettings");
    CHECK(w.database.GetSerializationParent(settings) == defaults);
    CHECK(host.dirty == std::vector<std::string>{"resources/settings/CtGameSettings.asset"});
    CHECK(host.done.size() == 1);

    // Later requests find the registered object; nothing new is added.
    CHECK(w.manager.Load(CtGameSettings::TypeOf()) == settings);
    CHECK(host.done.size() == 1);
}

TEST_CASE("Settings with neither asset get the compiled defaults and a new asset", "[assets]")
{
    SettingsWorkspace w("settings_compiled");

    SECTION("with an editor: one undoable step that can be taken back and made again")
    {
        RecordingHost host;
        const auto settings = w.manager.Load(CtGameSettings::TypeOf());
        REQUIRE(settings != nullptr);
        const auto typed = std::static_pointer_cast<CtGameSettings>(settings);
        CHECK(typed->difficulty == 2);
        CHECK(typed->title == "compiled");
        CHECK(w.database.GetAssetUID(settings) == "resources/settings/CtGameSettings.asset$CtGameSettings");
        CHECK(ParentText(w.database, settings) == "<none>");
        CHECK(w.database.GetSerializationParent(settings) == nullptr);
        // The database warned about both lookups; the manager adds no line of its own.
        CHECK(w.log.Count(LogLevel::Warning, "'resources/settings/CtGameSettings.asset'") == 1);
        CHECK(w.log.Count(LogLevel::Warning, "'resources/default_settings/CtGameSettings.asset'") == 1);
        CHECK(w.log.Count(LogLevel::Error, "Can't load settings") == 0);

        CHECK(w.manager.Load(CtGameSettings::TypeOf()) == settings);
        REQUIRE(host.done.size() == 1);

        host.done[0]->Undo();
        CHECK(w.database.GetAssetUID(settings).empty());
        CHECK(ParentText(w.database, settings) == "<no entry>");
        CHECK(w.database.GetOriginalSerializedAssetTree("resources/settings/CtGameSettings.asset")->Root().NumChildren() == 0);
        host.done[0]->Do();
        CHECK(w.database.GetAssetUID(settings) == "resources/settings/CtGameSettings.asset$CtGameSettings");
        CHECK(w.database.GetOriginalSerializedAssetTree("resources/settings/CtGameSettings.asset")->Root().NumChildren() == 1);
        // Do, then Undo and Do again, each of the last two also through the entry it restores.
        CHECK(host.dirty.size() == 5);
    }
    SECTION("without an editor: registered in memory, found again, nothing marked for saving")
    {
        REQUIRE(editor_utils::GetAssetActionsHost() == nullptr);
        const auto settings = w.manager.Load(CtGameSettings::TypeOf());
        REQUIRE(settings != nullptr);
        CHECK(w.manager.Load(CtGameSettings::TypeOf()) == settings);
        CHECK(w.database.GetAssetUID(settings) == "resources/settings/CtGameSettings.asset$CtGameSettings");
        CHECK(w.log.Count(LogLevel::Verbose, "no editor runs") == 1);
        CHECK_FALSE(std::filesystem::exists("assets/resources/settings/CtGameSettings.asset"));
    }
}

TEST_CASE("Editor settings use the editor_only subfolder in every path", "[assets]")
{
    CHECK(SettingsManager::GetSettingsRelativePath(CtGameSettings::TypeOf()) == "settings/CtGameSettings.asset");
    CHECK(SettingsManager::GetSettingsRelativePath(CtEditorPrefs::TypeOf()) == "settings/editor_only/CtEditorPrefs.asset");

    SettingsWorkspace w("settings_editor_only");
    WriteFile("game/resources/default_settings/editor_only/CtEditorPrefs.asset", "CtEditorPrefs:\n  gridSize: 0.5\n");
    const auto prefs = SettingsManager::Load<CtEditorPrefs>();
    REQUIRE(prefs != nullptr);
    CHECK(prefs->gridSize == 0.5f);
    CHECK(prefs->showGrid);
    CHECK(w.database.GetAssetUID(prefs) == "resources/settings/editor_only/CtEditorPrefs.asset$CtEditorPrefs");
    CHECK(ParentText(w.database, prefs) == "resources/default_settings/editor_only/CtEditorPrefs.asset$CtEditorPrefs");
    CHECK(w.database.AssetFilePathToSystemPath("resources/settings/editor_only/CtEditorPrefs.asset") ==
          "assets/resources/settings/editor_only/CtEditorPrefs.asset");

    // Once the asset exists it is what later runs load.
    WriteFile("game/resources/settings/editor_only/CtEditorPrefs.asset", "CtEditorPrefs:\n  showGrid: false\n");
    w.database.UnloadAll();
    const auto reloaded = SettingsManager::Load<CtEditorPrefs>();
    REQUIRE(reloaded != nullptr);
    CHECK_FALSE(reloaded->showGrid);
    CHECK(reloaded->gridSize == 1.0f);
}

TEST_CASE("A type that is not a settings class is refused", "[assets]")
{
    SettingsWorkspace w("settings_wrong_type");
    CHECK(w.manager.Load(CtTexture::TypeOf()) == nullptr);
    CHECK(w.log.Count(LogLevel::Error,
                      "Can't load settings of type CtTexture. Should inherit from SettingsBase / EditorSettingsBase.") == 1);
    CHECK(w.manager.Load(nullptr) == nullptr);
    CHECK(w.database.GetLoaded(AssetPathDescriptor("resources/settings/CtTexture.asset"), nullptr) == nullptr);
}

TEST_CASE("Without a running manager, settings are shared compiled defaults registered nowhere", "[assets]")
{
    REQUIRE(System<SettingsManager>::GetInternal() == nullptr);
    std::shared_ptr<CtGameSettings> first = SettingsManager::Load<CtGameSettings>();
    REQUIRE(first != nullptr);
    CHECK(first->difficulty == 2);
    first->difficulty = 4;
    CHECK(SettingsManager::Load<CtGameSettings>() == first);

    // Once nobody holds it, the next request starts from the defaults again.
    first.reset();
    CHECK(SettingsManager::Load<CtGameSettings>()->difficulty == 2);
}

TEST_CASE("The clock takes its rate from the time settings asset through the manager", "[assets]")
{
    SettingsWorkspace w("settings_time");
    WriteFile("game/resources/settings/TimeSettings.asset", "TimeSettings:\n  updatesPerSecond: 30\n  timeScale: 0.5\n");
    Time time;
    REQUIRE(Time::Get() == &time);
    REQUIRE(time.Init());
    CHECK(Time::updatesPerSecond() == 30);
    CHECK(Time::getTimeScale() == 0.5);
    CHECK(time.settings == w.database.Load<TimeSettings>("resources/settings/TimeSettings.asset"));
    time.Term();
}

TEST_CASE("Adding an object without a parent runs its class's default-object creator", "[assets]")
{
    CatalogWorkspace w("action_default_creator");
    WriteFile("game/levels/template.asset", "CtBossLevel$1:\n  title: template\n");
    RecordingHost host;

    const auto plain = std::make_shared<CtLevel>();
    editor_utils::undoable_actions::execute::AddObjectToAsset(&w.database, "levels/new.asset", plain, nullptr, "");
    CHECK(plain->title == "made by the creator");
    CHECK(w.database.GetAssetUID(plain) == "levels/new.asset$CtLevel");

    // Inherited by derived classes; a second object in the file gets a numeric id.
    const auto boss = std::make_shared<CtBossLevel>();
    editor_utils::undoable_actions::execute::AddObjectToAsset(&w.database, "levels/new.asset", boss, nullptr, "");
    CHECK(boss->title == "made by the creator");
    CHECK(w.database.GetAssetUID(boss) == "levels/new.asset$CtBossLevel");
    const auto another = std::make_shared<CtLevel>();
    editor_utils::undoable_actions::execute::AddObjectToAsset(&w.database, "levels/new.asset", another, nullptr, "");
    CHECK(w.database.GetAssetUID(another) == "levels/new.asset$0");

    // With a parent the creator does not run, and the parent in the same file is written "$" + id.
    const auto parent = w.database.Load<CtBossLevel>("levels/template.asset$1");
    REQUIRE(parent != nullptr);
    const auto child = std::make_shared<CtBossLevel>();
    editor_utils::undoable_actions::execute::AddObjectToAsset(&w.database, "levels/template.asset", child, parent, "");
    CHECK(child->title.empty());
    CHECK(ParentText(w.database, child) == "$1");
    CHECK(w.database.GetSerializationParent(child) == parent);

    CHECK(host.done.size() == 4);
    CHECK(host.dirty == std::vector<std::string>{"levels/new.asset", "levels/new.asset", "levels/new.asset",
                                                 "levels/template.asset"});

    // Refused without an object.
    editor_utils::undoable_actions::execute::AddObjectToAsset(&w.database, "levels/new.asset", nullptr, nullptr, "");
    CHECK(w.log.Count(LogLevel::Error, "Failed to add an object to asset 'levels/new.asset': no object") == 1);
    CHECK(host.done.size() == 4);
}
