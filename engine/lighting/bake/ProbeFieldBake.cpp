/*
 * Turns a probe field and a scene into two baked textures plus the field values that describe
 * them. The environment overload of Bake makes sure there is a field and calls the field overload,
 * which places probes, renders them under a temporarily changed environment, writes the files, and
 * only then edits the field and links the textures. Two statics are shared: the host pointer,
 * through which edits are recorded and saved, and a weak reference to the progress window.
 * LightingBakeSystem plugs both overloads into LightingBake through a static adapter.
 */
#include "lighting/bake/ProbeFieldBake.h"

#include "assets/AssetDatabase.h"
#include "assets/UndoableAssetActions.h"
#include "core/EngineClock.h"
#include "core/Logging.h"
#include "core/ProgressModalWindow.h"
#include "core/TinyProfiler.h"
#include "lighting/LightingBake.h"
#include "lighting/SHField.h"
#include "lighting/bake/LightingBakeHost.h"
#include "lighting/bake/ProbePlacement.h"
#include "lighting/bake/SceneEnvironmentRenderer.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace
{
constexpr size_t kAssetExtensionLength = 6; // ".asset"

// Not owned. Null means no editor hosts the bake: edits then stay in memory unrecorded, and baked
// textures are loaded straight from the asset database.
ILightingBakeHost* s_host = nullptr;

/// The shared "Baking GI" window, as the probe renderer sees it too.
class BakeProgress final : public IProbeRenderProgress
{
public:
    BakeProgress()
        : window("Baking GI", true, 0.0f)
    {
    }
    void SetProgress(float fraction) override { window.SetProgress(fraction); }
    void SetText(std::string_view text) override { window.SetText(text); }
    bool IsCancelled() const override { return window.IsCancelled(); }

    ProgressModalWindow window;
};

std::weak_ptr<ProgressModalWindow> s_progressWindow;

/// The running bake's window, or a new one that the probe renderer reports to as well; the
/// caller's reference keeps it open.
std::shared_ptr<ProgressModalWindow> TakeProgressWindow()
{
    // An environment bake holds its reference while it calls the field bake, so the inner call
    // finds the same window here.
    if (std::shared_ptr<ProgressModalWindow> window = s_progressWindow.lock())
        return window;
    auto progress = std::make_shared<BakeProgress>();
    ProbeRenderProgressWindow() = progress;
    // Aliasing constructor: the pointer addresses the inner window but shares ownership of the
    // whole BakeProgress, so holding the window keeps the reporter alive too.
    std::shared_ptr<ProgressModalWindow> window(progress, &progress->window);
    s_progressWindow = window;
    return window;
}

/// The system path of a baked texture: the texture's own file, or the field's asset file with
/// suffix in place of ".asset"; empty when neither names a file.
std::string TexturePath(const AssetDatabase& database, const std::shared_ptr<SHField>& field, const std::shared_ptr<Texture>& texture,
                        const char* suffix)
{
    if (texture)
    {
        const std::string_view file = database.GetAssetFilePath(texture);
        return file.empty() ? std::string() : database.AssetFilePathToSystemPath(file);
    }
    const std::string_view file = database.GetAssetFilePath(field);
    if (file.size() <= kAssetExtensionLength)
        return {};
    std::string path = database.AssetFilePathToSystemPath(file);
    // Checked again for the system path, because the subtraction below is unsigned and would wrap
    // to a huge size for a shorter string.
    if (path.size() <= kAssetExtensionLength)
        return {};
    path.resize(path.size() - kAssetExtensionLength);
    return path + suffix;
}

/// Import settings beside a new baked texture that keep its texels as written: float, without
/// mips, clamped, not taken for sRGB (the lit shaders decode the irradiance's gamma), the
/// irradiance readable on the CPU for HasSHAt. Settings already there are left alone.
bool WriteImportSettings(const std::string& texturePath, const char* format, bool readOnCpu)
{
    const std::string metaPath = texturePath + ".meta";
    std::error_code ec;
    if (std::filesystem::exists(metaPath, ec))
        return true;
    std::ofstream out(metaPath, std::ios::binary | std::ios::trunc);
    out << "TextureMeta:\n  hasMips: false\n  wrapMode: Clamp\n  formatEnum: " << format
        << "\n  isSrgbIn: false\n  isSrgbOut: false\n  enableReadOnCPUInEditor: " << (readOnCpu ? "true" : "false") << "\n";
    // Closed before the test, so that a failure while flushing buffered text also sets the
    // stream's error state.
    out.close();
    if (!out)
    {
        LOG_ERROR("Bake: cannot write the import settings '%s'", metaPath.c_str());
        return false;
    }
    return true;
}

/// The scene environment as the probes see it while they render (field detached for a clean
/// bake, fog off, a fog-coloured sky plain), and put back as it was.
class EnvironmentForBake
{
public:
    EnvironmentForBake(const std::shared_ptr<Scene>& scene, bool cleanBake)
        : env(scene ? scene->environment : nullptr)
    {
        if (!env)
            return;
        // All three values are saved before the first change below. The copied pointer also keeps
        // the detached field alive while the environment no longer refers to it.
        shField = env->shField;
        fogEnabled = env->fog.isEnabled;
        skyboxType = env->skyboxType;
        if (cleanBake)
            env->shField.reset();
        env->fog.isEnabled = false;
        if (env->skyboxType == SkyboxType::FogColor)
            env->skyboxType = SkyboxType::Color;
    }
    ~EnvironmentForBake() { Restore(); }
    EnvironmentForBake(const EnvironmentForBake&) = delete;
    EnvironmentForBake& operator=(const EnvironmentForBake&) = delete;

    void Restore()
    {
        if (!env)
            return;
        env->shField = shField;
        env->fog.isEnabled = fogEnabled;
        env->skyboxType = skyboxType;
        // Makes a second call do nothing: after Bake has restored explicitly, the destructor must
        // not write the old values over later changes.
        env.reset();
    }

private:
    std::shared_ptr<SceneEnvironment> env;
    std::shared_ptr<SHField> shField;
    bool fogEnabled = false;
    SkyboxType skyboxType = SkyboxType::Color;
};

/// Records an edit made in memory, when an editor hosts the bake.
void RecordEdit(ILightingBakeHost* host, const std::shared_ptr<Object>& object, std::string_view fieldName)
{
    if (host)
        host->ApplyFieldChange(object, fieldName);
}

/// Gives field the baked texture at systemPath when it has none yet, and records the edit.
void LinkTexture(ILightingBakeHost* host, AssetDatabase& database, const std::shared_ptr<SHField>& field,
                 std::shared_ptr<Texture> SHField::*member, const std::string& systemPath, std::string_view fieldName)
{
    // A texture that is already linked has had its file rewritten in place, so the member needs no
    // change and no edit is recorded.
    if ((*field).*member)
        return;
    const std::string name = database.SystemPathToAssetFileName(systemPath);
    std::shared_ptr<Texture> texture = host ? host->LoadTexture(name) : database.Load<Texture>(name);
    if (!texture)
    {
        LOG_ERROR("Bake: the baked texture '%s' cannot be loaded", name.c_str());
        return;
    }
    (*field).*member = std::move(texture);
    RecordEdit(host, field, fieldName);
}

class InstalledBake final : public ILightingBake
{
public:
    bool BakeEnvironment(const std::shared_ptr<SceneEnvironment>& env, const std::shared_ptr<Scene>& scene, bool clean) override
    {
        return Bake(env, scene, clean);
    }
    bool BakeField(const std::shared_ptr<SHField>& field, const std::shared_ptr<Scene>& scene, bool clean) override
    {
        return Bake(field, scene, clean);
    }
};

InstalledBake s_installedBake;
} // namespace

namespace LightingBakeHost
{
void Set(ILightingBakeHost* host) { s_host = host; }
ILightingBakeHost* Get() { return s_host; }
} // namespace LightingBakeHost

std::shared_ptr<ProgressModalWindow> CurrentBakeProgressWindow()
{
    return s_progressWindow.lock();
}

// Works on local copies and files until every step that can make it return false is over, and
// edits the field only after that. An early return therefore leaves the field's values as they
// were.
bool Bake(const std::shared_ptr<SHField>& outSHField, const std::shared_ptr<Scene>& scene, bool cleanBake)
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<ProgressModalWindow> progress = TakeProgressWindow();
    ILightingBakeHost* host = LightingBakeHost::Get();
    if (host)
        host->SaveCurrentFrame("Baking SH");
    if (!outSHField)
    {
        LOG_ERROR("Bake: no probe field to bake");
        return false;
    }
    // Taken before the environment is changed. outSHField may be a reference to the environment's
    // own shField member, which a clean bake empties; this reference stays valid then because
    // EnvironmentForBake holds a copy of the pointer.
    SHField& field = *outSHField;
    AssetDatabase* database = AssetDatabase::Get();
    const std::string irradiancePath = database ? TexturePath(*database, outSHField, field.irradianceTexture, "_irradiance_texture.dds") : "";
    const std::string visibilityPath = database ? TexturePath(*database, outSHField, field.visibilityTexture, "_visibility_texture.dds") : "";
    // Also catches a null database, which leaves both paths empty, so database can be dereferenced
    // further down.
    if (irradiancePath.empty() || visibilityPath.empty())
    {
        LOG_ERROR("Bake: the probe field belongs to no asset file, so its textures have no place; save it first");
        return false;
    }

    EnvironmentForBake environment(scene, cleanBake);
    // Copies, because CalcProbePlacement overwrites both when the placement is not locked, and the
    // field must stay unchanged if the bake fails.
    qx::Vector3 corner = field.boundingBox.min;
    qx::Vector3Int gridSize = field.gridSize;
    const ProbePlacement placement = CalcProbePlacement(scene, field.probesOriginShift, field.cellSize, corner, gridSize, field.lockPlacement,
                                                        field.searchForFallbackProbePosition, field.useSubdiv);
    LOG("Got %d enabled points", int(placement.enabledPositions.size()));
    const uint64_t startTicks = EngineClock::GetTicks();
    const std::shared_ptr<GIVolumeRenderingResult> result =
        RenderReflectionProbe(scene, placement, false, field.conservativeRaster, std::nullopt);
    if (!result || placement.allPositions.empty() || progress->IsCancelled())
    {
        LOG_WARNING("Bake: %s; the probe field is unchanged",
                    !result ? "the probes were not rendered" : placement.allPositions.empty() ? "no probe was placed" : "cancelled");
        return false;
    }
    const PackedSH fallback = PackSH(result->fallbackHarmonics);

    // Both files are written before either replaces its target, so that what the field records
    // always matches what is on disk.
    const std::array<ImageFile, 2> files = {ImageFile{result->irradianceImage, irradiancePath},
                                            ImageFile{result->visibilityImage, visibilityPath}};
    // Import settings are written only for textures the field does not have yet, and before the
    // images, so that they are in place when LinkTexture loads the new files. The chain stops at
    // the first failure.
    if ((!field.irradianceTexture && !WriteImportSettings(irradiancePath, "RGBA32F", true)) ||
        (!field.visibilityTexture && !WriteImportSettings(visibilityPath, "RG32F", false)) || !SaveImages(files))
        return false;
    // Has to come before outSHField is used again: when it refers to the environment's own member,
    // a clean bake has left it empty until now, and RecordEdit would be handed a null pointer.
    environment.Restore();

    if (host)
        host->BeginAtomicAction();
    // The box reaches one cell past the last grid node on each axis, so its size is grid size
    // times cell size. With corner -2, five cells and cell size 2 it runs from -2 to 8, while the
    // last node is at 6.
    field.boundingBox = AABB(corner, corner + qx::Vector3(float(gridSize.x), float(gridSize.y), float(gridSize.z)) * field.cellSize);
    RecordEdit(host, outSHField, "boundingBox");
    field.gridSize = gridSize;
    RecordEdit(host, outSHField, "gridSize");
    field.fallback = fallback;
    RecordEdit(host, outSHField, "fallback");
    field.bakedIntensityMultiplier = result->irradianceMultiplier;
    RecordEdit(host, outSHField, "bakedIntensityMultiplier");
    if (host)
        host->EndAtomicAction();

    // Runs after the files are on disk, since a first bake loads them here. These edits come after
    // EndAtomicAction and so are recorded outside the group above.
    LinkTexture(host, *database, outSHField, &SHField::irradianceTexture, irradiancePath, "irradianceTexture");
    LinkTexture(host, *database, outSHField, &SHField::visibilityTexture, visibilityPath, "visibilityTexture");
    if (host)
        host->SaveAllDirty();
    LOG("Rendered all SH in %.1fs", double(EngineClock::GetTicks() - startTicks) / 1000.0);
    return true;
}

bool Bake(const std::shared_ptr<SceneEnvironment>& outEnvironment, const std::shared_ptr<Scene>& scene, bool cleanBake)
{
    const std::shared_ptr<ProgressModalWindow> progress = TakeProgressWindow();
    if (!outEnvironment)
    {
        LOG_ERROR("Bake: no scene environment to bake");
        return false;
    }
    if (!outEnvironment->shField)
    {
        AssetDatabase* database = AssetDatabase::Get();
        const std::string file(database ? database->GetAssetFilePath(outEnvironment) : std::string_view());
        if (file.empty())
        {
            LOG_ERROR("Bake: the scene environment belongs to no asset file, so a probe field cannot be added to it; save it first");
            return false;
        }
        auto field = std::make_shared<SHField>();
        // The field must belong to an asset file before the call below, because the field overload
        // derives the texture paths from it and refuses a field without one.
        editor_utils::undoable_actions::execute::AddObjectToAsset(file, field, nullptr, "");
        outEnvironment->shField = field;
        RecordEdit(LightingBakeHost::Get(), outEnvironment, "shField");
    }
    return Bake(outEnvironment->shField, scene, cleanBake);
}

// -------------------------------------------------------------------------------------------------
// LightingBakeSystem

LightingBakeSystem::~LightingBakeSystem()
{
    // Guards against removing a bake that someone else has installed since. Once Term has removed
    // the adapter, this does nothing.
    if (LightingBake::Get() == &s_installedBake)
        LightingBake::Set(nullptr);
}

bool LightingBakeSystem::Init()
{
    LightingBake::Set(&s_installedBake);
    return true;
}

void LightingBakeSystem::Term()
{
    if (LightingBake::Get() == &s_installedBake)
        LightingBake::Set(nullptr);
}

static SystemRegistrator<LightingBakeSystem> s_lightingBakeSystemRegistrator("LightingBakeSystem");

REFLECT_BEGIN(LightingBakeSystem)
REFLECT_END()
