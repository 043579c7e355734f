/*
 * Runs Config through start-up, typed reads and shut-down against small YAML files written into a
 * scratch folder. A test makes a ConfigFixture, writes its files and then calls Init, which reads
 * them by names relative to the working folder. Values are read back through free functions such
 * as CfgGet and SettingsTryGet, which take no Config and so depend on state shared by the process.
 * Term drops that state and, when saving is enabled, writes the settings file, so checks on the
 * written file come after it. Log messages and located parse errors on stderr are captured
 * separately and compared with exact texts or counts.
 */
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
    // m_previous is initialized before the body runs, so it holds the folder from before the
    // switch below.
    explicit ConfigFixture(const std::string& name)
        : folder(fs::path(QX_TEST_SCRATCH_DIR) / "config" / name)
        , m_previous(fs::current_path())
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing; create_directories has no
        // such argument, so a folder that cannot be made ends the test there.
        fs::remove_all(folder, error);
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~ConfigFixture()
    {
        // Term comes before the folder is restored because it may write a relative path such as
        // settings.yaml, which would otherwise land in the previous folder. Tests that already
        // called Term get a second call here, so Term has to accept being repeated.
        config.Term();
        fs::current_path(m_previous);
    }
    // A copy would terminate the configuration and restore the working folder a second time.
    ConfigFixture(const ConfigFixture&) = delete;
    ConfigFixture& operator=(const ConfigFixture&) = delete;

    /// Config::Init with the program path followed by arguments.
    bool Init(std::vector<std::string> arguments)
    {
        // Slot 0 is the program path, as in main, so an empty list still gives an argument count
        // of 1.
        arguments.insert(arguments.begin(), "/usr/bin/quorvex");
        // The pointers are taken after the insert, which moves the strings. They point into the
        // by-value parameter, which is gone once the call is over, so Config can't rely on them
        // for later reads.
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
    // Two missing files cost one warning each but do not make Init fail.
    CHECK(fixture.Init({}));
    CHECK(log.Count(LogLevel::Warning, "Failed to find 'config.yaml'") == 1);
    CHECK(log.Count(LogLevel::Warning, "Failed to find 'settings.yaml'") == 1);
    CHECK(CfgGet("launchInEditMode", true));
    CHECK_FALSE(CfgGet("headless", false));
    CHECK(CfgGet("scene", "") == "");
    CHECK(SettingsTryGet("debugDrawFlags", uint64_t(26)) == 26);
    CHECK_FALSE(fixture.config.enableSettinsSave);
    // The preset 5 shows that a read of an absent key returns false and leaves the target alone.
    int32_t untouched = 5;
    CHECK_FALSE(CfgTryGet("anything", &untouched, GetReflectedType<int32_t>()));
    CHECK(untouched == 5);
}

TEST_CASE("Config: typed reads of config.yaml", "[config]")
{
    ConfigFixture fixture("typed");
    // The values cover the conversions checked below: 0x400 is read as 1024, and 1 counts as true
    // for enableSettingsSave. 'maybe' is the one that fits no bool.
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
    // Starts as true so that a failed conversion writing false would be noticed. The true returned
    // by CfgTryGet says only that the key exists, not that the target was set.
    bool fullscreen = true;
    CHECK(CfgTryGet("fullscreen", &fullscreen, GetReflectedType<bool>()));
    CHECK(fullscreen);
    qx::yaml::ResetErrorCallback();

    qx::yaml::NodeRef node;
    REQUIRE(CfgGetNode(node, "libraries"));
    CHECK(node.NumChildren() == 2);
    CHECK_FALSE(CfgGetNode(node, "absent"));

    // The file said true, so reading false afterwards proves that Term dropped the tree and the
    // default applies again.
    fixture.config.Term();
    CHECK_FALSE(CfgGet("headless", false));
}

TEST_CASE("Config: command-line precedence", "[config]")
{
    // One command line and the keys it must produce; a key that must not exist is expected as the
    // text "<absent>".
    struct Row
    {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> expected; // key, text ("<absent>" when absent)
        bool setcfgError;
    };
    // Both files are present in each row, so 'fromDefault' tells which was read: with
    // --config_path other.yaml it is absent, which shows that the named file replaces config.yaml
    // and is not merged with it.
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
        // Made anew for each row: the folder is wiped and the previous row's configuration
        // terminated before the next Init.
        ConfigFixture fixture("precedence");
        WriteFile(fixture.folder / "config.yaml", "scene: fromDefault\nfromDefault: 1\n");
        WriteFile(fixture.folder / "other.yaml", "scene: fromOther\n");
        qxtest::LogCapture log;
        CHECK(fixture.Init(row.arguments));
        for (const auto& [key, text] : row.expected)
        {
            INFO("key '" << key << "'");
            // Works as the marker for a missing key because CfgTryGet does not touch the target
            // when the key is absent.
            std::string value = "<absent>";
            CfgTryGet(key, &value, GetReflectedType<std::string>());
            CHECK(value == text);
        }
        // The incomplete --setcfg is reported once, yet Init still returned true above; the other
        // rows must not log it at all.
        CHECK(log.Count(LogLevel::Error, "expected at least 2 parameters after --setcfg") == (row.setcfgError ? 1 : 0));
    }

    SECTION("command-line values stay texts until read")
    {
        ConfigFixture fixture("texts");
        fixture.Init({"libraries=X", "headless=true"});
        CHECK(CfgGet("headless", false));
        // 'X' is a scalar and not a sequence, so the list read gives its default while the text
        // read below finds the same value.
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
        // 1 << 40 is 1099511627776 and needs more than 32 bits; cut to 32 bits it would become 0.
        SettingsSet("debugDrawFlags", uint64_t(1) << 40);
        CHECK(SettingsTryGet("screenWidth", 0) == 800);
        fixture.config.Term();

        qx::yaml::Tree written;
        // Parsing is required, not just checked, because the following lines index into the tree.
        REQUIRE(qx::yaml::Parse(written, ReadFile(fixture.folder / "settings.yaml")));
        CHECK(written.Root()["screenWidth"].Val() == "800");
        CHECK(written.Root()["LogFilter"].Val() == "warn");
        CHECK(written.Root()["unknownKey"].NumChildren() == 2);
        CHECK(written.Root()["ClosedWindows"][1].Val() == "Inspector");
        CHECK(written.Root()["debugDrawFlags"].Val() == "1099511627776");
        // 800 was readable before Term; the 0 is the default, so the settings tree is gone from
        // memory although the file now has the value.
        CHECK(SettingsTryGet("screenWidth", 0) == 0);
    }
    SECTION("nothing is written when disabled")
    {
        ConfigFixture fixture("nosave");
        // With no settings.yaml to begin with, the file's absence after Term is enough to show
        // that nothing was written.
        fixture.Init({});
        SettingsSet("screenWidth", 800);
        fixture.config.Term();
        CHECK_FALSE(fs::exists(fixture.folder / "settings.yaml"));
    }
    SECTION("to the file named by --settings_path")
    {
        ConfigFixture fixture("settings-path");
        WriteFile(fixture.folder / "mine.yaml", "screenHeight: 480\n");
        // The switch comes through --setcfg here, so saving can be enabled by either command-line
        // form. The named file is both read at start and written at the end.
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
        // Starts after Init, so the log holds only what Term reports and not the start-up messages
        // about missing files.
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
    // Static storage keeps the bytes valid until the fixture's destructor has run; plain local
    // arrays declared after the fixture would be destroyed before it.
    static const char embeddedConfig[] = "scene: fromEmbedded\n";
    static const char embeddedSettings[] = "screenWidth: 2\n";
    fixture.config.embeddedConfig = reinterpret_cast<const uint8_t*>(embeddedConfig);
    // Minus 1 leaves the terminating zero of the literal out of the document.
    fixture.config.embeddedConfigSize = sizeof(embeddedConfig) - 1;
    fixture.config.embeddedSettings = reinterpret_cast<const uint8_t*>(embeddedSettings);
    fixture.config.embeddedSettingsSize = sizeof(embeddedSettings) - 1;

    // Even a --config_path naming an existing file loses against the embedded document.
    fixture.Init({"--config_path", "config.yaml"});
    CHECK(CfgGet("scene", "") == "fromEmbedded");
    // headless stands only in the file, so its absence shows that the file is ignored as a whole
    // and not used to fill gaps.
    CHECK_FALSE(CfgTryGet("headless", nullptr, GetReflectedType<bool>()));
    CHECK(SettingsTryGet("screenWidth", 0) == 2);

    SECTION("a size of 0 reads the file")
    {
        // The same Config is started again after Term. embeddedConfig still points at the bytes,
        // so the size alone decides that the file is read.
        fixture.config.Term();
        fixture.config.embeddedConfigSize = 0;
        fixture.Init({});
        CHECK(CfgGet("scene", "") == "fromFile");
    }
}

TEST_CASE("Config: a configuration that does not parse stops start-up with its located error", "[config]")
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Positions are line, column and byte offset. In the first text the lines before 'bad' take 9
    // + 15 = 24 bytes and its colon is 5 bytes further, giving 3:6 and 29B. In the second, 13 + 22
    // = 35 bytes precede the line and the dash follows one space, giving 3:2 and 36B.
    const Case cases[] = {
        {"scene: a\nheadless: true\n  bad: [1, 2\n", "config.yaml:3:6: (29B):ERROR: mapping values are not allowed in this context\n"},
        // A list item indented less than its siblings.
        {"mountAssets:\n  - engineRoot/assets\n - assets\n",
         "config.yaml:3:2: (36B):ERROR: did not find expected key while parsing a block mapping\n"},
        {"- headless\n- true\n", "config.yaml:1:ERROR: expected a map of keys at the top level\n"},
        {"just text\n", "config.yaml:1:ERROR: expected a map of keys at the top level\n"},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.text);
        ConfigFixture fixture("malformed");
        WriteFile(fixture.folder / "config.yaml", c.text);
        qxtest::LogCapture log;
        // Has to be in place before Init, since the located error goes to stderr and not to the
        // log.
        serialization_tests::StderrCapture capture(fixture.folder / "stderr.txt");
        const bool started = fixture.Init({"godMode=true"});
        const std::string output = capture.Finish();

        CHECK_FALSE(started);
        CHECK(output == c.error);
        CHECK(log.CountExact("Configuration 'config.yaml' did not parse: start-up stops") == 1);
        // The first text begins with a valid 'scene: a', so the empty result shows that no part of
        // a broken document is kept.
        CHECK(CfgGet("scene", "") == "");
    }

    SECTION("a file that is only missing is no error")
    {
        ConfigFixture fixture("missing");
        qxtest::LogCapture log;
        CHECK(fixture.Init({}));
        CHECK(log.CountExact("Failed to find 'config.yaml'") == 1);
    }
    SECTION("RymlParseFile reads a malformed file as an empty map")
    {
        ConfigFixture fixture("parse-file");
        WriteFile(fixture.folder / "config.yaml", "a: [\n");
        qx::yaml::Tree tree;
        serialization_tests::StderrCapture quiet(fixture.folder / "stderr2.txt");
        // The failure is told by the return value only; the tree still has a map as its root, so a
        // caller can look up keys and find none.
        CHECK_FALSE(RymlParseFile(tree, "config.yaml"));
        quiet.Finish();
        CHECK(tree.Root().IsMap());
        CHECK(tree.Root().NumChildren() == 0);
    }
}

TEST_CASE("Config: a list item indented too far is pointed out at its line", "[config]")
{
    ConfigFixture fixture("joined");
    // The second dash is indented by three spaces against two for its sibling, so YAML reads it as
    // a continuation of the plain text above and folds both lines into one item.
    WriteFile(fixture.folder / "config.yaml", "headless: true\nmountAssets:\n  - engineRoot/assets\n   - assets\nscene: >\n  a\n  b\n");
    qxtest::LogCapture log;
    REQUIRE(fixture.Init({}));
    CHECK(CfgGet("mountAssets", std::vector<std::string>()) == std::vector<std::string>{"engineRoot/assets - assets"});
    // The line given is 3, where the joined value begins, not 4, where the stray dash stands.
    CHECK(log.CountExact("config.yaml:3: the value 'engineRoot/assets - assets' runs over several lines, joined into one: is a "
                         "list item indented too far?") == 1);
    // A folded block scalar says so in the text: only plain values are pointed out.
    CHECK(log.Count(LogLevel::Warning, "runs over several lines") == 1);
}

TEST_CASE("Config: a settings file that does not parse is never written back", "[config]")
{
    struct Case
    {
        const char* text;
        // true: the file must still hold its original text after Term.
        bool kept; // false: the file is rewritten with what the run set
    };
    const Case cases[] = {
        {"# my window\nscreenWidth: 640\nLogFilter: warn\n bad: [\n", true},
        {"- screenWidth\n", true},
        {"screenWidth: [1\n", true},
        {"# my window\nscreenWidth: 640\nLogFilter: warn\n", false},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.text);
        ConfigFixture fixture("settings-kept");
        WriteFile(fixture.folder / "settings.yaml", c.text);
        qxtest::LogCapture log;
        serialization_tests::StderrCapture capture(fixture.folder / "stderr.txt");
        // Unlike a broken config.yaml, a broken settings file does not stop start-up, and setting
        // a value afterwards is still allowed.
        CHECK(fixture.Init({"enableSettingsSave=true"}));
        SettingsSet("screenWidth", 800);
        fixture.config.Term();
        const std::string errors = capture.Finish();

        const int notSaved = log.CountExact("Settings file 'settings.yaml' did not parse: the settings are not saved this run");
        if (c.kept)
        {
            CHECK(notSaved == 1);
            // rfind with position 0 matches only at the start, so this asks whether the output
            // begins with the file name.
            CHECK(errors.rfind("settings.yaml:", 0) == 0);
            // Comparing the whole text also covers the comment line and the broken part, which a
            // rewrite from the parsed tree could lose.
            CHECK(ReadFile(fixture.folder / "settings.yaml") == c.text);
        }
        else
        {
            // The intact file is the counterpart: 800 replaces 640, and LogFilter, which the run
            // never set, is carried over.
            CHECK(notSaved == 0);
            qx::yaml::Tree written;
            REQUIRE(qx::yaml::Parse(written, ReadFile(fixture.folder / "settings.yaml")));
            CHECK(written.Root()["screenWidth"].Val() == "800");
            CHECK(written.Root()["LogFilter"].Val() == "warn");
        }
    }

    SECTION("without saving nothing is said")
    {
        ConfigFixture fixture("settings-nosave");
        WriteFile(fixture.folder / "settings.yaml", "a: [\n");
        qxtest::LogCapture log;
        serialization_tests::StderrCapture capture(fixture.folder / "stderr.txt");
        CHECK(fixture.Init({}));
        capture.Finish();
        // The same kind of broken file as above, but with saving off there is no loss of settings
        // to announce.
        CHECK(log.Count(LogLevel::Error, "did not parse") == 0);
    }
}

TEST_CASE("Config: a value of the wrong type names its file, line and key", "[config]")
{
    ConfigFixture fixture("wrong-type");
    WriteFile(fixture.folder / "settings.yaml", "# window\nscreenHeight: 480\nscreenWidth: wide\n");
    WriteFile(fixture.folder / "config.yaml", "libraries: [a]\n\nfullscreen: maybe\n");
    serialization_tests::StderrCapture capture(fixture.folder / "stderr.txt");
    REQUIRE(fixture.Init({"headless=perhaps"}));
    CHECK(SettingsTryGet("screenWidth", 7) == 7);
    CHECK(SettingsTryGet("screenHeight", 7) == 480);
    CHECK_FALSE(CfgGet("fullscreen", false));
    // The default is true, the opposite of what an unreadable value might fall back to, so the
    // result must come from the default.
    CHECK(CfgGet("headless", true));
    const std::string output = capture.Finish();
    // The errors come in the order of the reads above, since conversion happens on reading and not
    // in Init. The command-line value belongs to no file, so its message has neither name nor
    // line.
    CHECK(output == "settings.yaml:3:ERROR: could not deserialize value of 'screenWidth'\n"
                    "config.yaml:3:ERROR: could not deserialize value of 'fullscreen'\n"
                    "ERROR: could not deserialize value of 'headless'\n");
}

TEST_CASE("Config: key=value after the first option is pointed out and not applied", "[config]")
{
    ConfigFixture fixture("late-assignment");
    qxtest::LogCapture log;
    // Four arguments after --quit contain '=', but x=y and c=d.yaml are taken as values by
    // --setcfg and --config_path. Only headless=true and in=1.bin are left to be pointed out.
    fixture.Init({"scene=a", "--quit", "3", "headless=true", "--setcfg", "libraries", "x=y", "--config_path", "c=d.yaml",
                  "--compress", "in=1.bin", "out.bin"});
    CHECK(CfgGet("scene", "") == "a");
    CHECK_FALSE(CfgTryGet("headless", nullptr, nullptr));
    CHECK(CfgGet("libraries", "") == "x=y");
    const std::vector<std::string> warnings = log.Texts(LogLevel::Warning);
    CHECK(log.CountExact("'headless=true' stands after the option '--quit' and is not applied: key=value goes before the "
                         "first option, --setcfg key value anywhere") == 1);
    // The option named is the first on the command line, --quit, although --compress stands nearer
    // to this argument.
    CHECK(log.CountExact("'in=1.bin' stands after the option '--quit' and is not applied: key=value goes before the "
                         "first option, --setcfg key value anywhere") == 1);
    CHECK(log.Count(LogLevel::Warning, "stands after the option") == 2);
}

TEST_CASE("Config: a command-line value written as a flow sequence is a list", "[config]")
{
    ConfigFixture fixture("flow-value");
    WriteFile(fixture.folder / "config.yaml", "mountAssets: [a]\n");
    serialization_tests::StderrCapture capture(fixture.folder / "stderr.txt");
    // The quotes keep the comma inside one item, so the first list has two entries and not three.
    // It also replaces the [a] of config.yaml instead of adding to it, and --setcfg values are
    // parsed in the same way.
    fixture.Init({"mountAssets=[engineRoot/assets, 'build/my, odd/assets']", "libraries=[x", "--setcfg", "knownScenes", "[s1]"});
    CHECK(CfgGet("mountAssets", std::vector<std::string>()) == std::vector<std::string>{"engineRoot/assets", "build/my, odd/assets"});
    CHECK(CfgGet("knownScenes", std::vector<std::string>()) == std::vector<std::string>{"s1"});
    // Text that is no sequence stays one scalar, after its error line.
    CHECK(CfgGet("libraries", "") == "[x");
    // The unclosed '[x' causes this output; a match at position 0 means nothing was printed before
    // it.
    CHECK(capture.Finish().find("command line:") == 0);
}
} // namespace config_tests
