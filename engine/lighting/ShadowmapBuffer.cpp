// The shadow-map atlas: its texture, regions and per-frame uniform arrays, and the system that
// creates the atlas uniforms and makes the shadow objects of render data.

#include "lighting/ShadowmapBuffer.h"

#include "core/TinyProfiler.h"
#include "lighting/ShadowRenderer.h"
#include "math/Matrix3.h"
#include "math/Quaternion.h"
#include "render/Texture.h"

#include <algorithm>

namespace
{
/// The atlas uniforms: the system's handles, or the renderer's caches while no system runs.
struct AtlasUniforms
{
    // Member order matters: the system branch of GetAtlasUniforms fills this struct by position,
    // so reordering the handles would silently swap uniforms.
    gfx::UniformHandle offsetSizes, params, matrices, modelMatrices, sampler;
};

// Looked up again on each call, so callers hold no handles across a system shutdown. With neither
// a system nor a renderer, the handles come back default-constructed.
AtlasUniforms GetAtlasUniforms()
{
    if (const ShadowmapBufferSystem* system = ShadowmapBufferSystem::Get())
        return {system->u_shadowmapOffsetSizes, system->u_shadowmapParams, system->u_shadowmapMatrices,
                system->u_shadowmapModelMatrices, system->s_shadowMap};
    AtlasUniforms uniforms;
    if (Render* render = Render::Get())
    {
        using gfx::UniformFreq;
        // Names, element counts and frequencies mirror ShadowmapBufferSystem::Init; change both
        // together, or the two paths describe different uniforms.
        const int n = ShadowmapBuffer::kMaxRegionsInShaders;
        uniforms.offsetSizes = render->GetOrCreateVectorUniform("u_shadowmapOffsetSizes", n, UniformFreq::View);
        uniforms.params = render->GetOrCreateVectorUniform("u_shadowmapParams", n, UniformFreq::View);
        uniforms.matrices = render->GetOrCreateMatrix4Uniform("u_shadowmapMatrices", n, UniformFreq::View);
        uniforms.modelMatrices = render->GetOrCreateMatrix4Uniform("u_shadowmapModelMatrices", n, UniformFreq::View);
        uniforms.sampler = render->GetOrCreateTextureUniform("s_shadowMap", 1, UniformFreq::Draw);
    }
    return uniforms;
}

/// The rotation of m alone: scale divided out, re-normalised through a quaternion, no translation.
qx::Matrix4 RotationOnly(const qx::Matrix4& m)
{
    qx::Matrix3 rotation = qx::Matrix4::ToRotationMatrix(m);
    const qx::Vector3 scale = m.ScaleVector3D();
    for (int c = 0; c < 3; ++c)
    {
        const float s = (&scale.x)[c];
        // A zero scale would divide by zero, so that entry is left as it is.
        if (s > 0.0f)
            rotation.data_[c] = rotation.data_[c] / s;
    }
    qx::Quaternion q = qx::Quaternion::FromMatrix(rotation);
    q.Normalize();
    return qx::Matrix4::Transform(qx::Vector3(0.0f, 0.0f, 0.0f), q.ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f));
}

/// Makes the render data's atlas and shadow renderers.
class ShadowObjectsMaker final : public IRenderShadows
{
public:
    // Term is not called here: whoever receives the atlas must call it to release the GPU objects.
    std::shared_ptr<IShadowmapBuffer> CreateShadowmap(int size) override
    {
        auto atlas = std::make_shared<ShadowmapBuffer>();
        atlas->Init(size);
        return atlas;
    }
    std::shared_ptr<IShadowRenderer> CreateShadowRenderer(Render::RenderData* renderData) override
    {
        auto renderer = std::make_shared<ShadowRenderer>();
        renderer->Init(renderData);
        return renderer;
    }
};
} // namespace

bool ShadowmapBuffer::Init(int size)
{
    // The atlas is square, and size must fit in 16 bits because the texture dimensions are cast to
    // uint16_t below.
    rectPacker = TextureRectPacker(size);
    bufferSize = {size, size};
    const gfx::Caps* caps = gfx::getCaps();
    const bool hasD32 = caps && (caps->formats[gfx::TextureFormat::D32] & gfx::GFX_CAPS_FORMAT_TEXTURE_2D) != 0;
    // D32F is the fallback when the caps are missing or do not report D32 as usable for 2D
    // textures.
    const gfx::TextureFormat::Enum format = hasD32 ? gfx::TextureFormat::D32 : gfx::TextureFormat::D32F;
    // The compare flag makes lookups return a depth test, passing where the reference depth is
    // less than or equal to the stored one, instead of the raw depth.
    texture = gfx::createTexture2D(uint16_t(size), uint16_t(size), false, 1, format,
                                   gfx::GFX_TEXTURE_RT | gfx::GFX_SAMPLER_COMPARE_LEQUAL);
    // The final true hands the texture over to the frame buffer, which is why Term destroys the
    // frame buffer alone.
    shadowmap = gfx::createFrameBuffer(1, &texture, true);
    if (Render* render = Render::Get())
    {
        // Binds the new frame buffer to a view of its own and touches it, so the view is processed
        // even though nothing is drawn into it.
        const gfx::ViewId view = render->GetNextFreeViewId("initShadowmap");
        gfx::setViewFrameBuffer(view, shadowmap);
        gfx::touch(view);
    }
    gfx::setName(shadowmap, "shadowmap");
    texture_detail::DbgRegisterTexture(texture, "shadowmap");
    return true;
}

// Resetting both handles makes a second call do nothing. The texture is unregistered first, while
// its handle is still valid.
void ShadowmapBuffer::Term()
{
    if (gfx::isValid(texture))
        texture_detail::DbgUnregisterTexture(texture);
    if (gfx::isValid(shadowmap))
        gfx::destroy(shadowmap);
    shadowmap = {};
    texture = {};
}

// The texture and frame buffer stay alive. Ids handed out earlier no longer belong to anyone, so
// IsLightRegistred answers false for them until they are requested again. The flattened arrays
// keep their old contents until the next PrepareUniforms.
void ShadowmapBuffer::ClearRendererData()
{
    rectPacker = TextureRectPacker(bufferSize.x);
    shadowMatrices.clear();
    params.clear();
    modelMatrices.clear();
    isEnabled.clear();
    lightsForRegion.clear();
}

int ShadowmapBuffer::RequestRegion(qx::Vector2Int size, Light* light)
{
    const int id = rectPacker.AddRect(size);
    // The owner is recorded only on success, so -1 never becomes a key. The pointer is non-owning
    // and is only compared, not dereferenced, in this class.
    if (id >= 0)
        lightsForRegion[id] = light;
    return id;
}

void ShadowmapBuffer::FreeRegion(int id)
{
    rectPacker.RemoveRect(id);
    // Dropping the flag and the matrix means that an id handed out again starts disabled, with a
    // zero matrix, until its new owner sets both.
    shadowMatrices.erase(id);
    isEnabled.erase(id);
    lightsForRegion.erase(id);
}

bool ShadowmapBuffer::IsLightRegistred(int id, const Light* light) const
{
    const auto found = lightsForRegion.find(id);
    return found != lightsForRegion.end() && found->second == light;
}

void ShadowmapBuffer::SetEnabled(int id, bool enabled) { isEnabled[id] = enabled; }

void ShadowmapBuffer::SetMatrices(int id, const qx::Matrix4& shadowMatrix, const qx::Matrix4& modelMatrix)
{
    shadowMatrices[id] = shadowMatrix;
    modelMatrices[id] = modelMatrix;
}

qx::Vector4Int ShadowmapBuffer::GetOffsetSize(int id) const { return rectPacker.GetRectOffsetSize(id); }

// Shader slot i is the position in the packer's used list, not the region id, so a region's slot
// can change when others are freed. Run it after the regions' records are set and before
// ApplyViewUniforms, which only reads the arrays built here.
void ShadowmapBuffer::PrepareUniforms()
{
    QX_PROFILE_FUNCTION();
    const size_t n = rectPacker.usedRects.size();
    // Padded to at least 8 entries so unused slots are overwritten with zero sizes: with 3
    // regions, slots 3 to 7 are zero, while the other arrays hold just 3 elements.
    _uvOffsetSizes.assign(std::max<size_t>(n, kMaxRegionsInShaders), qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    _matrices.resize(n);
    _modelMatrices.resize(n);
    _params.resize(n);
    const gfx::Caps* caps = gfx::getCaps();
    const bool bottomLeft = caps && caps->originBottomLeft;
    for (size_t i = 0; i < n; ++i)
    {
        const int id = rectPacker.usedRects[i].index;
        qx::Vector4 uv = rectPacker.GetRectUVOffsetSize(id);
        // Flips the rectangle for a bottom-left texture origin: y 0 with height 0.25 becomes 1 - 0
        // - 0.25 = 0.75. This has to precede the zeroing below, since it needs the real height.
        if (bottomLeft)
            uv.y = 1.0f - uv.y - uv.w;
        const auto enabled = isEnabled.find(id);
        // A region whose flag was never set counts as disabled; a zero width and height is how the
        // shaders are told.
        if (enabled == isEnabled.end() || !enabled->second)
            uv.z = uv.w = 0.0f;
        _uvOffsetSizes[i] = uv;

        const auto matrix = shadowMatrices.find(id);
        _matrices[i] = matrix != shadowMatrices.end() ? matrix->second : qx::Matrix4::Zero();
        const auto model = modelMatrices.find(id);
        // Only the rotation is published; the scale and translation of the stored matrix are
        // dropped.
        _modelMatrices[i] = model != modelMatrices.end() ? RotationOnly(model->second) : qx::Matrix4::Identity();
        const auto param = params.find(id);
        if (param != params.end())
            _params[i] = param->second;
    }
}

void ShadowmapBuffer::ApplyViewUniforms(gfx::ViewId view) const
{
    const AtlasUniforms uniforms = GetAtlasUniforms();
    // Clamps to the declared uniform size: with 10 regions, the first 8 are sent and slots 8 and 9
    // are not.
    const auto count = [](size_t size) { return uint16_t(std::min<size_t>(size, kMaxRegionsInShaders)); };
    gfx::setViewUniform(view, uniforms.offsetSizes, _uvOffsetSizes.data(), count(_uvOffsetSizes.size()));
    gfx::setViewUniform(view, uniforms.params, _params.data(), count(_params.size()));
    gfx::setViewUniform(view, uniforms.matrices, _matrices.data(), count(_matrices.size()));
    gfx::setViewUniform(view, uniforms.modelMatrices, _modelMatrices.data(), count(_modelMatrices.size()));
}

void ShadowmapBuffer::ApplyTextures(std::vector<Render::TextureBindingData>& out) const
{
    out.push_back(Render::TextureBindingData{8, GetAtlasUniforms().sampler, texture});
}

// -------------------------------------------------------------------------------------------------
// ShadowmapBufferSystem

namespace
{
// One shared, stateless instance, whose address tells the system whether the installed maker is
// its own.
ShadowObjectsMaker s_shadowObjectsMaker;
}

ShadowmapBufferSystem::~ShadowmapBufferSystem()
{
    // Covers destruction without a prior Term. A maker installed by someone else is left in place.
    if (RenderShadows::Get() == &s_shadowObjectsMaker)
        RenderShadows::Set(nullptr);
}

bool ShadowmapBufferSystem::Init()
{
    // Without a renderer, Init still succeeds, but creates no uniforms and installs no maker.
    if (Render* render = Render::Get())
    {
        using gfx::UniformFreq;
        const int n = ShadowmapBuffer::kMaxRegionsInShaders;
        u_shadowmapOffsetSizes = render->GetOrCreateVectorUniform("u_shadowmapOffsetSizes", n, UniformFreq::View);
        u_shadowmapParams = render->GetOrCreateVectorUniform("u_shadowmapParams", n, UniformFreq::View);
        u_shadowmapMatrices = render->GetOrCreateMatrix4Uniform("u_shadowmapMatrices", n, UniformFreq::View);
        u_shadowmapModelMatrices = render->GetOrCreateMatrix4Uniform("u_shadowmapModelMatrices", n, UniformFreq::View);
        s_shadowMap = render->GetOrCreateTextureUniform("s_shadowMap", 1, UniformFreq::Draw);

        RenderShadows::Set(&s_shadowObjectsMaker);
        // The renderer made its main render data before this system started: give it its
        // shadow objects now (later render data get theirs from the maker).
        Render::RenderData& main = render->GetMainRenderData();
        if (main.IsValid() && !main.shadowmap)
        {
            const gfx::Caps* caps = gfx::getCaps();
            const int maxSize = caps ? int(caps->limits.maxTextureSize) : 8192;
            // The side is capped by the device limit: a limit of 16384 gives 8192, a limit of 4096
            // gives 4096.
            main.shadowmap = s_shadowObjectsMaker.CreateShadowmap(std::min(maxSize, 8192));
            main.shadowRenderer = s_shadowObjectsMaker.CreateShadowRenderer(&main);
            main.shadowRendererStatic = s_shadowObjectsMaker.CreateShadowRenderer(&main);
        }
    }
    return true;
}

void ShadowmapBufferSystem::Term()
{
    if (RenderShadows::Get() == &s_shadowObjectsMaker)
        RenderShadows::Set(nullptr);
    // The handles are only forgotten here, not destroyed, as they were obtained through the
    // renderer's get-or-create calls. Shadow objects already given to render data stay with them.
    u_shadowmapOffsetSizes = {};
    u_shadowmapParams = {};
    u_shadowmapMatrices = {};
    u_shadowmapModelMatrices = {};
    s_shadowMap = {};
}

REFLECT_BEGIN(ShadowmapBufferSystem)
REFLECT_END()
