#pragma once
// ProbeFieldBake: the lighting bake of a spherical-harmonics probe field. It places probes over
// the scene's static geometry, renders and reduces a cube around each one, writes the
// irradiance and visibility tiles as "<stem>_irradiance_texture.dds" and
// "<stem>_visibility_texture.dds" beside the field's asset file (or over the files of the
// textures the field already has), and stores box, grid size, fallback probe and multiplier as
// one undo step through the editor's host. The bake blocks the main thread; it and the probe
// renderer report to one shared "Baking GI" progress window, which closes when the outermost
// bake returns. LightingBakeSystem installs both entry points as the scene environment's and
// the probe field's "Bake" buttons.
//
//     if (!Bake(environment, SceneManager::Get()->GetCurrentScene(), true))
//         LOG_WARNING("nothing was baked");

#include "core/System.h"

#include <memory>

class ProgressModalWindow;
class Scene;
class SceneEnvironment;
class SHField;

/// Bakes outSHField over scene, with the environment's field detached when cleanBake; true when
/// the results were stored. False, with nothing stored, for an empty field or one outside every
/// asset file, no placement or render result, a cancel, or a texture file that cannot be written.
bool Bake(const std::shared_ptr<SHField>& outSHField, const std::shared_ptr<Scene>& scene, bool cleanBake);

/// Bakes the field of outEnvironment, first adding a new field to the environment's asset file
/// when it has none. False, before anything is created, for an empty environment or one outside
/// every asset file.
bool Bake(const std::shared_ptr<SceneEnvironment>& outEnvironment, const std::shared_ptr<Scene>& scene, bool cleanBake);

/// The "Baking GI" window of the bake running now (empty between bakes).
std::shared_ptr<ProgressModalWindow> CurrentBakeProgressWindow();

/// Installs the bake for the "Bake" buttons while it runs.
class LightingBakeSystem : public System<LightingBakeSystem>
{
    REFLECTED_CLASS(LightingBakeSystem, SystemBase)

public:
    ~LightingBakeSystem() override;
    bool Init() override;
    void Term() override;
};
