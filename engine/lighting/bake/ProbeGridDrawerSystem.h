#pragma once
// ProbeGridDrawerSystem: a debugging aid that shows the probes of the scene environment's probe
// field as small preview spheres, one instance per probe, each showing its baked irradiance (or,
// with "SceneEnv/draw probes depth", its visibility moments on a tiny split sphere). It is
// steered by the "SceneEnv/" debug variables: nothing is drawn while "Draw Probes Scale" is 0;
// "draw calc poses" shows where a fresh placement would put the probes; "rebake scene every
// frame" bakes the current scene's field again, at most once a second. Scenes that never show
// their probes load nothing and hold no renderer.

#include "core/System.h"
#include "lighting/bake/ProbePlacement.h"
#include "mesh/InstancedMeshRenderer.h"

class ProbeGridDrawerSystem : public SceneSystem<ProbeGridDrawerSystem>
{
    REFLECTED_CLASS(ProbeGridDrawerSystem, SystemBase)

public:
    /// The preview material of the spheres (copied per system).
    static constexpr const char* kPreviewMaterialPath = "editor_only/materials/sh_preview.asset";

    ~ProbeGridDrawerSystem() override;
    /// Prepares the instanced renderer; it joins the scene's instanced renderers, with its
    /// preview material, at the first render tick that shows probes.
    bool Init() override;
    /// Rebuilds the preview instances, and rebakes when asked to.
    void RenderUpdate() override;
    /// Takes the renderer out of its scene.
    void Term() override;

    /// Unscaled time of the last rebake, in seconds.
    double prevBakeTime = 0.0;
    /// The placement the "draw calc poses" view shows, kept while the view stays on.
    ProbePlacement calcPlacement;
    InstancedMeshRenderer meshRenderer;

private:
    /// Loads the preview material and links the renderer to owner, once.
    void Link(const std::shared_ptr<Scene>& owner);
};
