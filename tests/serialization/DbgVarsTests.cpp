/*
 * Exercises the debug variable system against real files in scratch folders: what it loads, saves,
 * pulses and draws. Most cases write a "dbgvars.yaml", run the fixture's Init, change the dbg_
 * globals directly and then compare the file or the globals after Save or Term. The values are
 * plain globals shared by the whole test program, so a case must leave them at their defaults;
 * Term does that, but only for a system whose Init ran. The window cases draw DbgVarsWindow in a
 * Dear ImGui context without a display and click at the rectangles the window reports. The engine
 * case drives the same path through a whole engine start, tick and shutdown, twice over one file.
 */
#include <catch2/catch.hpp>

#include "editor/DbgVarsWindow.h"
#include "app/EngineTestSupport.h"
#include "render/ImGuiGlue.h"
#include "scene/Time.h"
#include "serialization/Config.h"
#include "serialization/DbgVars.h"

#include <qx/yaml/Yaml.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

// These four are declared by hand, so their types have to be kept equal to the definitions: a
// mismatch across translation units is not something the compiler has to report.
extern bool dbg_forceFixedFps;
extern int dbg_fixedfps;
extern bool dbg_overrideInterpolationFactor;
extern float dbg_interpolationFactor;

namespace
{
namespace fs = std::filesystem;
using engine_tests::ScratchWorkingFolder;

/// A DbgVarsSystem driven by hand in a scratch working folder, over a configuration read
/// with the given command-line assignments. Term runs at the end unless the test ran it.
class DbgVarsFixture
{
public:
    // Only the folder is prepared here. A test can therefore write "dbgvars.yaml" or set a global
    // between construction and Init, which is when the file is read and the defaults are taken.
    explicit DbgVarsFixture(const std::string& name)
        : folder("dbgvars-" + name)
    {
    }
    // Skips system.Term when Init failed, never ran, or the test already called Term. config.Term
    // runs in each of these cases.
    ~DbgVarsFixture()
    {
        if (initialised)
            system.Term();
        config.Term();
    }
    // A copy would run Term a second time over the same globals and the same file.
    DbgVarsFixture(const DbgVarsFixture&) = delete;
    DbgVarsFixture& operator=(const DbgVarsFixture&) = delete;

    /// Reads the configuration with the assignments and initialises the system.
    void Init(std::vector<std::string> assignments = {"godMode=true"})
    {
        // Stands where argv[0] holds the program name by convention, so the assignments start at
        // index 1. It goes in before the pointers are collected, because inserting into the vector
        // moves the strings.
        assignments.insert(assignments.begin(), "quorvex_tests");
        // Borrows the characters of the strings in assignments, which stay unchanged until the
        // function returns. There is no closing null pointer as in main's argv; the count passed
        // along is the only bound.
        std::vector<const char*> argv;
        for (const std::string& argument : assignments)
            argv.push_back(argument.c_str());
        REQUIRE(config.Init(static_cast<int>(argv.size()), argv.data()));
        REQUIRE(system.Init());
        // Reached only when both checks passed: a failed REQUIRE throws, and the destructor then
        // leaves the system alone.
        initialised = true;
    }
    void Term()
    {
        // Clearing the flag afterwards keeps the destructor from terminating the system twice, so
        // a test can look at the file and the globals after Term.
        system.Term();
        initialised = false;
    }

    /// The root of "dbgvars.yaml" as parsed; an empty map when the file does not exist.
    qx::yaml::Tree ReadSaved() const
    {
        qx::yaml::Tree tree;
        // A file that exists but does not parse fails the test here instead of passing for an
        // empty one.
        if (fs::exists(folder.Path() / DbgVarsSystem::kFileName))
            REQUIRE(qx::yaml::Parse(tree, folder.ReadFile(DbgVarsSystem::kFileName)));
        return tree;
    }

    /// The keys of the saved file in order.
    std::vector<std::string> SavedKeys() const
    {
        // An absent file and a saved empty map both give an empty list. The keys are copied into
        // strings, so the result outlives the tree.
        const qx::yaml::Tree tree = ReadSaved();
        std::vector<std::string> keys;
        for (qx::yaml::ConstNodeRef child : tree.Root())
            keys.emplace_back(child.Key());
        return keys;
    }

    // Declared first and so destroyed last: the destructor's Term, which may still save, runs
    // while the folder exists.
    ScratchWorkingFolder folder;
    Config config;
    DbgVarsSystem system;
    // True between a successful Init and Term; tells the destructor whether a Term is still owed.
    bool initialised = false;
};

// Compares the whole path, case included, and gives the live record, so setting toggleNextFrame
// through it reaches the system. Returns null for an unknown path; the callers that dereference at
// once rely on the path being registered.
DbgVarBase* FindVar(std::string_view path)
{
    for (DbgVarBase* var : DbgVarsSystem::GetVars())
        if (var->path == path)
            return var;
    return nullptr;
}

/// A headless Dear ImGui context whose frames take a mouse position and button state.
class HeadlessImGui
{
public:
    HeadlessImGui()
    {
        // A context left over from another test would bring its windows and input state along, so
        // that is refused before creating one.
        REQUIRE_FALSE(ImGuiGlue::IsCreated());
        REQUIRE(ImGuiGlue::Create());
        // No platform backend fills this in, and NewFrame asserts that the size is not negative,
        // which the default is.
        ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 720.0f);
        // Frames are begun here without the glue, which would build the atlas first.
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // The pixels and the size are not used; the call is made for the atlas it builds.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // Lets the IsCreated check of the next instance pass.
    ~HeadlessImGui() { ImGuiGlue::Destroy(); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    /// One frame in which only the window is drawn.
    void Frame(DbgVarsWindow& window, ImVec2 mouse = ImVec2(-1.0f, -1.0f), bool mouseDown = false)
    {
        // The input fields are set before NewFrame because that is where Dear ImGui turns them
        // into hover, press and release states. The default mouse position lies outside the
        // display, so nothing is hovered.
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = mouseDown;
        ImGui::NewFrame();
        window.Draw();
        // Ends the frame and builds the draw lists; nothing is sent to a renderer.
        ImGui::Render();
    }

    /// Moves onto the widget drawn for path, presses and releases the left button over it.
    void Click(DbgVarsWindow& window, std::string_view path)
    {
        // The rectangles come from the last frame drawn, so Frame must have run first with this
        // path visible. A path that is filtered out or in a closed group stops at the REQUIRE.
        const DbgVarsWindow::ShownVar* shown = nullptr;
        for (const DbgVarsWindow::ShownVar& entry : window.GetShownVars())
            if (entry.var->path == path)
                shown = &entry;
        REQUIRE(shown);
        // The centre is taken before the next Frame, since drawing refills the list that shown
        // points into. A widget from x 10 to 30 is clicked at x 20.
        const ImVec2 centre((shown->minX + shown->maxX) * 0.5f, (shown->minY + shown->maxY) * 0.5f);
        // Three frames are needed: one to hover, one to press, one to release. By default a Dear
        // ImGui button or checkbox reacts to a release over the item that was pressed, so one
        // frame with the button down changes nothing yet.
        Frame(window, centre, false);
        Frame(window, centre, true);
        Frame(window, centre, false);
    }
};

/// The paths of the widgets drawn in the window's last frame.
std::vector<std::string> ShownPaths(const DbgVarsWindow& window)
{
    // Copies the paths in drawing order, so a test can keep them across later frames.
    std::vector<std::string> paths;
    for (const DbgVarsWindow::ShownVar& shown : window.GetShownVars())
        paths.emplace_back(shown.var->path);
    return paths;
}

std::vector<std::string> ShownGroups(const DbgVarsWindow& window)
{
    // Copied into a vector of strings so that it compares directly with the expected lists.
    return std::vector<std::string>(window.GetShownGroups().begin(), window.GetShownGroups().end());
}
} // namespace

TEST_CASE("Debug variables: the file and the triggers are live only with godMode and without disableDbgVars", "[core]")
{
    struct Case
    {
        // An empty list means no assignment at all, which must behave like godMode=false.
        std::vector<std::string> assignments;
        bool live;
    };
    const Case cases[] = {
        {{}, false},
        {{"godMode=false"}, false},
        {{"disableDbgVars=true"}, false},
        {{"godMode=true", "disableDbgVars=true"}, false},
        {{"godMode=true"}, true},
        {{"godMode=true", "disableDbgVars=false"}, true},
    };
    // 45 differs from the default 30, so the value after Init tells whether the file was read.
    const std::string fileText = "dbg_fixedfps: 45\n";
    for (const Case& c : cases)
    {
        CAPTURE(c.assignments);
        // Built inside the loop: each case gets its own folder, configuration and system, and
        // starts from globals the previous Term put back.
        DbgVarsFixture fixture("gating");
        fixture.folder.WriteFile(DbgVarsSystem::kFileName, fileText);
        fixture.Init(c.assignments);
        CHECK(fixture.system.useDbgVars == c.live);
        CHECK(dbg_fixedfps == (c.live ? 45 : 30));

        // Checkboxes still change the variable for this run either way.
        dbg_wireframeAll = true;
        DbgVarBase* trigger = FindVar("Build/MakeBuild");
        REQUIRE(trigger);
        // The request is made in both modes. Update clears it either way but raises dbg_makeBuild
        // only in the live mode, so a press cannot linger until later.
        trigger->toggleNextFrame = true;
        fixture.system.Update();
        CHECK(dbg_makeBuild == c.live);
        CHECK_FALSE(trigger->toggleNextFrame);

        fixture.Term();
        // No Save is called here, so the file shows what Term itself writes. Live, it gains the
        // changed checkbox; otherwise its text must stay byte for byte as written, although
        // dbg_wireframeAll was changed.
        if (c.live)
            CHECK(fixture.SavedKeys() == std::vector<std::string>{"dbg_fixedfps", "dbg_wireframeAll"});
        else
            CHECK(fixture.folder.ReadFile(DbgVarsSystem::kFileName) == fileText);
        // Term hands the next engine run the compiled defaults.
        CHECK(dbg_fixedfps == 30);
        CHECK_FALSE(dbg_wireframeAll);
        CHECK_FALSE(dbg_makeBuild);
    }
}

TEST_CASE("Debug variables: only values that differ from their defaults are saved, in path order, and read back", "[core]")
{
    // Carries the file text out of the block, at whose end the first fixture and its folder are
    // gone. The second fixture gets nothing else from the first.
    std::string saved;
    {
        DbgVarsFixture fixture("round-trip");
        fixture.Init();
        CHECK(fixture.system.Save());
        CHECK(fixture.ReadSaved().Root().IsMap());
        CHECK(fixture.ReadSaved().Root().NumChildren() == 0);

        dbg_skippedTextureMips = 3;             // Texture/...
        dbg_wireframeAll = true;                // Render/...
        // 0.1 has no exact binary form, so the exact comparison after reading back holds only if
        // the saved text has enough digits to give the same float.
        dbg_meshLodOffset = 0.1f;               // LOD/...
        dbg_drawGizmosInEditMode = false;       // Editor/..., default true
        dbg_overrideInterpolationFactor = true; // Time/..., declared beside the clock
        dbg_genEmbeded = true;                  // a trigger's pulse is never stored
        CHECK(fixture.system.Save());
        // The order follows the paths Editor, LOD, Render, Texture, Time and not the keys. Sorted
        // by key, dbg_wireframeAll would come last instead of third.
        CHECK(fixture.SavedKeys() == std::vector<std::string>{"dbg_drawGizmosInEditMode", "dbg_meshLodOffset",
                                                              "dbg_wireframeAll", "dbg_skippedTextureMips",
                                                              "dbg_overrideInterpolationFactor"});
        fixture.Term();
        CHECK(dbg_skippedTextureMips == 0);
        CHECK(dbg_meshLodOffset == 0.0f);
        CHECK_FALSE(dbg_genEmbeded);
        // Read after Term, so this also shows that Term does not save the defaults it puts back:
        // it has to write the file first and reset the globals afterwards.
        saved = fixture.folder.ReadFile(DbgVarsSystem::kFileName);
    }

    // A new run reads every saved value back exactly.
    DbgVarsFixture fixture("round-trip-next");
    // The trigger's key is added by hand, as no save produces it. Loading must skip it, or the
    // action would fire at the start of a run.
    fixture.folder.WriteFile(DbgVarsSystem::kFileName, saved + "dbg_genEmbeded: true\n");
    fixture.Init();
    CHECK(dbg_skippedTextureMips == 3);
    CHECK(dbg_wireframeAll);
    CHECK(dbg_meshLodOffset == 0.1f);
    CHECK_FALSE(dbg_drawGizmosInEditMode);
    CHECK(dbg_overrideInterpolationFactor);
    CHECK_FALSE(dbg_genEmbeded);

    // Clearing a value again drops its key at the next save; all defaults give an empty map.
    dbg_wireframeAll = false;
    CHECK(fixture.system.Save());
    CHECK(fixture.SavedKeys() == std::vector<std::string>{"dbg_drawGizmosInEditMode", "dbg_meshLodOffset",
                                                          "dbg_skippedTextureMips", "dbg_overrideInterpolationFactor"});
    // With the values back at their defaults by hand, the save inside Term has to remove the
    // remaining keys.
    dbg_skippedTextureMips = 0;
    dbg_meshLodOffset = 0.0f;
    dbg_drawGizmosInEditMode = true;
    dbg_overrideInterpolationFactor = false;
    fixture.Term();
    CHECK(fixture.ReadSaved().Root().IsMap());
    CHECK(fixture.ReadSaved().Root().NumChildren() == 0);
}

TEST_CASE("Debug variables: the defaults are the values the globals hold when the system initialises", "[core]")
{
    DbgVarsFixture fixture("defaults");
    // Set before Init, so 0.25 is what Init records as the default. The variable then counts as
    // unchanged, is not saved, and comes back as 0.25 from Term.
    dbg_interpolationFactor = 0.25f;
    fixture.Init();
    CHECK(FindVar("Time/InterpolationFactor")->IsDefaulted());
    CHECK(fixture.system.Save());
    CHECK(fixture.SavedKeys().empty());
    fixture.Term();
    CHECK(dbg_interpolationFactor == 0.25f);
    // Term restored the 0.25 recorded above, so the test has to move the global away from it
    // itself; otherwise the next Init would record 0.25 again.
    dbg_interpolationFactor = 0.5f;
}

TEST_CASE("Debug variables: what \"dbgvars.yaml\" holds is read leniently and a bad file is never lost", "[core]")
{
    struct Case
    {
        const char* text;
        // Expected value after Init; 30 means that the entry was absent or could not be used.
        int fixedFps;
        bool fixedFpsEnabled;
        // Whether the text must end up in "dbgvars.yaml.bad", with one message about it. That
        // happens when the root is not a map, not when a single entry is bad.
        bool keptAside;
    };
    // Several rows put a good entry after a bad one: with "fast" the number stays 30, yet
    // dbg_forceFixedFps behind it is still set to true. An empty text counts as having no entries
    // and is not kept aside.
    const Case cases[] = {
        {"dbg_fixedfps: 45\nno_such_var: 3\ndbg_forceFixedFps: true\n", 45, true, false},
        {"dbg_fixedfps: 99\n", 99, false, false},       // outside the range: kept, only the slider limits it
        {"dbg_fixedfps: -7\n", -7, false, false},
        {"dbg_fixedfps: fast\ndbg_forceFixedFps: true\n", 30, true, false}, // does not parse: left as it is
        {"dbg_fixedfps: [1, 2]\n", 30, false, false},
        {"{}\n", 30, false, false},
        {"", 30, false, false},
        {"- dbg_fixedfps\n- 45\n", 30, false, true},     // not a map
        {"dbg_fixedfps: 45\n  bad: [\n", 30, false, true}, // not YAML
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.text);
        DbgVarsFixture fixture("lenient");
        fixture.folder.WriteFile(DbgVarsSystem::kFileName, c.text);
        // Opened before Init so that it catches the messages of the load.
        qxtest::LogCapture log;
        fixture.Init();
        CHECK(dbg_fixedfps == c.fixedFps);
        CHECK(dbg_forceFixedFps == c.fixedFpsEnabled);
        CHECK(log.CountStartingWith("'dbgvars.yaml' does not hold a map") == (c.keptAside ? 1 : 0));
        fixture.Term();
        if (c.keptAside)
            CHECK(fixture.folder.ReadFile("dbgvars.yaml.bad") == c.text);
        // Checked after Term, which saves again: the copy has to survive that save, and good files
        // must not leave one behind.
        CHECK(fs::exists(fixture.folder.Path() / "dbgvars.yaml.bad") == c.keptAside);
    }
}

TEST_CASE("Debug variables: a missing file changes nothing and a failed write warns and keeps the old file", "[core]")
{
    {
        DbgVarsFixture fixture("missing");
        fixture.Init();
        // Starts after Init, so only the explicit Load below can add lines.
        qxtest::LogCapture log;
        // False reports that nothing was read, but a missing file is an ordinary state and is not
        // logged.
        CHECK_FALSE(fixture.system.Load());
        CHECK(log.Empty());
        CHECK(dbg_fixedfps == 30);
    }
    {
        DbgVarsFixture fixture("unwritable");
        fixture.folder.WriteFile(DbgVarsSystem::kFileName, "dbg_fixedfps: 45\n");
        fixture.Init();
        // The temporary file's place is taken by a folder, so nothing can be written.
        fs::create_directories(fixture.folder.Path() / "dbgvars.yaml.tmp" / "inside");
        // Gives Save something new to write. The folder above holds another folder, so a plain
        // remove of it would fail as well and the path stays blocked.
        dbg_wireframeAll = true;
        qxtest::LogCapture log;
        CHECK_FALSE(fixture.system.Save());
        REQUIRE(log.Size() == 1);
        CHECK(log.Lines()[0].level == LogLevel::Warning);
        CHECK_THAT(log.Lines()[0].text, Catch::StartsWith("Failed to write 'dbgvars.yaml'"));
        // The old text is intact because new text goes to the temporary file first;
        // dbg_wireframeAll does not appear in it.
        CHECK(fixture.folder.ReadFile(DbgVarsSystem::kFileName) == "dbg_fixedfps: 45\n");
    }
}

TEST_CASE("Debug variables: a file that is there but cannot be read is never replaced", "[core]")
{
    SECTION("Term of a system whose Init never ran writes nothing")
    {
        DbgVarsFixture fixture("never-initialised");
        fixture.folder.WriteFile(DbgVarsSystem::kFileName, "dbg_fixedfps: 45\n");
        // A second system next to the fixture's own, which only provides the folder here. Neither
        // is initialised.
        DbgVarsSystem system;
        // The flag is already true before Init, so it cannot by itself tell Term that there is
        // something to save.
        CHECK(system.useDbgVars);
        dbg_wireframeAll = true;
        system.Term();
        CHECK(fixture.folder.ReadFile(DbgVarsSystem::kFileName) == "dbg_fixedfps: 45\n");
        // Term did not reset the value either, as no defaults were recorded, so the test clears it
        // by hand.
        CHECK(dbg_wireframeAll);
        dbg_wireframeAll = false;
    }
    SECTION("a file that cannot be read is left alone by every save")
    {
        // Creates the scratch folder only; Init has to wait until the file's place is taken.
        DbgVarsFixture fixture("unreadable");
        // A folder in the file's place opens but does not read.
        fs::create_directories(fixture.folder.Path() / DbgVarsSystem::kFileName / "inside");
        qxtest::LogCapture log;
        fixture.Init();
        CHECK(log.CountStartingWith("Failed to read 'dbgvars.yaml'") == 1);
        dbg_wireframeAll = true;
        // The failed read is remembered from Init. Writing now would replace content that was
        // never seen, so Save refuses even though a value changed.
        CHECK_FALSE(fixture.system.Save());
        CHECK(log.CountStartingWith("Not writing 'dbgvars.yaml'") == 1);
        fixture.Term();
        CHECK(fs::is_directory(fixture.folder.Path() / DbgVarsSystem::kFileName / "inside"));
        // The refusal comes before any temporary file is made, both in the explicit Save and in
        // the one from Term.
        CHECK_FALSE(fs::exists(fixture.folder.Path() / "dbgvars.yaml.tmp"));
    }
}

TEST_CASE("Debug variables: a pressed trigger is true for exactly one fixed update", "[core]")
{
    DbgVarsFixture fixture("trigger");
    fixture.Init();
    DbgVarBase* trigger = FindVar("Build/GenEmbeded");
    REQUIRE(trigger);
    CHECK(trigger->IsTrigger());
    CHECK_FALSE(FindVar("Render/Wireframe")->IsTrigger());

    // An update without a request must not raise a pulse.
    fixture.system.Update();
    CHECK_FALSE(dbg_genEmbeded);
    trigger->toggleNextFrame = true;
    CHECK_FALSE(dbg_genEmbeded); // nothing before the next fixed update
    // The update takes the request and raises the value; the next update lowers it again. Code
    // that runs in fixed updates thus sees true once for a press.
    fixture.system.Update();
    CHECK(dbg_genEmbeded);
    CHECK_FALSE(dbg_makeBuild);
    // While paused no update runs, and the pulse stays up.
    CHECK(dbg_genEmbeded);
    fixture.system.Update();
    CHECK_FALSE(dbg_genEmbeded);
    // Pulses are not saved.
    trigger->toggleNextFrame = true;
    // Leaves the pulse up when Term saves, the one moment at which it could reach the file.
    fixture.system.Update();
    fixture.Term();
    CHECK(fixture.SavedKeys().empty());
    CHECK_FALSE(dbg_genEmbeded);
}

TEST_CASE("Debug variables: a record leaves the list when it is destroyed, and late records join at the end", "[core]")
{
    DbgVarsFixture fixture("late-record");
    fixture.Init();
    const size_t before = DbgVarsSystem::GetVars().size();
    {
        // Declared before the record, which keeps its address, so that it outlives the record.
        int dbg_lateValue = 7;
        // The record adds itself to the shared list when constructed, after Init has run. Its
        // default is 7, so the 9 set below counts as a change and is saved.
        DbgVar<int> record(&dbg_lateValue, "dbg_lateValue", "AAA/first by path", 7, 0, 10);
        REQUIRE(DbgVarsSystem::GetVars().size() == before + 1);
        // The path would sort before the others, yet the record stands at the end: joining late
        // does not reorder the list.
        CHECK(DbgVarsSystem::GetVars().back() == &record);
        dbg_lateValue = 9;
        CHECK(fixture.system.Save());
        CHECK(fixture.SavedKeys() == std::vector<std::string>{"dbg_lateValue"});
    }
    // The destructor must take the record out. Otherwise the next Save would follow a pointer to a
    // variable that is gone.
    CHECK(DbgVarsSystem::GetVars().size() == before);
    CHECK(fixture.system.Save());
    CHECK(fixture.SavedKeys().empty());
}

TEST_CASE("Debug variables: an engine run loads, pulses and saves them, and a restart keeps the file", "[core]")
{
    // Lives outside the loop, so the second run starts from the file that the first one wrote at
    // Terminate.
    ScratchWorkingFolder folder("dbgvars-engine");
    folder.WriteFile(DbgVarsSystem::kFileName, "dbg_fixedfps: 45\n");
    engine_tests::FakeClock clock;
    for (int run = 0; run < 2; ++run)
    {
        CAPTURE(run);
        engine_tests::EngineRun engine({"godMode=true"});
        REQUIRE(engine.Initialize());
        DbgVarsSystem* system = DbgVarsSystem::Get();
        REQUIRE(system);
        CHECK(system->useDbgVars);
        CHECK(dbg_fixedfps == 45);
        REQUIRE(system->GetWindow());
        CHECK(std::string_view(system->GetWindow()->GetName()) == "Debug Vars");
        CHECK_FALSE(system->GetWindow()->ShownByDefault());

        engine.Tick();
        FindVar("Build/MakeBuild")->toggleNextFrame = true;
        // The count shows that the tick makes exactly one fixed update. With two, the pulse would
        // be raised and lowered inside one tick and the check on dbg_makeBuild would miss it.
        const uint64_t ticks = Time::updatesCount();
        engine.Tick(true);
        REQUIRE(Time::updatesCount() == ticks + 1);
        CHECK(dbg_makeBuild);
        engine.Tick(true);
        CHECK_FALSE(dbg_makeBuild);
        engine.Terminate();
        CHECK(DbgVarsSystem::Get() == nullptr);
        CHECK(dbg_fixedfps == 30);
        // 45 was loaded, still differs from 30 at shutdown and is written in the same form, so the
        // text does not change from run to run.
        CHECK(folder.ReadFile(DbgVarsSystem::kFileName) == "dbg_fixedfps: 45\n");
    }
}

TEST_CASE("Debug Vars window: the filter, the groups and the widgets in a headless frame", "[core]")
{
    DbgVarsFixture fixture("window");
    fixture.Init();
    REQUIRE(fixture.system.GetWindow());
    DbgVarsWindow& window = *fixture.system.GetWindow();
    // Declared after the fixture, so the context is destroyed before the system that gives out the
    // window.
    HeadlessImGui imgui;

    SECTION("an empty filter shows every variable under its groups, sorted by path")
    {
        imgui.Frame(window);
        // 29 is the number of records registered in this test program. Adding or removing a debug
        // variable changes it here, in the filter section and in the closed-group section.
        CHECK(window.GetShownVars().size() == 29);
        CHECK(window.GetShownVars().size() == DbgVarsSystem::GetVars().size());
        CHECK(ShownGroups(window) == std::vector<std::string>{"Build", "Editor", "FixedFps", "Inputs", "LOD", "Perf",
                                                              "Physics", "Render", "SceneEnv", "Texture", "Time"});
        const std::vector<std::string> paths = ShownPaths(window);
        CHECK(paths.front() == "Build/GenEmbeded");
        CHECK(paths.back() == "Time/OverrideInterpolationFactor");
        // This is the name the window is begun with, which is not the "Debug Vars" that GetName
        // returns. The lookup goes by the exact string.
        ImGuiWindow* imguiWindow = ImGui::FindWindowByName("dbg vars");
        REQUIRE(imguiWindow);
        CHECK(imguiWindow->Size.x == 500.0f);
        CHECK(imguiWindow->Size.y == 500.0f);
    }

    SECTION("the filter keeps the paths that hold it, ignoring case")
    {
        struct Case
        {
            const char* filter;
            std::vector<std::string> paths;
            std::vector<std::string> groups;
        };
        // The filter is matched against the whole path, group included: "fps/" finds both FixedFps
        // entries through the group name. The order ignores case too, since "draw probes depth"
        // stands before "Draw Probes Scale", while in byte order the capital D would come first.
        const Case cases[] = {
            {"WIRE", {"Render/Wireframe"}, {"Render"}},
            {"fps/", {"FixedFps/enabled", "FixedFps/fps"}, {"FixedFps"}},
            {"render/d", {"Render/Debug Culling", "Render/Debug Shadows", "Render/Disable Render", "Render/Draw Bones",
                          "Render/Draw static shadows every frame"},
             {"Render"}},
            {"probe", {"SceneEnv/debug probe render", "SceneEnv/draw probes depth", "SceneEnv/Draw Probes Scale"},
             {"SceneEnv"}},
            {"no such variable", {}, {}},
        };
        for (const Case& c : cases)
        {
            CAPTURE(c.filter);
            // FilterText gives a reference to the window's own text, so the assignment takes
            // effect in the next frame.
            window.FilterText() = c.filter;
            imgui.Frame(window);
            CHECK(ShownPaths(window) == c.paths);
            CHECK(ShownGroups(window) == c.groups);
        }
        window.FilterText().clear();
        imgui.Frame(window);
        CHECK(window.GetShownVars().size() == 29);
    }

    SECTION("a closed group hides its variables and is emitted once")
    {
        // The window and its storage exist only after it was drawn once.
        imgui.Frame(window);
        ImGuiWindow* imguiWindow = ImGui::FindWindowByName("dbg vars");
        REQUIRE(imguiWindow);
        // Dear ImGui keeps the open state of a tree header in the window's storage under the
        // header's ID, with 0 for closed. The ID found here matches only while the header is drawn
        // at the top level of the window with the label "Render".
        imguiWindow->StateStorage.SetInt(imguiWindow->GetID("Render"), 0);
        imgui.Frame(window);
        CHECK(ShownGroups(window) == std::vector<std::string>{"Build", "Editor", "FixedFps", "Inputs", "LOD", "Perf",
                                                              "Physics", "Render", "SceneEnv", "Texture", "Time"});
        // Render has 7 variables, so 22 remain. Its header is still listed above, and the groups
        // after it are drawn as before.
        CHECK(window.GetShownVars().size() == 29 - 7);
        for (const std::string& path : ShownPaths(window))
            CHECK(path.rfind("Render/", 0) != 0);
        CHECK(ShownPaths(window).back() == "Time/OverrideInterpolationFactor");
    }

    SECTION("a clicked checkbox changes its variable and saves the file at once")
    {
        // Leaves a single variable drawn, so its widget is not pushed down by the other groups.
        window.FilterText() = "wireframe";
        imgui.Frame(window);
        imgui.Click(window, "Render/Wireframe");
        CHECK(dbg_wireframeAll);
        // No Save or Term has run, so the key can only come from the click.
        CHECK(fixture.SavedKeys() == std::vector<std::string>{"dbg_wireframeAll"});
        imgui.Click(window, "Render/Wireframe");
        CHECK_FALSE(dbg_wireframeAll);
        // The second click brings the value back to its default, and the save it causes drops the
        // key.
        CHECK(fixture.SavedKeys().empty());
    }

    SECTION("a clicked trigger button fires at the next fixed update")
    {
        window.FilterText() = "makebuild";
        imgui.Frame(window);
        imgui.Click(window, "Build/MakeBuild");
        // The click only sets the request. The value waits for Update, just as when a test sets
        // toggleNextFrame itself.
        CHECK_FALSE(dbg_makeBuild);
        CHECK(FindVar("Build/MakeBuild")->toggleNextFrame);
        fixture.system.Update();
        CHECK(dbg_makeBuild);
        fixture.system.Update();
        CHECK_FALSE(dbg_makeBuild);
        CHECK(fixture.SavedKeys().empty());
    }
}

TEST_CASE("Debug Vars window: without godMode a click changes the variable but writes no file", "[core]")
{
    DbgVarsFixture fixture("window-no-file");
    // The empty list replaces the default argument, so godMode is not set.
    fixture.Init({});
    DbgVarsWindow& window = *fixture.system.GetWindow();
    HeadlessImGui imgui;
    window.FilterText() = "Wireframe";
    imgui.Frame(window);
    imgui.Click(window, "Render/Wireframe");
    CHECK(dbg_wireframeAll);
    fixture.Term();
    // Neither the click nor Term created the file, while the line below shows that Term still
    // resets the value.
    CHECK_FALSE(fs::exists(fixture.folder.Path() / DbgVarsSystem::kFileName));
    CHECK_FALSE(dbg_wireframeAll);
}
