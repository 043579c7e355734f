// DrawGrid against a plain loop of the same 804 Dbg::DrawLine calls with endpoints and colours
// computed beforehand: what the grid costs beyond queueing its lines. Each run ends with
// ClearAll, which keeps the queue's capacity, and a new profiler frame, as the main loop
// starts one, so neither side measures growing a list.

#include <catch2/catch.hpp>

#include "core/TinyProfiler.h"
#include "editor/EditorGrid.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "scene/GameObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"

#include <vector>

TEST_CASE("DrawGrid against 804 precomputed Dbg::DrawLine calls", "[editor][!benchmark]")
{
    scene_tests::RegistryScope registry;
    Dbg::currentInstance = &Dbg::staticInstance;
    Dbg::ClearAll();
    const std::shared_ptr<Scene> scene = scene_tests::MakeScene();
    auto object = scene_tests::MakeObject("game");
    auto transform = std::make_shared<Transform>();
    object->AddComponent(transform);
    object->AddComponent(std::make_shared<Camera>());
    scene->AddGameObject(object);
    transform->SetPosition(qx::Vector3(12.3f, 31.6f, -7.6f));

    // The grid's own lines, taken from one DrawGrid call.
    editor_utils::DrawGrid(scene);
    const std::vector<qx::Vector3> points = Dbg::staticInstance.raysNoDepth.startEnd;
    const std::vector<Color> colors = Dbg::staticInstance.raysNoDepth.color;
    REQUIRE(colors.size() == 804);
    Dbg::ClearAll();

    BENCHMARK("baseline: 804 DrawLine calls with precomputed endpoints and colours")
    {
        Dbg::SetSeeThroughEnabled(false);
        for (size_t i = 0; i < colors.size(); ++i)
            Dbg::DrawLine(points[i * 2], points[i * 2 + 1], colors[i]);
        Dbg::SetSeeThroughEnabled(true);
        Dbg::ClearAll();
        TinyProfilerFrame();
        return Dbg::staticInstance.raysNoDepth.Size();
    };
    BENCHMARK("DrawGrid")
    {
        editor_utils::DrawGrid(scene);
        Dbg::ClearAll();
        TinyProfilerFrame();
        return Dbg::staticInstance.raysNoDepth.Size();
    };
}
