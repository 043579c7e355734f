// The render debugging view's refresh.

#include "render/RenderDebugging.h"

#include "core/System.h"
#include "core/TinyProfiler.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"

// Searches the owner's scene for the two debug sources on each call, then copies what they offer
// into the component's fields. With no owner, scene or source, the matching fields end up empty.
void RenderDebugging::Update()
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr;
    const IDecalAtlasDebugSource* decals = nullptr;
    const IParticleMaterialsDebugSource* particles = nullptr;
    if (scene)
    {
        for (SceneSystemBase* system : scene->GetAllSystems())
        {
            // The first system that implements the interface is kept; later matches are ignored.
            if (!decals)
                decals = dynamic_cast<const IDecalAtlasDebugSource*>(system);
            if (!particles)
                particles = dynamic_cast<const IParticleMaterialsDebugSource*>(system);
        }
    }

    decalsAlbedo = decals ? decals->GetDecalsTextureAlbedo() : nullptr;
    decalsPbr = decals ? decals->GetDecalsTexturePbr() : nullptr;
    // The source appends, so old entries must go first.
    particlesCombinedMaterials.clear();
    if (particles)
        particles->AppendCombinedMaterials(particlesCombinedMaterials);
}
