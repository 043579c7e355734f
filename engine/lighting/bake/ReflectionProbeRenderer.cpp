/*
 * Turns an object's position into a one-probe placement, passes it to RenderReflectionProbe and
 * saves the returned images as DDS files. The reflection and irradiance paths differ in their
 * flags and in the images they keep, and both return quietly without a scene or a result.
 * Separately, a button fills a list of grid positions, which the update then draws. The table at
 * the end exposes the settings and the three buttons.
 */
#include "lighting/bake/ReflectionProbeRenderer.h"

#include "assets/AssetDatabase.h"
#include "lighting/bake/ProbePlacement.h"
#include "lighting/bake/SceneEnvironmentRenderer.h"
#include "math/Color.h"
#include "render/Dbg.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/EditorButtonAttribute.h"

#include <string>

namespace
{
/// One enabled probe at the object's world position.
ProbePlacement PlacementAt(const GameObject& go)
{
    ProbePlacement placement;
    const std::shared_ptr<Transform> transform = go.transform();
    // Column 3 of the matrix holds the translation; an object without a transform is baked at the
    // origin.
    placement.allPositions = {transform ? transform->GetMatrix().GetColumn(3).xyz() : qx::Vector3(0.0f, 0.0f, 0.0f)};
    placement.enabledPositions = placement.allPositions;
    // Without this flag the renderer would count the probe as disabled and draw nothing.
    placement.isPositionEnabled = {true};
    placement.cellSize = 1.0f;
    return placement;
}
} // namespace

void ReflectionProbeRenderer::RenderProbe()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    if (!scene)
        return;
    const std::shared_ptr<GIVolumeRenderingResult> result =
        RenderReflectionProbe(scene, PlacementAt(*go), true, false, qx::Vector2Int(512, 512));
    if (!result)
        return;
    std::string path = "assets/reflection_probe.dds";
    AssetDatabase* database = AssetDatabase::Get();
    // The default path stays when the environment has no reflection probe or the database gives no
    // file for it.
    if (database && scene->environment && scene->environment->reflectionProbe)
    {
        const std::string_view file = database->GetAssetFilePath(scene->environment->reflectionProbe);
        if (!file.empty())
            path = database->AssetFilePathToSystemPath(file);
    }
    // The result owns the image, so it has to live until the save returns.
    SaveImage(result->reflectionImage, path);
}

void ReflectionProbeRenderer::RenderIrradianceProbe()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    if (!scene)
        return;
    const std::shared_ptr<GIVolumeRenderingResult> result = RenderReflectionProbe(scene, PlacementAt(*go), false, false, {});
    if (!result)
        return;
    SaveImage(result->irradianceImage, "assets/irradiance_probe.dds");
    SaveImage(result->visibilityImage, "assets/irradiance_probe_visibility.dds");
}

void ReflectionProbeRenderer::CalcPlacement()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    // An unlocked placement writes placementMinPos and placementGridSize back into this object;
    // the other two flags leave out the fallback search and the nudging.
    const ProbePlacement result =
        CalcProbePlacement(scene, placementOffset, placementRadiusParam, placementMinPos, placementGridSize, false, false, false);
    placement = result.enabledPositions;
}

void ReflectionProbeRenderer::RenderUpdate()
{
    // Frames 0, 5, 10 and so on qualify, and each runs the whole of RenderProbe, including the
    // wait for the read-back and the file write.
    if (renderEvery5Frames && Time::renderFramesCount() % 5 == 0)
        RenderProbe();
}

void ReflectionProbeRenderer::Update()
{
    for (const qx::Vector3& p : placement)
        Dbg::DrawLine(p, p + qx::Vector3(0.0f, 0.1f, 0.0f), Color(1.0f, 1.0f, 1.0f, 1.0f));
}

REFLECT_BEGIN(ReflectionProbeRenderer)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(renderEvery5Frames);
REFLECT_FIELD(placementMinPos);
REFLECT_FIELD(placementGridSize);
REFLECT_FIELD(placementRadiusParam);
REFLECT_FIELD(placementOffset);
REFLECT_METHOD(RenderProbe).AddAttribute<EditorButtonAttribute>("RenderProbe");
REFLECT_METHOD(RenderIrradianceProbe).AddAttribute<EditorButtonAttribute>("RenderIrradianceProbe");
REFLECT_METHOD(CalcPlacement).AddAttribute<EditorButtonAttribute>("CalcPlacement");
REFLECT_END()
