// The scene environment and its probe field: fog and sky colours, their view uniforms and
// texture bindings, the probe lookup, the bake buttons, the type objects and the system that
// creates the uniforms and answers the renderer.

#include "scene/SceneEnvironment.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/System.h"
#include "core/TinyProfiler.h"
#include "lighting/DecalSystem.h"
#include "lighting/LightingBake.h"
#include "lighting/SHField.h"
#include "lighting/SceneEnvironmentSystem.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderInterfaces.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/EditorButtonAttribute.h"

#include <algorithm>

namespace
{
// Turns a scene's environment into what lit views need: fog, ambient and emissive values as view
// uniforms, and the reflection probe and probe field as texture bindings. ApplyViewUniforms picks
// the texture handles and stores them on the environment and its field, and ApplyTextures later
// reads them back, so it has to run first. Uniform handles come through GetUniforms, which takes
// them from SceneEnvironmentSystem when there is one. That system also installs two static objects
// through which the renderer asks its questions. Bake requests go to the bake kept in this
// pointer, which is not owned here and may be null.
ILightingBake* g_bake = nullptr;

// A texture object can exist without a valid GPU handle, so both are tested before a handle is
// bound.
bool ValidTexture(const std::shared_ptr<Texture>& texture) { return texture && gfx::isValid(texture->handle); }

/// The shared pointer the asset database holds for object, when it is a T.
template <class T>
std::shared_ptr<T> FindOwner(const Object* object)
{
    // The bake takes shared pointers while the bake methods know just this, so the owner is looked
    // up. The result is null without a database or when the database does not hold the object.
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
        return nullptr;
    std::shared_ptr<Object> owner = database->FindSharedPtrFromRaw(object);
    // The type is checked first because static_pointer_cast does no check of its own.
    if (!owner || !ReflectedTypeBase::IsAssignable(T::TypeOf(), owner->GetType()))
        return nullptr;
    return std::static_pointer_cast<T>(owner);
}

std::shared_ptr<Scene> CurrentScene()
{
    const SceneManager* manager = SceneManager::Get();
    return manager ? manager->GetCurrentScene() : nullptr;
}

/// The renderer's answers about a scene's environment.
class EnvironmentForRender final : public IRenderEnvironment
{
public:
    bool GetEnvironment(const Scene& scene, RenderEnvironment& out) const override
    {
        // On false, out is left untouched.
        const SceneEnvironment* env = scene.environment.get();
        if (!env)
            return false;
        RenderInterfaces::FillRenderEnvironment(*env, out);
        // The cubemap is replaced only by a valid one; otherwise the value that
        // FillRenderEnvironment left stays.
        if (ValidTexture(env->skyboxCubemap))
            out.skyboxCubemap = env->skyboxCubemap->handle;
        return true;
    }
    void ApplyViewUniforms(gfx::ViewId view, const Scene* scene) const override
    {
        SceneEnvironment::ApplyViewUniforms(view, scene ? scene->environment : nullptr);
    }
};

// The address of this one object doubles as a mark of ownership: Term and the destructor compare
// against it before they uninstall anything. It holds no state, so it can serve any scene.
EnvironmentForRender s_environmentForRender;

/// The environment's and the decal system's textures of every colour-pass mesh draw.
class SceneTexturesForRender final : public IRenderSceneTextures
{
public:
    void ApplyEnvironmentTextures(std::vector<Render::TextureBindingData>& out, const Scene* scene) const override
    {
        // A missing scene is treated like a scene without an environment, so the bindings are
        // still appended, with default textures.
        SceneEnvironmentSystem::ApplyTextures(out, scene ? scene->environment : nullptr);
    }
    void GetDecalTextures(Scene& scene, gfx::TextureHandle& outAlbedo, gfx::TextureHandle& outPbr) const override
    {
        DecalSystem::GetAtlasHandles(scene, outAlbedo, outPbr);
    }
};

SceneTexturesForRender s_sceneTexturesForRender;

/// The installed lighting bake, or null with a warning that baking is unavailable.
ILightingBake* InstalledBake()
{
    ILightingBake* bake = g_bake;
    if (!bake)
        LOG_WARNING("Baking is unavailable: no lighting bake is installed");
    return bake;
}
} // namespace

namespace LightingBake
{
// Stores the pointer without taking ownership, so the bake must outlive its use or be replaced
// first. Null uninstalls it, after which the bake methods just log a warning.
void Set(ILightingBake* bake) { g_bake = bake; }
ILightingBake* Get() { return g_bake; }
} // namespace LightingBake

namespace environment_detail
{
Uniforms GetUniforms()
{
    // The values are matched to the fields of Uniforms by position, so a change to the order of
    // those fields must be repeated here.
    if (const SceneEnvironmentSystem* system = SceneEnvironmentSystem::Get())
        return {system->u_envParams,       system->u_shFallbackC,       system->s_texGIIrradiance,
                system->s_texGIVisibility, system->s_reflectionProbe, system->u_fogParams};
    // Without the system the uniforms are fetched by name. Names, element counts and frequencies
    // must stay equal to those in SceneEnvironmentSystem::Init. Without a renderer the handles
    // keep their defaults.
    Uniforms uniforms;
    if (Render* render = Render::Get())
    {
        using gfx::UniformFreq;
        uniforms.envParams = render->GetOrCreateVectorUniform("u_envParams", 3, UniformFreq::View);
        // Seven vectors are exactly one PackedSH, three cA, three cB and cC, as
        // SHField::ApplyViewUniforms uploads it.
        uniforms.shFallbackC = render->GetOrCreateVectorUniform("u_shFallbackC", 7, UniformFreq::View);
        uniforms.texGIIrradiance = render->GetOrCreateTextureUniform("s_texGIIrradiance", 1, UniformFreq::Draw);
        uniforms.texGIVisibility = render->GetOrCreateTextureUniform("s_texGIVisibility", 1, UniformFreq::Draw);
        uniforms.reflectionProbe = render->GetOrCreateTextureUniform("s_reflectionProbe", 1, UniformFreq::Draw);
        uniforms.fogParams = render->GetOrCreateVectorUniform("u_fogParams", 2, UniformFreq::View);
    }
    return uniforms;
}

gfx::TextureHandle BlackTexture()
{
    const Render* render = Render::Get();
    // The conditional yields a temporary shared pointer, and binding it to a const reference keeps
    // it alive until the function returns.
    const std::shared_ptr<DefaultRenderAssets>& assets = render ? render->GetDefaultAssets() : nullptr;
    return assets && assets->blackTexture ? assets->blackTexture->handle : gfx::TextureHandle{};
}

gfx::TextureHandle DefaultCubemap()
{
    const Render* render = Render::Get();
    const std::shared_ptr<DefaultRenderAssets>& assets = render ? render->GetDefaultAssets() : nullptr;
    return assets && assets->defaultCubemap ? assets->defaultCubemap->handle : gfx::TextureHandle{};
}
} // namespace environment_detail

// -------------------------------------------------------------------------------------------------
// PackedSH and FogSettings

Color PackedSH::Sample(const qx::Vector3& n) const
{
    // The fourth component of 1 picks up the constant term stored in the w of each cA vector. For
    // n = (0, 0, 1) red becomes cAr.z + cAr.w + cBr.z; for n = (0, 0, 0) just cAr.w remains, which
    // GetAmbientLight uses.
    const qx::Vector4 linear(n.x, n.y, n.z, 1.0f);
    const qx::Vector4 quadratic(n.x * n.y, n.y * n.z, n.z * n.z, n.x * n.z);
    const float xxyy = n.x * n.x - n.y * n.y;
    const auto dot = [](const qx::Vector4& a, const qx::Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; };
    const float r = dot(cAr, linear) + dot(cBr, quadratic) + cC.x * xxyy;
    const float g = dot(cAg, linear) + dot(cBg, quadratic) + cC.y * xxyy;
    const float b = dot(cAb, linear) + dot(cBb, quadratic) + cC.z * xxyy;
    // The polynomial can dip below zero in some directions, and negative light is cut to 0. Alpha
    // is fixed at 1.
    return Color(std::max(0.0f, r), std::max(0.0f, g), std::max(0.0f, b), 1.0f);
}

Color FogSettings::GetColorInAmbient(const Color& ambient) const
{
    // The power sets how far the ambient light tints the fog: 0 keeps the fog's own colour, 1
    // multiplies it fully by the ambient. With colour 0.8, ambient 0.5 and power 0.5 the factor is
    // 0.75 and the result 0.6.
    const Color c = Color::Lerp(Color(1.0f, 1.0f, 1.0f, 1.0f), ambient, envFallbackPower);
    return Color(c.r * color.r, c.g * color.g, c.b * color.b, c.a * color.a);
}

// -------------------------------------------------------------------------------------------------
// SceneEnvironment

Color SceneEnvironment::GetAmbientLight() const
{
    // White is neutral in the fog mix, so without a probe field the fog keeps its own colour.
    if (!shField)
        return Color(1.0f, 1.0f, 1.0f, 1.0f);
    // A zero direction cancels the direction-dependent terms and leaves the constant term of the
    // fallback probe.
    const Color sh = shField->fallback.Sample(qx::Vector3(0.0f, 0.0f, 0.0f));
    const float k = shField->bakedIntensityMultiplier * shField->intensity;
    return Color(sh.r * k, sh.g * k, sh.b * k, 1.0f);
}

Color SceneEnvironment::GetSkyboxColor() const
{
    if (skyboxType != SkyboxType::FogColor)
        return skyboxColor;
    // The fog mix goes through ToGamma before it is returned, while the stored skybox colour above
    // is returned as it is.
    return Color::ToGamma(fog.GetColorInAmbient(GetAmbientLight()));
}

void SceneEnvironment::ApplyViewUniforms(gfx::ViewId viewId, const std::shared_ptr<SceneEnvironment>& env)
{
    QX_PROFILE_SCOPE("SceneEnvironment::ApplyViewUniforms");
    float emissive = 1.0f;
    if (env)
    {
        SHField::ApplyViewUniforms(viewId, env->shField.get());
        // The choice is kept on the environment for SceneEnvironmentSystem::ApplyTextures. It is
        // overwritten by the next call, so the bindings of a view must be collected before another
        // view's uniforms are set.
        env->currentReflectionProbe =
            ValidTexture(env->reflectionProbe) ? env->reflectionProbe->handle : environment_detail::DefaultCubemap();
        emissive = env->emissiveMultiplier;
    }
    else
        SHField::ApplyViewUniforms(viewId, nullptr);

    // With fog disabled the colour, density and falloff stay zero, but the vectors are uploaded
    // all the same, so a view does not keep the values of an earlier frame.
    qx::Vector4 fogParams[2] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    if (env && env->fog.isEnabled)
    {
        const FogSettings& fog = env->fog;
        // The same mix as FogSettings::GetColorInAmbient, written out because the fourth slot
        // carries the height falloff in place of an alpha.
        const Color c = Color::Lerp(Color(1.0f, 1.0f, 1.0f, 1.0f), env->GetAmbientLight(), fog.envFallbackPower);
        fogParams[0] = qx::Vector4(c.r * fog.color.r, c.g * fog.color.g, c.b * fog.color.b, fog.heightFalloff);
        fogParams[1] = qx::Vector4(fog.density, fog.heightFalloffOrigin, 0.0f, 0.0f);
    }
    // The emissive multiplier shares the second fog vector. It must be written after the fog
    // block, which sets that slot to 0, and outside it, so that it also arrives when fog is off.
    fogParams[1].z = emissive;
    gfx::setViewUniform(viewId, environment_detail::GetUniforms().fogParams, fogParams, 2);
}

void SceneEnvironment::Bake()
{
    const std::shared_ptr<SceneEnvironment> self = FindOwner<SceneEnvironment>(this);
    ILightingBake* bake = InstalledBake();
    if (!bake)
        return;
    // The last argument asks for a clean bake; false builds on what is there.
    bake->BakeEnvironment(self, CurrentScene(), false);
}

void SceneEnvironment::CleanBake()
{
    const std::shared_ptr<SceneEnvironment> self = FindOwner<SceneEnvironment>(this);
    ILightingBake* bake = InstalledBake();
    if (!bake)
        return;
    // The count is taken once, before the first run. A count of 3 gives one clean run and two
    // ordinary ones, and 0 or less runs nothing.
    const int count = shField ? shField->cleanBakesCount : 1;
    // Scene and owner are held as shared pointers across the loop, so all runs work on the same
    // scene and neither object can be freed between them.
    const std::shared_ptr<Scene> scene = CurrentScene();
    for (int i = 0; i < count; ++i)
        bake->BakeEnvironment(self, scene, i == 0);
}

// -------------------------------------------------------------------------------------------------
// SHField

void SHField::ApplyViewUniforms(gfx::ViewId viewId, SHField* field)
{
    const environment_detail::Uniforms uniforms = environment_detail::GetUniforms();
    // Defaults for a view without a field. The first vector holds the box minimum and the cell
    // size, the second the two index strides, the tile width and the texel width in UV units, and
    // the third the intensity, the fallback flag, the inverse cell size and the visibility flag.
    // Here the intensity is 1 and the fallback flag is set.
    qx::Vector4 envParams[3] = {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
    PackedSH fallback;
    fallback.cC = qx::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    if (field)
    {
        const bool useFallback = field->forceUseFallback || !field->irradianceTexture;
        const bool hasIrradiance = ValidTexture(field->irradianceTexture);
        const bool hasVisibility = ValidTexture(field->visibilityTexture);
        const gfx::TextureHandle black = environment_detail::BlackTexture();
        // Black stands in for a missing texture, so ApplyTextures has something to bind at both
        // stages.
        field->currentIrradianceTex = hasIrradiance ? field->irradianceTexture->handle : black;
        field->currentVisibilityTex = hasVisibility ? field->visibilityTexture->handle : black;
        fallback = field->fallback;
        // A cell size of 0 gives 0 here and not an infinite value in the uniform.
        const float inverseCell = field->cellSize != 0.0f ? 1.0f / field->cellSize : 0.0f;
        // The baked multiplier applies only to the grid: an intensity of 2 with a multiplier of
        // 0.5 gives 1 with the grid and 2 with the fallback.
        envParams[2] = qx::Vector4(field->intensity * (useFallback ? 1.0f : field->bakedIntensityMultiplier), useFallback ? 1.0f : 0.0f,
                                   inverseCell, hasVisibility ? 1.0f : 0.0f);
        const int width = hasIrradiance ? field->irradianceTexture->GetWidth() : 0;
        // The width is a divisor below, so a width of 0 leaves the defaults in the first two
        // vectors.
        if (hasIrradiance && width > 0)
        {
            const AABB& box = field->boundingBox;
            const float w = float(width);
            envParams[0] = qx::Vector4(box.min.x, box.min.y, box.min.z, field->cellSize);
            // The strides turn a cell into its linear index and must agree with HasSHAt. A grid of
            // (4, 3, 5) gives 15 and 5, so cell (2, 1, 3) has index 2 · 15 + 1 · 5 + 3 = 38. With
            // a texture 256 wide the tile width is 8 / 256 = 0.03125.
            envParams[1] = qx::Vector4(float(field->gridSize.y * field->gridSize.z), float(field->gridSize.z),
                                       float(pixelsPerIrradianceProbe) / w, 1.0f / w);
        }
    }
    // Seven vectors are read starting at cAr, so the vectors of PackedSH must lie next to each
    // other in memory with nothing between them.
    gfx::setViewUniform(viewId, uniforms.shFallbackC, &fallback.cAr, 7);
    gfx::setViewUniform(viewId, uniforms.envParams, envParams, 3);
}

void SHField::ApplyTextures(std::vector<Render::TextureBindingData>& bindings, const SHField* field)
{
    const environment_detail::Uniforms uniforms = environment_detail::GetUniforms();
    const gfx::TextureHandle black = environment_detail::BlackTexture();
    // The handles are those stored by the last ApplyViewUniforms on this field. The entries are
    // appended, and whatever the list already holds stays.
    bindings.push_back(Render::TextureBindingData{4, uniforms.texGIVisibility, field ? field->currentVisibilityTex : black});
    bindings.push_back(Render::TextureBindingData{5, uniforms.texGIIrradiance, field ? field->currentIrradianceTex : black});
}

bool SHField::HasSHAt(const qx::Vector3Int& cell) const
{
    // The upper limits are exclusive, so a grid size of 0 on any axis rejects all cells. Ruling
    // out negative cells keeps the division and remainder below from producing negative texels.
    if (cell.x < 0 || cell.y < 0 || cell.z < 0 || cell.x >= gridSize.x || cell.y >= gridSize.y || cell.z >= gridSize.z)
        return false;
    if (!irradianceTexture)
        return false;
    // Without CPU pixels the tile cannot be inspected, so a cell inside the grid counts as filled.
    if (!irradianceTexture->rawRGBA32F)
        return true;
    // A texture narrower than one tile holds no tile at all.
    const int tilesPerRow = irradianceTexture->GetWidth() / pixelsPerIrradianceProbe;
    if (tilesPerRow <= 0)
        return false;
    const int index = (cell.x * gridSize.y + cell.y) * gridSize.z + cell.z;
    // The first texel of the tile. With a texture 32 wide there are 4 tiles a row, so index 38
    // lies in column 2 of row 9, at texel (16, 72).
    const qx::Vector2Int texel(pixelsPerIrradianceProbe * (index % tilesPerRow), pixelsPerIrradianceProbe * (index / tilesPerRow));
    Color color;
    // A texel that cannot be sampled counts as no probe.
    return irradianceTexture->Sample(texel, color) && color.a > 0.5f;
}

void SHField::Bake()
{
    // The shared pointer keeps the field alive while the bake works on it, provided the database
    // knows the field.
    const std::shared_ptr<SHField> self = FindOwner<SHField>(this);
    ILightingBake* bake = InstalledBake();
    if (!bake)
        return;
    bake->BakeField(self, CurrentScene(), false);
}

void SHField::CleanBake()
{
    const std::shared_ptr<SHField> self = FindOwner<SHField>(this);
    ILightingBake* bake = InstalledBake();
    if (!bake)
        return;
    const std::shared_ptr<Scene> scene = CurrentScene();
    // The count is read before every run: a bake may change it.
    for (int i = 0; i < cleanBakesCount; ++i)
        bake->BakeField(self, scene, i == 0);
}

// -------------------------------------------------------------------------------------------------
// SceneEnvironmentSystem

SceneEnvironmentSystem::~SceneEnvironmentSystem()
{
    // Uninstalls just its own object, so an environment that someone else has installed since then
    // stays in place. The destructor repeats this for a system destroyed without Term.
    if (RenderInterfaces::GetEnvironment() == &s_environmentForRender)
        RenderInterfaces::SetEnvironment(nullptr);
    if (RenderSceneTextures::Get() == &s_sceneTexturesForRender)
        RenderSceneTextures::Set(nullptr);
}

bool SceneEnvironmentSystem::Init()
{
    // Without a renderer the handles stay at their defaults, yet the two objects below are
    // installed and Init succeeds.
    if (Render* render = Render::Get())
    {
        using gfx::UniformFreq;
        // The element counts must match the arrays passed to setViewUniform: 3 here, 7 for the
        // fallback probe and 2 for the fog.
        u_envParams = render->GetOrCreateVectorUniform("u_envParams", 3, UniformFreq::View);
        u_shFallbackC = render->GetOrCreateVectorUniform("u_shFallbackC", 7, UniformFreq::View);
        s_texGIIrradiance = render->GetOrCreateTextureUniform("s_texGIIrradiance", 1, UniformFreq::Draw);
        s_texGIVisibility = render->GetOrCreateTextureUniform("s_texGIVisibility", 1, UniformFreq::Draw);
        s_reflectionProbe = render->GetOrCreateTextureUniform("s_reflectionProbe", 1, UniformFreq::Draw);
        u_fogParams = render->GetOrCreateVectorUniform("u_fogParams", 2, UniformFreq::View);
    }
    RenderInterfaces::SetEnvironment(&s_environmentForRender);
    RenderSceneTextures::Set(&s_sceneTexturesForRender);
    return true;
}

void SceneEnvironmentSystem::Term()
{
    if (RenderInterfaces::GetEnvironment() == &s_environmentForRender)
        RenderInterfaces::SetEnvironment(nullptr);
    if (RenderSceneTextures::Get() == &s_sceneTexturesForRender)
        RenderSceneTextures::Set(nullptr);
    // Just the stored handles are cleared; nothing is destroyed here, as the uniforms were
    // obtained from Render by name.
    u_envParams = u_shFallbackC = s_texGIIrradiance = s_texGIVisibility = s_reflectionProbe = u_fogParams = gfx::UniformHandle{};
}

void SceneEnvironmentSystem::ApplyTextures(std::vector<Render::TextureBindingData>& bindings,
                                           const std::shared_ptr<SceneEnvironment>& envOrNull)
{
    const environment_detail::Uniforms uniforms = environment_detail::GetUniforms();
    // The reflection probe goes to stage 11, next to the field's stages 4 and 5. Without an
    // environment the default cubemap is looked up directly, because there is no stored choice.
    bindings.push_back(Render::TextureBindingData{
        11, uniforms.reflectionProbe, envOrNull ? envOrNull->currentReflectionProbe : environment_detail::DefaultCubemap()});
    SHField::ApplyTextures(bindings, envOrNull ? envOrNull->shField.get() : nullptr);
}

// -------------------------------------------------------------------------------------------------
// Registration, in order: the probe, fog, sky kind, environment, probe field, then the system.

REFLECT_BEGIN(PackedSH)
REFLECT_FIELD(cAr);
REFLECT_FIELD(cAg);
REFLECT_FIELD(cAb);
REFLECT_FIELD(cBr);
REFLECT_FIELD(cBg);
REFLECT_FIELD(cBb);
REFLECT_FIELD(cC);
REFLECT_END()

REFLECT_BEGIN(FogSettings)
REFLECT_FIELD(isEnabled);
REFLECT_FIELD(envFallbackPower);
REFLECT_FIELD(color);
REFLECT_FIELD(density);
REFLECT_FIELD(heightFalloff);
REFLECT_FIELD(heightFalloffOrigin);
REFLECT_END()

REGISTER_REFLECTED_TYPE(SkyboxType)

REFLECT_BEGIN(SceneEnvironment)
REFLECT_FIELD(shField);
REFLECT_FIELD(skyboxColor);
REFLECT_FIELD(groundColor);
REFLECT_FIELD(skyboxCubemap);
REFLECT_FIELD(reflectionProbe);
REFLECT_FIELD(skyboxType);
REFLECT_FIELD(exposure);
REFLECT_FIELD(acesMixFactor);
REFLECT_FIELD(fog);
// The current reflection probe handle is not registered, since ApplyViewUniforms chooses it anew
// for each view.
REFLECT_FIELD(emissiveMultiplier);
// The attribute shows the method as a button in the editor; it takes no arguments, which is why
// Bake finds its scene and owner by itself.
REFLECT_METHOD(Bake).AddAttribute<EditorButtonAttribute>("Bake");
REFLECT_METHOD(CleanBake).AddAttribute<EditorButtonAttribute>("CleanBake");
REFLECT_END()

REFLECT_BEGIN(SHField)
REFLECT_FIELD(lockPlacement);
REFLECT_FIELD(cellSize);
REFLECT_FIELD(intensity);
REFLECT_FIELD(probesOriginShift);
REFLECT_FIELD(forceUseFallback);
REFLECT_FIELD(irradianceTexture);
REFLECT_FIELD(visibilityTexture);
REFLECT_FIELD(fallback);
REFLECT_FIELD(boundingBox);
REFLECT_FIELD(gridSize);
REFLECT_FIELD(bakedIntensityMultiplier);
REFLECT_FIELD(dbgSphere);
REFLECT_FIELD(searchForFallbackProbePosition);
REFLECT_FIELD(cleanBakesCount);
REFLECT_FIELD(useSubdiv);
// The two current texture handles are left out of this list on purpose of their use: they are
// rewritten whenever the view uniforms are set.
REFLECT_FIELD(conservativeRaster);
REFLECT_METHOD(Bake).AddAttribute<EditorButtonAttribute>("Bake");
REFLECT_METHOD(CleanBake).AddAttribute<EditorButtonAttribute>("CleanBake");
REFLECT_END()

static SystemRegistrator<SceneEnvironmentSystem> s_sceneEnvironmentSystemRegistrator("SceneEnvironmentSystem");

REFLECT_BEGIN(SceneEnvironmentSystem)
REFLECT_END()
