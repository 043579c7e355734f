// The editor's small utilities: inspector labels of variable names, the ground grid queued
// under the main camera, and the reflected EditorUtils with its scene save.

#include "EditorTestSupport.h"

#include "editor/EditorGrid.h"
#include "editor/EditorUtils.h"
#include "input/InputDebugServices.h"
#include "reflection/ReflectedMethod.h"
#include "reflection/ReflectedTypeBase.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "scene/GameObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <qx/yaml/Yaml.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using editor_tests::EditorRun;
} // namespace

TEST_CASE("BeautifyVarName drops one prefix and the underscores and lowers capitals after a space", "[editor]")
{
    struct Row
    {
        const char* name;
        const char* label;
    };
    // Trace m_requestedPausedTicks: "m_" goes, then each later capital becomes a space and its
    // small letter, giving "requested paused ticks". An underscore leaves no space, so move_speed
    // turns into "movespeed", and a capital that starts the result gets none either, as in
    // "position" and "m a x". A bare m before a capital is dropped from mPosition but kept in the
    // two-letter mX.
    const Row rows[] = {
        {"uparam_albedoTint", "albedo tint"},
        {"sparam_normalTexture", "normal texture"},
        {"u_color", "color"},
        {"updatesPerSecond", "updates per second"},
        {"m_requestedPausedTicks", "requested paused ticks"},
        {"mPosition", "position"},
        {"move_speed", "movespeed"},
        {"MAX", "m a x"},
        {"m_", ""},
        {"mx", "mx"},
        {"mX", "m x"},
        {"param_x", "paramx"},
        {"", ""},
        // One prefix only, the first rule that applies.
        {"m_uparam_x", "uparamx"},
        {"u_m_x", "mx"},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.name);
        CHECK(editor_utils::BeautifyVarName(row.name) == row.label);
    }
}

namespace
{
/// A scene with one camera object at position, and the static debug-draw queue current and empty.
struct GridScene
{
    // The static queue is made current first, because the checks read Dbg::staticInstance
    // directly. See-through starts on so that a case can tell whether DrawGrid switched it back.
    explicit GridScene(bool withCamera = true)
    {
        Dbg::currentInstance = &Dbg::staticInstance;
        Dbg::ClearAll();
        Dbg::SetSeeThroughEnabled(true);
        scene = scene_tests::MakeScene();
        if (withCamera)
        {
            auto object = scene_tests::MakeObject("game");
            transform = std::make_shared<Transform>();
            object->AddComponent(transform);
            object->AddComponent(std::make_shared<Camera>());
            scene->AddGameObject(object);
        }
    }
    ~GridScene()
    {
        Dbg::ClearAll();
        Dbg::SetSeeThroughEnabled(true);
    }

    // Declared first, so it is in place before the constructor body creates objects and is
    // destroyed only after the scene and the transform.
    scene_tests::RegistryScope registry;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Transform> transform;
};

const VectorOfRays& DepthTested()
{
    // raysNoDepth is the list that fills while see-through mode is off; rays is the one in use
    // while it is on. DrawGrid's lines are expected in the former.
    return Dbg::staticInstance.raysNoDepth;
}

qx::Vector3 Start(size_t line)
{
    return DepthTested().startEnd[line * 2];
}

qx::Vector3 End(size_t line)
{
    return DepthTested().startEnd[line * 2 + 1];
}

bool Near(const qx::Vector3& a, const qx::Vector3& b)
{
    // The tolerance grows with distance, since float coordinates far out lose precision: at x =
    // -88 it is 0.088, and near the origin it never drops below 0.001.
    const float eps = 1e-3f * std::max({1.0f, std::fabs(a.x), std::fabs(a.z)});
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// Lines of one grid: for i = -100 .. 100 one line along x, then one along z.
constexpr size_t kLinesPerGrid = 402;
// The pair for i starts at index (i + 100) * 2, so i = 0 gives 200 and i = 50 gives 300. The line
// along z with the same i follows at the next index.
constexpr size_t kCentreLine = 200; // i = 0, along x
} // namespace

TEST_CASE("DrawGrid queues 804 depth-tested lines: fine and coarse grids snapped to their cells", "[editor]")
{
    struct Row
    {
        float height;
        // The fine cell is a power of ten that steps up at each power of ten in height: 10 and 99
        // give 1, 100 gives 10. The coarse cell is ten times as wide.
        float fineCell;
        // Limits for the fine alpha at the centre, 0.1 * t, where t falls from 1 towards 0 as the
        // height climbs through one step. At height 31.62, t = (0.31623 - 0.1) / 0.9 = 0.24025, so
        // the alpha is about 0.02403.
        float fineAlphaMin, fineAlphaMax;
        // At the centre this is 0.1 + 0.1 * t * (1 - t): 0.1 at the start of a step, about 0.1183
        // at height 31.62.
        float coarseAlpha;
        qx::Vector3 fineCentre;
        // Centres are the camera's x and z rounded to the nearest cell line: with cells of 100,
        // -7.6 goes to 0, where rounding down would give -100.
        qx::Vector3 coarseCentre;
    };
    // The camera stands over (12.3, -7.6).
    const Row rows[] = {
        {10.0f, 1.0f, 0.0999f, 0.1001f, 0.1f, {12, 0, -8}, {10, 0, -10}},
        // t = (1 / 9.9 - 0.1) / 0.9
        {99.0f, 1.0f, 0.0001f, 0.00012f, 0.1f + 0.1f * 0.0011223f, {12, 0, -8}, {10, 0, -10}},
        {100.0f, 10.0f, 0.0999f, 0.1001f, 0.1f, {10, 0, -10}, {0, 0, 0}},
        // Halfway through a step the coarse grid is brighter: t = (1/sqrt(10) - 0.1) / 0.9.
        {31.6227766f, 1.0f, 0.0240f, 0.0242f, 0.1f + 0.1f * (0.24025f * (1.0f - 0.24025f)), {12, 0, -8}, {10, 0, -10}},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.height);
        GridScene grid;
        grid.transform->SetPosition(qx::Vector3(12.3f, row.height, -7.6f));
        editor_utils::DrawGrid(grid.scene);

        // REQUIRE, because the indexed reads below need both grids to be there, the fine one
        // first.
        REQUIRE(DepthTested().Size() == 2 * kLinesPerGrid);
        CHECK(Dbg::staticInstance.rays.Size() == 0);
        // See-through mode is on again for whoever draws next.
        CHECK(Dbg::staticInstance.currentRays == &Dbg::staticInstance.rays);

        const float fine = row.fineCell;
        const float coarse = row.fineCell * 10.0f;
        const qx::Vector3 fc = row.fineCentre;
        const qx::Vector3 cc = row.coarseCentre;
        // The centre lines of both grids cross at their snapped centres.
        CHECK(Near(Start(kCentreLine), {fc.x - 100 * fine, 0, fc.z}));
        CHECK(Near(End(kCentreLine), {fc.x + 100 * fine, 0, fc.z}));
        CHECK(Near(Start(kCentreLine + 1), {fc.x, 0, fc.z - 100 * fine}));
        CHECK(Near(End(kCentreLine + 1), {fc.x, 0, fc.z + 100 * fine}));
        CHECK(Near(Start(kLinesPerGrid + kCentreLine), {cc.x - 100 * coarse, 0, cc.z}));
        CHECK(Near(Start(kLinesPerGrid + kCentreLine + 1), {cc.x, 0, cc.z - 100 * coarse}));
        // The outermost lines lie 100 cells out.
        CHECK(Near(Start(0), {fc.x - 100 * fine, 0, fc.z - 100 * fine}));
        CHECK(Near(End(kLinesPerGrid - 1), {fc.x + 100 * fine, 0, fc.z + 100 * fine}));
        CHECK(Near(Start(kLinesPerGrid), {cc.x - 100 * coarse, 0, cc.z - 100 * coarse}));

        // White, fading from the centre alpha to 0 at the edges, halfway at i = 50.
        const std::vector<Color>& colors = DepthTested().color;
        for (const Color& c : colors)
            CHECK((c.r == 1.0f && c.g == 1.0f && c.b == 1.0f));
        CHECK(colors[kCentreLine].a >= row.fineAlphaMin);
        CHECK(colors[kCentreLine].a <= row.fineAlphaMax);
        CHECK(colors[kCentreLine + 1].a == colors[kCentreLine].a);
        CHECK(colors[kLinesPerGrid + kCentreLine].a == Approx(row.coarseAlpha).epsilon(1e-3));
        // Index 300 is i = 50, where 1 - 50 / 100 leaves half the centre alpha.
        CHECK(colors[kCentreLine + 100].a == Approx(colors[kCentreLine].a * 0.5f).margin(1e-6));
        CHECK(colors[0].a == 0.0f);
        CHECK(colors[kLinesPerGrid - 1].a == 0.0f);
        CHECK(colors[2 * kLinesPerGrid - 1].a == 0.0f);
    }
}

TEST_CASE("DrawGrid at the ground or below stays finite; without a camera nothing is queued", "[editor]")
{
    SECTION("heights 0 and -5")
    {
        // The cell size follows the powers of ten of the height, and neither 0 nor -5 has a
        // logarithm to work from, so a bare formula could yield infinities or NaN here.
        for (const float height : {0.0f, -5.0f})
        {
            CAPTURE(height);
            GridScene grid;
            grid.transform->SetPosition(qx::Vector3(3.0f, height, 4.0f));
            editor_utils::DrawGrid(grid.scene);
            REQUIRE(DepthTested().Size() == 2 * kLinesPerGrid);
            for (const qx::Vector3& p : DepthTested().startEnd)
                CHECK((std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)));
            for (const Color& c : DepthTested().color)
                CHECK((std::isfinite(c.a) && c.a >= 0.0f && c.a <= 0.2f));
            // Below the ground the grid is the one of the same height above it.
            const float fine = height == 0.0f ? 0.01f : 0.1f;
            // The position (3, 4) is a multiple of both cell sizes, so snapping leaves it in
            // place. At height 0 the end is 3 + 100 * 0.01 = 4; at -5 it is 3 + 100 * 0.1 = 13.
            CHECK(Near(End(kCentreLine), {3.0f + 100 * fine, 0, 4.0f}));
        }
    }
    SECTION("no camera, and no scene")
    {
        GridScene grid(false);
        Dbg::SetSeeThroughEnabled(false);
        editor_utils::DrawGrid(grid.scene);
        editor_utils::DrawGrid(nullptr);
        CHECK(Dbg::staticInstance.rays.Size() == 0);
        CHECK(DepthTested().Size() == 0);
    }
}

TEST_CASE("EditorUtils is registered by name and binds SaveCurrentSceneAs(string_view) without a result", "[editor]")
{
    scene_tests::RegistryScope registry;
    ReflectedTypeBase* type = GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetTypeByName("EditorUtils");
    REQUIRE(type == EditorUtils::TypeOf());
    CHECK(type->fields.begin() == type->fields.end());
    EditorUtils utils;
    CHECK(utils.GetType() == type);
    const std::vector<ReflectedMethod>& methods = type->GetMethods();
    REQUIRE(methods.size() == 1);
    CHECK(std::string_view(methods[0].name) == "SaveCurrentSceneAs");
    // The function returns a bool to C++ callers, but the reflected binding reports no result
    // type, so a caller by name learns of a failure from the log.
    CHECK(methods[0].returnType == nullptr);
    REQUIRE(methods[0].argsCount == 1);
    CHECK(methods[0].args[0].type == GetReflectedType<std::string_view>());
    CHECK(std::string_view(methods[0].args[0].name).empty());

    // Called by name without an engine: nothing to save.
    qxtest::LogCapture log;
    std::string_view name = "test";
    // Arguments go in as pointers to the values, so name must stay alive during Invoke. The method
    // is static and its binding has no result, so the other two pointers are null.
    void* args[] = {&name};
    methods[0].Invoke(nullptr, nullptr, args);
    CHECK(log.Count(LogLevel::Warning, "no scene opened") == 1);
}

namespace
{
/// A write that stops after a few bytes with a full disk.
long ShortWrite(int, const void*, size_t size)
{
    errno = ENOSPC;
    // A writer that loops over 10 bytes sees 4, 4 and then -1 with 2 left, so even one that
    // carries on after short writes ends in the error. Nothing reaches the file.
    return size > 4 ? 4 : -1;
}

/// The tags of the game objects of a scene text, in order.
std::vector<std::string> TagsOfSceneText(const std::string& text)
{
    std::vector<std::string> tags;
    const std::shared_ptr<Object> object = Object::Instantiate(text);
    // Text that does not hold a Scene gives a null pointer here and an empty list, so comparing
    // with {"a"} also proves that the text loads.
    const auto scene = std::dynamic_pointer_cast<Scene>(object);
    if (!scene)
        return tags;
    for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        tags.push_back(go->tag);
    return tags;
}
} // namespace

TEST_CASE("SaveCurrentSceneAs replaces assets/<name>.asset only once written, and refuses names leaving it", "[editor]")
{
    SECTION("without a scene")
    {
        qxtest::LogCapture log;
        CHECK_FALSE(EditorUtils::SaveCurrentSceneAs("test"));
        CHECK(log.Count(LogLevel::Warning, "no scene opened") == 1);
        CHECK(log.Size() == 1);
    }

    EditorRun run("save-scene-as");
    run.StartWithScene();
    const fs::path assets = run.folder.Path() / "assets";
    fs::create_directories(assets);
    const std::string oldText = "old: bytes\n";
    run.folder.WriteFile("assets/test.asset", oldText);
    // Created after the editor has started, so start-up messages do not enter the counts.
    qxtest::LogCapture log;

    SECTION("a written scene loads back with the same objects")
    {
        CHECK(EditorUtils::SaveCurrentSceneAs("test"));
        const std::string text = run.folder.ReadFile("assets/test.asset");
        CHECK(text == Object::SerializeToString(run.CurrentScene()));
        CHECK(TagsOfSceneText(text) == std::vector<std::string>{"a"});
        CHECK(log.Count(LogLevel::Info, "Scene saved at 'assets/test.asset'") == 1);
        CHECK(log.Count(LogLevel::Info, "File 'assets/test.asset' opened/created") == 1);
        CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
        // Subfolders are allowed.
        fs::create_directories(assets / "levels");
        CHECK(EditorUtils::SaveCurrentSceneAs("levels/copy"));
        CHECK(TagsOfSceneText(run.folder.ReadFile("assets/levels/copy.asset")) == std::vector<std::string>{"a"});
        // Called by name, as the reflected method.
        std::string_view name = "byName";
        void* args[] = {&name};
        EditorUtils::TypeOf()->GetMethods().front().Invoke(nullptr, nullptr, args);
        CHECK(run.folder.ReadFile("assets/byName.asset") == text);
    }

    struct Failure
    {
        const char* name;
        const char* sceneName;
        const char* error;
    };
    // "a/../../x" steps into a, back out, and then out of assets, so looking at the first part of
    // a name would not be enough.
    const Failure failure = GENERATE(
        Failure{"an unwritable folder", "blocked/test", "Failed to open/create 'assets/blocked/test.asset' file for write: Not a directory"},
        Failure{"a failing write", "test", "Failed to open/create 'assets/test.asset' file for write: No space left on device"},
        Failure{"a '..' part", "../x", "Refusing to save the scene as '../x'"},
        Failure{"a '..' part further in", "a/../../x", "Refusing to save the scene as 'a/../../x'"},
        Failure{"an absolute name", "/x", "Refusing to save the scene as '/x'"},
        Failure{"an empty name", "", "Refusing to save the scene under an empty name"});
    SECTION("failures keep the old file and log one error line")
    {
        CAPTURE(failure.name);
        // A plain file where a folder is expected makes opening "blocked/test" fail with "Not a
        // directory".
        run.folder.WriteFile("assets/blocked", "a plain file\n");
        if (std::string_view(failure.name) == "a failing write")
            qx::yaml::SetWriteFunction(&ShortWrite);
        CHECK_FALSE(EditorUtils::SaveCurrentSceneAs(failure.sceneName));
        // Put back at once and in every row, so that no later write in the process goes through
        // ShortWrite.
        qx::yaml::SetWriteFunction(nullptr);
        CHECK(log.Count(LogLevel::Error, failure.error) == 1);
        CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
        CHECK(log.Count(LogLevel::Info, "Scene saved") == 0);
        CHECK(run.folder.ReadFile("assets/test.asset") == oldText);
        CHECK(run.folder.ReadFile("assets/blocked") == "a plain file\n");
        // These are the places the refused names point to: "../x" from assets is the run folder,
        // and joining an absolute "/x" to a path drops what stood before it.
        CHECK_FALSE(fs::exists(run.folder.Path() / "x.asset"));
        CHECK_FALSE(fs::exists("/x.asset"));
        // No temporary file is left behind.
        for (const fs::directory_entry& entry : fs::directory_iterator(assets))
            CHECK(entry.path().filename().string().find("saving") == std::string::npos);
    }
}

TEST_CASE("The input debug window's saveScene button saves through the running editor and dumps the world", "[editor]")
{
    EditorRun run("save-scene-button", {"imguiFastTestEngineSpeed=true"});
    run.StartWithScene();
    fs::create_directories(run.folder.Path() / "assets");
    // The click needs the button on screen, so the window is opened first.
    REQUIRE(editor_tests::RunningUI().SetWindowEnabled("GlobalInputsDebugWindow", true));
    qxtest::LogCapture log;
    CHECK(editor_tests::RunUiTest(run, [](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("GlobalInputsDebugWindow/saveScene");
    }) == qx::uitest::TestStatus::Success);
    CHECK(TagsOfSceneText(run.folder.ReadFile("assets/test.asset")) == std::vector<std::string>{"a"});
    CHECK(fs::exists(run.folder.Path() / "test.physicsState"));
    CHECK_FALSE(fs::exists(run.folder.Path() / "assets/test2.asset"));
    CHECK(log.Count(LogLevel::Info, "Scene saved at 'assets/test.asset'") == 1);
    CHECK(log.Count(LogLevel::Warning, "not available") == 0);
    // Stopped by hand rather than by the destructor, so that the call after shutdown can still be
    // checked within this case.
    run.Terminate();
    // The editor withdrew its save when it stopped.
    CHECK_FALSE(InputDebugServices::SaveCurrentSceneAs("test"));
    CHECK(log.Count(LogLevel::Warning, "EditorUtils::SaveCurrentSceneAs not available") == 1);
}
