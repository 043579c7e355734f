/*
 * Rebuilds a set of instanced spheres from the scene's probe field on every render tick.
 * RenderUpdate clears the last tick's instances, rebakes if asked, and leaves early when there is
 * nothing to show; otherwise it calls Link, sets mesh and material for the chosen view and adds
 * one instance per selected cell. Init only configures the renderer. The material arrives with
 * Link, so Link must run before the material's uniform is set.
 */
#include "lighting/bake/ProbeGridDrawerSystem.h"

#include "assets/AssetDatabase.h"
#include "assets/Resources.h"
#include "lighting/SHField.h"
#include "math/Matrix4.h"
#include "mesh/Material.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"

namespace
{
/// The renderer's default sphere meshes, when it runs.
std::shared_ptr<Mesh> DefaultSphere(bool splitFlipped)
{
    const Render* render = Render::Get();
    const DefaultRenderAssets* assets = render ? render->GetDefaultAssets().get() : nullptr;
    if (!assets)
        return nullptr;
    return splitFlipped ? assets->unitSplitFlippedSphere : assets->unitSphere;
}
} // namespace

ProbeGridDrawerSystem::~ProbeGridDrawerSystem()
{
    meshRenderer.Term();
}

bool ProbeGridDrawerSystem::Init()
{
    meshRenderer.mesh = DefaultSphere(false);
    meshRenderer.hasColor = true;
    meshRenderer.SetFrustumCullingEnabled(true);
    meshRenderer.SetCastShadowsEnabled(false);
    return true;
}

void ProbeGridDrawerSystem::Link(const std::shared_ptr<Scene>& owner)
{
    // A scene that is still alive means the renderer was linked earlier, so the material is not
    // loaded and copied again.
    if (!meshRenderer.scene.expired())
        return;
    // This system's own copy, so that the uniform set below changes no other user's.
    if (AssetDatabase* database = AssetDatabase::Get())
    {
        Resources* resources = Resources::Get();
        Resources fallbackResources(database);
        const std::shared_ptr<Material> preview = (resources ? *resources : fallbackResources).Load<Material>(kPreviewMaterialPath);
        meshRenderer.material = preview ? Object::Instantiate(preview) : nullptr;
    }
    meshRenderer.Init(owner);
}

void ProbeGridDrawerSystem::RenderUpdate()
{
    // Comes before every return, so that hiding the probes or losing the field also removes the
    // spheres of the last tick.
    meshRenderer.Clear();
    const std::shared_ptr<Scene> owner = GetScene();
    if (!owner)
        return;

    const SceneManager* manager = SceneManager::Get();
    if (dbg_rebakeEveryFrame && manager && manager->GetCurrentScene() == owner && Time::unscaledTime() - prevBakeTime > 1.0)
    {
        // Stored before the bake, so the one-second wait counts from its start. After a bake at
        // 12.0 a tick at 12.6 does nothing and one at 13.1 bakes again.
        prevBakeTime = Time::unscaledTime();
        if (owner->environment)
            owner->environment->CleanBake();
    }

    const SceneEnvironment* env = owner->environment.get();
    // Written as a negated comparison, so a NaN scale also draws nothing.
    if (!(dbg_drawProbesScale > 0.0f) || !env || !env->shField)
        return;
    const SHField& field = *env->shField;
    Link(owner);

    meshRenderer.mesh = DefaultSphere(dbg_drawProbesDepth);
    if (meshRenderer.material)
        meshRenderer.material->SetVector4("uparam_giPreviewSettings", qx::Vector4(dbg_drawProbesDepth ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f));
    meshRenderer.SetFrustumCullingEnabled(!dbg_drawProbesDepth);

    // Emptying the list while the view is off makes the next switch-on compute a fresh placement;
    // while it is on, a placement that has positions is reused.
    if (!dbg_drawCalcPoses)
        calcPlacement.allPositions.clear();
    else if (calcPlacement.allPositions.empty())
    {
        qx::Vector3 corner(0.0f, 0.0f, 0.0f);
        qx::Vector3Int gridSize(0, 0, 0);
        calcPlacement = CalcProbePlacement(owner, field.probesOriginShift, field.cellSize, corner, gridSize, field.lockPlacement, false, true);
    }

    const qx::Vector3Int& grid = field.gridSize;
    if (grid.x == 0 || grid.y == 0 || grid.z == 0)
        return;
    const float scale = dbg_drawProbesDepth ? 0.01f : dbg_drawProbesScale * field.cellSize * 0.5f;
    const qx::Matrix3 noRotation = qx::Matrix3::Identity();
    const qx::Vector3Int everyCell(-1, -1, -1);
    for (int x = 0; x < grid.x; ++x)
        for (int y = 0; y < grid.y; ++y)
            for (int z = 0; z < grid.z; ++z)
            {
                const qx::Vector3Int cell(x, y, z);
                // dbgSphere narrows the view to one cell; (-1, -1, -1) selects all of them.
                if (!field.HasSHAt(cell) || !(field.dbgSphere == cell || field.dbgSphere == everyCell))
                    continue;
                qx::Vector3 position;
                if (dbg_drawCalcPoses)
                {
                    // Same order in which CalcProbePlacement appends positions, with z running
                    // fastest: in a 4 x 3 x 5 grid, cell (1, 2, 3) is at (1 * 3 + 2) * 5 + 3 = 28.
                    const size_t index = (size_t(x) * size_t(grid.y) + size_t(y)) * size_t(grid.z) + size_t(z);
                    if (index >= calcPlacement.allPositions.size())
                        continue;
                    position = calcPlacement.allPositions[index];
                }
                else
                    position = field.boundingBox.min + qx::Vector3(float(x), float(y), float(z)) * field.cellSize;
                InstancedMeshRenderer::InstanceInfo instance;
                instance.transform = qx::Matrix4::ToAffineTransform(qx::Matrix4::Transform(position, noRotation, qx::Vector3(scale, scale, scale)));
                instance.color = Color(1.0f, 1.0f, 1.0f, 1.0f);
                int32_t handle = 0;
                meshRenderer.EmplaceBackOutIndex(handle, std::move(instance));
            }
}

void ProbeGridDrawerSystem::Term()
{
    meshRenderer.Term();
}

static SceneSystemRegistrator<ProbeGridDrawerSystem> s_probeGridDrawerSystemRegistrator("ProbeGridDrawerSystem");

REFLECT_BEGIN(ProbeGridDrawerSystem)
REFLECT_END()
