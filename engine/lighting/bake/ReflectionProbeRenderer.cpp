#include "lighting/bake/ReflectionProbeRenderer.h"

#include "lighting/bake/ProbePlacement.h"
#include "math/Color.h"
#include "render/Dbg.h"
#include "scene/GameObject.h"
#include "serialization/EditorButtonAttribute.h"

void ReflectionProbeRenderer::CalcPlacement()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    const ProbePlacement result =
        CalcProbePlacement(scene, placementOffset, placementRadiusParam, placementMinPos, placementGridSize, false, false, false);
    placement = result.enabledPositions;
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
REFLECT_METHOD(CalcPlacement).AddAttribute<EditorButtonAttribute>("CalcPlacement");
REFLECT_END()
