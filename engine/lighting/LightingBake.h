#pragma once
// LightingBake: how the scene environment's and the probe field's "Bake" buttons reach the
// lighting bake (reflection probes, probe placement and the SH grid), which installs itself
// here. Without it the buttons log that baking is unavailable.

#include <memory>

class Scene;
class SceneEnvironment;
class SHField;

class ILightingBake
{
public:
    virtual ~ILightingBake() = default;
    /// Bakes env's probe field for scene (env may be empty); true when the field was baked.
    virtual bool BakeEnvironment(const std::shared_ptr<SceneEnvironment>& env, const std::shared_ptr<Scene>& scene, bool clean) = 0;
    /// Bakes field for scene (field may be empty); true when the field was baked.
    virtual bool BakeField(const std::shared_ptr<SHField>& field, const std::shared_ptr<Scene>& scene, bool clean) = 0;
};

namespace LightingBake
{
/// Installs (or with null removes) the bake.
void Set(ILightingBake* bake);
ILightingBake* Get();
} // namespace LightingBake
