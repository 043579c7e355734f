#include <catch2/catch.hpp>

#include "serialization/Config.h"
#include "serialization/SerializationTestSupport.h"
#include "TestLogCapture.h"

#include <qx/yaml/Yaml.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace config_tests
{
namespace fs = std::filesystem;
using serialization_tests::ReadFile;
using serialization_tests::WriteFile;

/// Runs a test in a scratch working folder of its own and restores the working folder and
/// the configuration trees afterwards.
class ConfigFixture
{
public:
    explicit ConfigFixture(const std::string& name)
        : folder(fs::path(QX_TEST_SCRATCH_DIR) / "config" / name)
        , m_previous(fs::current_path())
    {
        std::error_code error;
        fs::remove_all(folder, error);
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~ConfigFixture()
    {
        config.Term();
        fs::current_path(m_previous);
    }
    ConfigFixture(const ConfigFixture&) = delete;
    ConfigFixture& operator=(const ConfigFixture&) = delete;

    /// Config::Init with the program path followed by arguments.
    bool Init(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "/usr/bin/quorvex");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        return config.Init(static_cast<int>(argv.size()), argv.data());
    }

    fs::path folder;
    Config config;

private:
    fs::path m_previous;
};

TEST_CASE("Config: without files every key is absent and the defaults apply", "[config]")
{
    ConfigFixture fixture("missing");
    qxtest::LogCapture log;
    CHECK(fixture.Init({}));
    CHECK(log.Count(LogLevel::Warning, "Failed to find 'config.yaml'") == 1);
    CHECK(log.Count(LogLevel::Warning, "Failed to find 'settings.yaml'") == 1);
    CHECK(CfgGet("launchInEditMode", true));
    CHECK_FALSE(CfgGet("headless", false));
    CHECK(CfgGet("scene", "") == "");
    CHECK(SettingsTryGet("debugDrawFlags", uint64_t(26)) == 26);
    CHECK_FALSE(fixture.config.enableSettinsSave);
    int32_t untouched = 5;
    CHECK_FALSE(CfgTryGet("anything", &untouched, GetReflectedType<int32_t>()));
    CHECK(untouched == 5);
}

TEST_CASE("Config: typed reads of config.yaml", "[config]")
{
    ConfigFixture fixture("typed");
    WriteFile(fixture.folder / "config.yaml",
              "headless: true\nlibraries: [game, tools]\nforcedInitialScreenWidth: 0x400\nscene: level1\n"
              "fullscreen: maybe\nenableSettingsSave: 1\n");
    fixture.Init({});
    CHECK(CfgGet("headless", false));
    CHECK(CfgGet("libraries", std::vector<std::string>{}) == std::vector<std::string>{"game", "tools"});
    CHECK(CfgGet("forcedInitialScreenWidth", 0) == 1024);
    CHECK(CfgGet("scene", "") == "level1");
    CHECK(fixture.config.enableSettinsSave);

    // A value that does not fit the type reports and gives the default; the key still exists.
    qx::yaml::SetErrorCallback([](const qx::yaml::ParseError&, void*) {}, nullptr);
    CHECK_FALSE(CfgGet("fullscreen", false));
    bool fullscreen = true;
    CHECK(CfgTryGet("fullscreen", &fullscreen, GetReflectedType<bool>()));
    CHECK(fullscreen);
    qx::yaml::ResetErrorCallback();

    qx::yaml::NodeRef node;
    REQUIRE(CfgGetNode(node, "libraries"));
    CHECK(node.NumChildren() == 2);
    CHECK_FALSE(CfgGetNode(node, "absent"));

    fixture.config.Term();
    CHECK_FALSE(CfgGet("headless", false));
}

TEST_CASE("Config: command-line precedence", "[config]")
{
    struct Row
    {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> expected; // key, text ("<absent>" when absent)
        bool setcfgError;
    };
    const Row rows[] = {
        {"assignments stop at the first option",
         {"headless=true", "--config_path", "other.yaml", "scene=a"},
         {{"headless", "true"}, {"scene", "fromOther"}, {"fromDefault", "<absent>"}},
         false},
        {"the key is the text before the first '='",
         {"a=b=c", "=x", "plain"},
         {{"a", "b=c"}, {"", "x"}, {"plain", "<absent>"}, {"scene", "fromDefault"}},
         false},
        {"an empty argument is skipped", {"", "scene=z"}, {{"scene", "z"}}, false},
        {"--setcfg wins; assignments after an option are not applied",
         {"--setcfg", "scene", "level1", "scene=x"},
         {{"scene", "level1"}},
         false},
        {"--setcfg is applied after the assignments", {"scene=x", "--setcfg", "scene", "y"}, {{"scene", "y"}}, false},
        {"--setcfg without two arguments applies nothing from it",
         {"scene=x", "--setcfg", "onlykey"},
         {{"scene", "x"}, {"onlykey", "<absent>"}},
         true},
        {"the last --config_path wins",
         {"--config_path", "missing.yaml", "--config_path", "other.yaml"},
         {{"scene", "fromOther"}},
         false},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        ConfigFixture fixture("precedence");
        WriteFile(fixture.folder / "config.yaml", "scene: fromDefault\nfromDefault: 1\n");
        WriteFile(fixture.folder / "other.yaml", "scene: fromOther\n");
        qxtest::LogCapture log;
        CHECK(fixture.Init(row.arguments));
        for (const auto& [key, text] : row.expected)
        {
            INFO("key '" << key << "'");
            std::string value = "<absent>";
            CfgTryGet(key, &value, GetReflectedType<std::string>());
            CHECK(value == text);
        }
        CHECK(log.Count(LogLevel::Error, "expected at least 2 parameters after --setcfg") == (row.setcfgError ? 1 : 0));
    }

    SECTION("command-line values stay texts until read")
    {
        ConfigFixture fixture("texts");
        fixture.Init({"libraries=X", "headless=true"});
        CHECK(CfgGet("headless", false));
        CHECK(CfgGet("libraries", std::vector<std::string>{"keep"}) == std::vector<std::string>{"keep"});
        CHECK(CfgGet("libraries", "") == "X");
    }
}

TEST_CASE("Config: settings are written back at termination when enabled", "[config]")
{
    SECTION("to settings.yaml, keeping the keys read")
    {
        ConfigFixture fixture("save");
        WriteFile(fixture.folder / "settings.yaml", "LogFilter: warn\nunknownKey: [1, 2]\nscreenWidth: 640\n");
        fixture.Init({"enableSettingsSave=true"});
        CHECK(SettingsTryGet("screenWidth", 0) == 640);
        SettingsSet("screenWidth", 800);
        SettingsSet("ClosedWindows", std::vector<std::string>{"Log", "Inspector"});
        SettingsSet("debugDrawFlags", uint64_t(1) << 40);
        CHECK(SettingsTryGet("screenWidth", 0) == 800);
        fixture.config.Term();

        qx::yaml::Tree written;
        REQUIRE(qx::yaml::Parse(written, ReadFile(fixture.folder / "settings.yaml")));
        CHECK(written.Root()["screenWidth"].Val() == "800");
        CHECK(written.Root()["LogFilter"].Val() == "warn");
        CHECK(written.Root()["unknownKey"].NumChildren() == 2);
        CHECK(written.Root()["ClosedWindows"][1].Val() == "Inspector");
        CHECK(written.Root()["debugDrawFlags"].Val() == "1099511627776");
        CHECK(SettingsTryGet("screenWidth", 0) == 0);
    }
    SECTION("nothing is written when disabled")
    {
        ConfigFixture fixture("nosave");
        fixture.Init({});
        SettingsSet("screenWidth", 800);
        fixture.config.Term();
        CHECK_FALSE(fs::exists(fixture.folder / "settings.yaml"));
    }
    SECTION("to the file named by --settings_path")
    {
        ConfigFixture fixture("settings-path");
        WriteFile(fixture.folder / "mine.yaml", "screenHeight: 480\n");
        fixture.Init({"--setcfg", "enableSettingsSave", "true", "--settings_path", "mine.yaml"});
        CHECK(SettingsTryGet("screenHeight", 0) == 480);
        SettingsSet("screenWidth", 1024);
        fixture.config.Term();
        CHECK_FALSE(fs::exists(fixture.folder / "settings.yaml"));
        qx::yaml::Tree written;
        REQUIRE(qx::yaml::Parse(written, ReadFile(fixture.folder / "mine.yaml")));
        CHECK(written.Root()["screenHeight"].Val() == "480");
        CHECK(written.Root()["screenWidth"].Val() == "1024");
    }
    SECTION("a settings file that cannot be written logs a warning")
    {
        ConfigFixture fixture("unwritable");
        fixture.Init({"enableSettingsSave=true", "--settings_path", "no/such/folder/s.yaml"});
        qxtest::LogCapture log;
        qx::yaml::SetErrorCallback([](const qx::yaml::ParseError&, void*) {}, nullptr);
        fixture.config.Term();
        qx::yaml::ResetErrorCallback();
        CHECK(log.Count(LogLevel::Warning, "Failed to write settings to 'no/such/folder/s.yaml'") == 1);
    }
}

TEST_CASE("Config: embedded documents win over files", "[config]")
{
    ConfigFixture fixture("embedded");
    WriteFile(fixture.folder / "config.yaml", "scene: fromFile\nheadless: false\n");
    WriteFile(fixture.folder / "settings.yaml", "screenWidth: 1\n");
    static const char embeddedConfig[] = "scene: fromEmbedded\n";
    static const char embeddedSettings[] = "screenWidth: 2\n";
    fixture.config.embeddedConfig = reinterpret_cast<const uint8_t*>(embeddedConfig);
    fixture.config.embeddedConfigSize = sizeof(embeddedConfig) - 1;
    fixture.config.embeddedSettings = reinterpret_cast<const uint8_t*>(embeddedSettings);
    fixture.config.embeddedSettingsSize = sizeof(embeddedSettings) - 1;

    fixture.Init({"--config_path", "config.yaml"});
    CHECK(CfgGet("scene", "") == "fromEmbedded");
    CHECK_FALSE(CfgTryGet("headless", nullptr, GetReflectedType<bool>()));
    CHECK(SettingsTryGet("screenWidth", 0) == 2);

    SECTION("a size of 0 reads the file")
    {
        fixture.config.Term();
        fixture.config.embeddedConfigSize = 0;
        fixture.Init({});
        CHECK(CfgGet("scene", "") == "fromFile");
    }
}

TEST_CASE("Config: a malformed config.yaml prints its error line and reads as empty", "[config]")
{
    ConfigFixture fixture("malformed");
    WriteFile(fixture.folder / "config.yaml", "scene: a\nheadless: true\n  bad: [1, 2\n");
    serialization_tests::StderrCapture capture(fixture.folder / "stderr.txt");
    const bool started = fixture.Init({"godMode=true"});
    const std::string output = capture.Finish();

    CHECK(started);
    CHECK(output == "config.yaml:3:6: (29B):ERROR: mapping values are not allowed in this context\n");
    CHECK(CfgGet("scene", "") == "");
    CHECK(CfgGet("godMode", false));

    qx::yaml::Tree tree;
    serialization_tests::StderrCapture quiet(fixture.folder / "stderr2.txt");
    CHECK_FALSE(RymlParseFile(tree, "config.yaml"));
    quiet.Finish();
    CHECK(tree.Root().IsMap());
    CHECK(tree.Root().NumChildren() == 0);
}
} // namespace config_tests
