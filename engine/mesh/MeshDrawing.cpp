// The renderer's mesh drawing: culling a scene's mesh renderers for one view with their levels
// of detail and LOD cross-fades, sorting them into instanced batches of equal mesh, material,
// static flag and LOD, and drawing each batch with its material's baked parameters. Declared
// with the renderer (render/Render.h) and defined here beside the meshes, materials and
// renderers it reads.

#include "render/Render.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "math/OBB.h"
#include "mesh/InstancedMeshRenderer.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/BakedShaderParameters.h"
#include "render/Dbg.h"
#include "render/DefaultRenderAssets.h"
#include "render/ICamera.h"
#include "render/RenderSettings.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/DbgVars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Both pointers are null until a Set call fills them, and each use here checks for that. Nothing
// here deletes what they point to, so whoever sets an object must keep it alive until another
// value, or null, replaces it.
IRenderSceneTextures* g_sceneTextures = nullptr;
IRenderInstancedMeshes* g_instancedMeshes = nullptr;

// The same stride serves the availability query and the allocation, and it must equal the struct's
// size because the records are written as data + k.
constexpr uint16_t kInstanceStride = uint16_t(sizeof(Render::MeshInstanceData));

// A renderer without an owning game object counts as dynamic, so passes that draw only static
// meshes leave it out.
bool IsStatic(const MeshRenderer& renderer)
{
    const std::shared_ptr<GameObject> owner = renderer.gameObject();
    return owner && owner->IsStatic();
}

/// The renderer has a bone palette to draw with: it is always drawn on its own.
bool IsSkinned(const MeshRenderer& renderer)
{
    // Both conditions are needed: with bonesValid false the renderer is batched like any other and
    // gets a skinned flag of 0, even if old matrices are still stored.
    return renderer.bonesValid && !renderer.bonesFinalMatrices.empty();
}

// A whole value such as 1.0 means one level and a single draw. A fraction such as 1.25 means a
// fade between levels 1 and 2.
bool IsWhole(float lod)
{
    return lod == std::floor(lod);
}

/// A strict order of two entries; neighbours share a batch exactly when neither goes first.
bool CompareRendererForInstancing(const Render::MeshRendererToDraw& a, bool aStatic, const Render::MeshRendererToDraw& b, bool bStatic)
{
    // Addresses are compared in full here, unlike in SortKey, so two different meshes or materials
    // can never end up in one instanced draw.
    const Mesh* meshA = a.meshRenderer->mesh.get();
    const Mesh* meshB = b.meshRenderer->mesh.get();
    if (meshA != meshB)
        return meshA < meshB;
    const Material* materialA = a.meshRenderer->material.get();
    const Material* materialB = b.meshRenderer->material.get();
    if (materialA != materialB)
        return materialA < materialB;
    // The level only decides between entries of equal static flag. With differing flags the
    // dynamic entry goes first whatever its level: dynamic at level 2 precedes static at level 0.
    if (aStatic == bStatic)
        return a.lod < b.lod;
    return !aStatic && bStatic;
}

// Packs the batch criteria into one integer: mesh in bits 0 to 23, level in 24 to 31, material in
// 32 to 55, static flag in bit 56. Ascending order thus puts dynamic entries first, then groups by
// material, level and mesh.
uint64_t SortKey(const Render::MeshRendererToDraw& entry)
{
    const MeshRenderer& renderer = *entry.meshRenderer;
    // Only the low 24 address bits fit, so objects a multiple of 16 MiB apart share a value. Their
    // entries may then interleave, which costs extra batches but not correctness, since
    // DrawAllMeshes compares neighbours by their full pointers.
    const uint64_t material = uint64_t(reinterpret_cast<uintptr_t>(renderer.material.get())) & 0xFFFFFFu;
    const uint64_t mesh = uint64_t(reinterpret_cast<uintptr_t>(renderer.mesh.get())) & 0xFFFFFFu;
    // Levels are kept in tenths: 1.0 gives 10 and 1.25 gives 12. The 8-bit mask keeps them in
    // order up to 25.5.
    const uint64_t lod = uint64_t(uint32_t(int(entry.lod * 10.0f))) & 0xFFu;
    return (uint64_t(IsStatic(renderer) ? 1 : 0) << 56) | (material << 32) | (lod << 24) | mesh;
}

// The reference points into the object held by the shared pointer or to the static defaults, so
// use it at once rather than storing it across a change of settings.
const RenderSettings& SettingsOf(const std::shared_ptr<RenderSettings>& settings)
{
    static const RenderSettings kDefaults; // never changed: the settings of a renderer without any
    return settings ? *settings : kDefaults;
}
} // namespace

namespace RenderSceneTextures
{
// Passing null switches the environment and decal textures off for later colour passes.
void Set(IRenderSceneTextures* textures) { g_sceneTextures = textures; }
IRenderSceneTextures* Get() { return g_sceneTextures; }
} // namespace RenderSceneTextures

namespace RenderInstancedMeshes
{
// Passing null makes DrawAllMeshes skip instanced renderers and CalcRenderAABB ignore their
// bounds.
void Set(IRenderInstancedMeshes* instanced) { g_instancedMeshes = instanced; }
IRenderInstancedMeshes* Get() { return g_instancedMeshes; }
} // namespace RenderInstancedMeshes

// Sets the uniforms and textures of the next draw from the material's baked set, baking that set
// on first use. Ordinary and LOD-transition draws have separate sets, each with its own isBaked
// flag, so baking one leaves the other unbaked.
void Render::ApplyMaterialProperties(const Material* material, bool isDepthOnly, bool isLodTransition)
{
    if (!material || !material->shader)
        return;
    // Uniform values outlive their draw: every material draw starts from the mesh renderers'
    // instance record, which an instanced renderer's draw then overrides (the mesh shaders'
    // include/instancing.sh), so an instance colour is never read as the skinned flag.
    if (Render* render = Get())
    {
        const float meshRendererRecord[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        gfx::setUniform(render->GetOrCreateVectorUniform(InstancedMeshRenderer::kRecordUniformName), meshRendererRecord);
    }
    BakedShaderParameters& set = isLodTransition ? material->backedParamsLodTransition : material->backedParams;
    // Baking happens even through a const Material. While isBaked stays true this call does not
    // bake again, so changed params need the flag cleared first.
    if (!set.isBaked)
        set.BakeFrom(material->params, material->shader.get(), isLodTransition);
    set.ApplyToBgfx(isDepthOnly);
}

// Collects the renderers to draw and also updates them: currentLod, currentLodFloat and
// lastRenderFrame change here. The result is sorted so that DrawAllMeshes, which only compares
// neighbours, finds long batches. Old contents of outRenderers are dropped even when there is no
// scene.
void Render::CollectMeshesForDrawAll(std::vector<MeshRendererToDraw>& outRenderers, const ICamera& camera, const ICamera& cameraForCulling,
                                     const std::shared_ptr<Scene>& scene, bool isShadowRenderer, float lodMovement, bool lodSmoothing)
{
    QX_PROFILE_FUNCTION();
    (void)camera;
    outRenderers.clear();
    if (!scene)
        return;
    outRenderers.reserve(scene->enabledMeshRenderersTree.elements.size());
    const Octree<MeshRenderer*, Sphere>& tree = isShadowRenderer ? scene->enabledShadowCastersTree : scene->enabledMeshRenderersTree;
    const uint64_t currentRenderFrame = Time::renderFramesCount();
    const uint64_t prevRenderFrame = currentRenderFrame - 1;

    const auto visit = [&](MeshRenderer* renderer) {
        int lodInt = 0;
        // A rejected renderer keeps its old level and its frame stamp is not renewed here. When it
        // becomes visible again after a gap, its level therefore jumps to the target instead of
        // fading from an outdated value.
        if (!renderer || !cameraForCulling.IsVisibleNoFrustumCheck(*renderer, lodInt))
            return;
        renderer->currentLod = lodInt;
        // With lodMovement at 0 the float level stays as it is, so a pass can reuse the fade that
        // another pass advanced.
        if (lodMovement > 0.0f)
        {
            // (Before the first frame there is no previous one: a new renderer's stamp is the
            // largest value, which is what prevRenderFrame would wrap to.)
            if (currentRenderFrame > 0 && renderer->lastRenderFrame == prevRenderFrame)
            {
                const float target = float(renderer->currentLod);
                const float delta = target - renderer->currentLodFloat;
                const float distance = std::fabs(delta);
                // Moves at most lodMovement towards the target and never past it. With a target of
                // 2 and a movement of 0.5, a level of 1 becomes 1.5, then exactly 2, which turns
                // the entry back into a whole level that can be batched.
                if (distance > 0.0f)
                    renderer->currentLodFloat += delta * std::min(1.0f, lodMovement / distance);
            }
            else
                renderer->currentLodFloat = float(renderer->currentLod);
        }
        // Shadow passes do not stamp, so they cannot keep a fade going by themselves. After the
        // stamp, another call in the same frame with a positive lodMovement no longer matches
        // prevRenderFrame and snaps the level to its target, so advance the fade in one call per
        // frame.
        if (!isShadowRenderer)
            renderer->lastRenderFrame = currentRenderFrame;
        const float lod = lodSmoothing ? renderer->currentLodFloat : float(renderer->currentLod);
        // A whole level the mesh does not have means nothing to draw. A fractional level is kept,
        // because one of its two neighbours may still exist; DrawAllMeshes checks each of them.
        if (IsWhole(lod) && !renderer->mesh->HasLod(int(lod)))
            return;
        outRenderers.push_back(MeshRendererToDraw{renderer, lod});
    };

    if (SettingsOf(renderSettings).frustumCulling)
    {
        QX_PROFILE_SCOPE("FrustumCulling");
        tree.IterateIntersection(cameraForCulling.GetFrustum(), [&](MeshRenderer* const& renderer) { visit(renderer); });
    }
    else
    {
        // Without frustum culling every element of the tree is visited, but the visibility and
        // level test inside visit still applies.
        for (const auto& node : tree.elements.dense)
            visit(node.obj.object);
    }

    if (outRenderers.empty())
        return;
    QX_PROFILE_SCOPE("RadixSort");
    const size_t count = outRenderers.size();
    // The sort moves keys and entries together and needs scratch arrays of the same length. They
    // are members so that their memory is reused from call to call.
    m_meshSortKeys.resize(count);
    m_meshSortTempKeys.resize(count);
    m_meshSortTempRenderers.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_meshSortKeys[i] = SortKey(outRenderers[i]);
    gfx::radixSort(m_meshSortKeys.data(), m_meshSortTempKeys.data(), outRenderers.data(), m_meshSortTempRenderers.data(), uint32_t(count));
}

// Walks the sorted list once, turning each run of matching neighbours into one instanced draw. An
// unsorted list still draws correctly, only in more batches. Instanced mesh renderers follow after
// the list.
void Render::DrawAllMeshes(int viewId, const ICamera& camera, const std::vector<MeshRendererToDraw>& renderers,
                           const std::shared_ptr<Scene>& scene, bool drawZ, GetReplacementShaderFunc getShaderFunc, bool isShadowRenderer,
                           bool drawStatic, bool drawDynamic, bool writeRGB, bool conservativeRaster, bool disableBackfaceCulling)
{
    QX_PROFILE_FUNCTION();
    RenderData& renderData = m_currentlyRenderingRenderData ? *m_currentlyRenderingRenderData : m_renderData;

    {
        QX_PROFILE_SCOPE("prepare global texture params");
        // The list is rebuilt for each call and bound again by DrawMesh for each draw, because
        // submitting discards all bindings. Passes without colour leave it empty.
        std::vector<TextureBindingData>& textures = renderData.commonTextureHandles;
        textures.clear();
        if (writeRGB)
        {
            const gfx::TextureHandle white = defaultAssets && defaultAssets->whiteTexture ? defaultAssets->whiteTexture->handle
                                                                                          : gfx::TextureHandle{};
            const GBuffer& g = renderData.gBuffer;
            textures.push_back(TextureBindingData{6, s_texClusterAndItemsList, renderData.clustersAndItemsListTex});
            textures.push_back(TextureBindingData{7, s_texLightsList, renderData.lightsListTex});
            if (renderData.shadowmap)
                renderData.shadowmap->ApplyTextures(textures);
            // White stands in when the depth copy or this frame's ambient occlusion is not
            // available, so the slot does not refer to a texture with stale contents.
            textures.push_back(TextureBindingData{9, s_texSceneDepth, renderData.hasReadableZBuffer ? g.depthTextureCopy : white});
            textures.push_back(TextureBindingData{10, s_texSceneAO, renderData.aoRenderedThisFrame ? g.ambientOcclusionTexture : white});
            if (g_sceneTextures)
            {
                g_sceneTextures->ApplyEnvironmentTextures(textures, renderData.currentScene);
                if (renderData.currentScene)
                {
                    gfx::TextureHandle albedo, pbr;
                    g_sceneTextures->GetDecalTextures(*renderData.currentScene, albedo, pbr);
                    textures.push_back(TextureBindingData{12, s_texDecalsAlbedo, albedo});
                    textures.push_back(TextureBindingData{13, s_texDecalsPbr, pbr});
                }
            }
        }
    }

    // A caller that entered without a current scene gets null back at the end, so the pointer does
    // not outlast this call.
    const bool hadScene = renderData.currentScene != nullptr;
    renderData.currentScene = scene.get();

    {
        QX_PROFILE_SCOPE("DrawRenderers");
        // Indexed by the static flag: 0 is dynamic, 1 is static.
        const bool draw[2] = {drawDynamic, drawStatic};
        const bool disableCulling = disableBackfaceCulling || isShadowRenderer;
        const float interpolation = float(Time::getRenderInterpolationFactor());
        const size_t count = renderers.size();
        size_t firstInstanceToDraw = 0;
        bool currentStatic = count ? IsStatic(*renderers[0].meshRenderer) : false;
        for (size_t i = 0; i < count; ++i)
        {
            const MeshRendererToDraw& entry = renderers[i];
            // Saved before currentStatic moves on to the next entry, since the comparison needs
            // both flags. Carrying the flag over means IsStatic is asked once per entry.
            const bool isStatic = currentStatic;
            // Fading and skinned entries always close their own batch, as each needs its own fade
            // share or bone palette. For one mesh and material at levels 1, 1, 1.25, 1.25, 2, the
            // batches are the first two entries together and then three single ones.
            bool closes = !IsWhole(entry.lod) || i + 1 == count || IsSkinned(*entry.meshRenderer);
            if (i + 1 < count)
            {
                const MeshRendererToDraw& next = renderers[i + 1];
                currentStatic = IsStatic(*next.meshRenderer);
                // Testing the order both ways detects any difference, whichever entry would sort
                // first. A skinned neighbour must also close the batch, or it would be drawn with
                // the entries before it.
                closes = closes || IsSkinned(*next.meshRenderer) || CompareRendererForInstancing(entry, isStatic, next, currentStatic) ||
                         CompareRendererForInstancing(next, currentStatic, entry, isStatic);
            }
            if (!closes)
                continue;

            const size_t first = firstInstanceToDraw;
            const uint32_t instances = uint32_t(i + 1 - first);
            // Advanced before any of the skips below, so a batch that is not drawn is dropped
            // whole and its entries do not leak into the next one.
            firstInstanceToDraw = i + 1;
            MeshRenderer& last = *entry.meshRenderer;
            if (!draw[isStatic ? 1 : 0] || !last.material || !last.material->shader)
                continue;

            QX_PROFILE_SCOPE("Inner loop");
            m_meshBones.clear();
            const bool skinned = IsSkinned(last);
            if (skinned)
                last.GetInterpolatedFinalMatrices(m_meshBones, interpolation);

            // When the instance buffer is too full the whole batch is left out and logged; later,
            // smaller batches may still fit.
            if (gfx::getAvailInstanceDataBuffer(instances, kInstanceStride) < instances)
            {
                LOG_ERROR("not enough instance data buffer");
                continue;
            }
            gfx::InstanceDataBuffer buffer;
            if (!gfx::allocInstanceDataBuffer(&buffer, instances, kInstanceStride))
            {
                LOG_ERROR("not enough instance data buffer");
                continue;
            }
            MeshInstanceData* data = reinterpret_cast<MeshInstanceData*>(buffer.data);
            for (uint32_t k = 0; k < instances; ++k)
            {
                const MeshRenderer& renderer = *renderers[first + k].meshRenderer;
                const qx::Matrix4 world =
                    renderer.m_transform ? renderer.m_transform->GetInterpolatedRenderMatrix(interpolation) : qx::Matrix4::Identity();
                MeshInstanceData instance;
                instance.transform = qx::Matrix4::ToAffineTransform(world);
                float maskBits;
                // The mask travels as raw bits in a float. A numeric conversion would round
                // integers above 2^24 and lose mask bits.
                std::memcpy(&maskBits, &renderer.mask, sizeof(maskBits));
                // x holds the mask bits, y the skinned flag and w the fade share, where 1 means
                // fully drawn. The fade below overwrites only w.
                instance.perObjectData = qx::Vector4(maskBits, skinned ? 1.0f : 0.0f, 0.0f, 1.0f);
                std::memcpy(data + k, &instance, sizeof(instance));
            }

            const Mesh* mesh = last.mesh.get();
            const Material* material = last.material.get();
            if (IsWhole(entry.lod))
            {
                DrawMesh(mesh, material, buffer, m_meshBones, renderData, getShaderFunc, drawZ, viewId, writeRGB, conservativeRaster,
                         disableCulling, int(entry.lod), false);
                continue;
            }

            // Between two levels: the finer one carries the positive share, the coarser one its
            // negative; a renderer fading towards the level too small to draw keeps only the finer.
            const float x = entry.lod;
            // A level of 1.25 gives coarser 2 and finer 1, with shares of -0.75 and 0.75. Both
            // draws carry the same magnitude, and the sign tells them apart.
            const int coarser = int(std::ceil(x));
            const int finer = int(std::floor(x));
            // A fading batch has exactly one instance, so this copy is the complete data for the
            // second draw. That draw gets its own buffer because the first one still holds the
            // coarser level's share after being submitted.
            MeshInstanceData instance;
            std::memcpy(&instance, data, sizeof(instance));
            if (mesh->HasLod(coarser))
            {
                data->perObjectData.w = x - float(coarser);
                DrawMesh(mesh, material, buffer, m_meshBones, renderData, getShaderFunc, drawZ, viewId, writeRGB, conservativeRaster,
                         disableCulling, coarser, true);
            }
            if (mesh->HasLod(finer))
            {
                gfx::InstanceDataBuffer second;
                // A failure here loses only the finer level, as the coarser one has already been
                // submitted.
                if (gfx::getAvailInstanceDataBuffer(1, kInstanceStride) < 1 || !gfx::allocInstanceDataBuffer(&second, 1, kInstanceStride))
                {
                    LOG_ERROR("not enough instance data buffer");
                    continue;
                }
                instance.perObjectData.w = float(coarser) - x;
                std::memcpy(second.data, &instance, sizeof(instance));
                DrawMesh(mesh, material, second, m_meshBones, renderData, getShaderFunc, drawZ, viewId, writeRGB, conservativeRaster,
                         disableCulling, finer, true);
            }
        }
    }

    // Instanced renderers count as dynamic, so a static-only pass leaves them out, and a shadow
    // pass takes only those that cast shadows.
    if (scene && g_instancedMeshes && drawDynamic)
    {
        const RenderDebugDrawType debugType = SettingsOf(renderSettings).debugType;
        const bool disableCulling = disableBackfaceCulling || isShadowRenderer;
        for (InstancedMeshRenderer* instanced : scene->enabledInstancedMeshRenderers)
        {
            if (instanced && (!isShadowRenderer || g_instancedMeshes->CastsShadows(*instanced)))
                g_instancedMeshes->Draw(*instanced, viewId, camera, getShaderFunc, debugType, writeRGB, disableCulling);
        }
    }

    if (!hadScene)
        renderData.currentScene = nullptr;
}

// Issues one instanced draw for a batch: material parameters, bones, shared textures, state and
// buffers, then the submit that uses and clears them. The early exits touch the view, so it is
// still processed, including its clear, when nothing is drawn.
void Render::DrawMesh(const Mesh* mesh, const Material* material, const gfx::InstanceDataBuffer& instanceData,
                      const std::vector<qx::Matrix4>& bones, RenderData& renderData, GetReplacementShaderFunc getShaderFunc, bool drawZ,
                      int viewId, bool drawColor, bool conservativeRaster, bool disableCulling, int lod, bool isLodTransition)
{
    const gfx::ViewId view = gfx::ViewId(viewId);
    if (!material)
    {
        gfx::touch(view);
        return;
    }
    // Must come before the variants are read below, since the first use of a material bakes the
    // set that holds them.
    ApplyMaterialProperties(material, !drawColor, isLodTransition);
    const BakedShaderParameters& set = isLodTransition ? material->backedParamsLodTransition : material->backedParams;
    const int variant = drawColor ? set.shaderVariantDefault : set.shaderVariantDepthOnly;
    // A replacement shader is asked for the variant number chosen by the material's own set. A
    // null replacement skips the draw.
    const Shader* shader = getShaderFunc ? getShaderFunc(material->shader.get()) : material->shader.get();
    const ShaderVariantCompiled compiled = shader ? shader->GetCompiledVariant(variant) : ShaderVariantCompiled{};
    if (!shader || !mesh || !gfx::isValid(compiled.program) || !gfx::isValid(mesh->vertexBuffer) || !gfx::isValid(mesh->indexBuffer))
    {
        gfx::touch(view);
        // The parameters just set must not reach the next draw.
        gfx::discard();
        return;
    }

    if (!bones.empty())
    {
        // The count is capped at 65535 because the parameter has 16 bits; 65536 matrices would
        // otherwise wrap to 0.
        gfx::setTransform(bones.data(), uint16_t(std::min<size_t>(bones.size(), UINT16_MAX)));
        if (dbg_drawBones)
        {
            const size_t drawn = std::min(bones.size(), mesh->bones.size());
            for (size_t k = 0; k < drawn; ++k)
                Dbg::Draw(bones[k] * mesh->bones[k].offset.Inverse(), 0.1f);
        }
    }

    for (const TextureBindingData& binding : renderData.commonTextureHandles)
        gfx::setTexture(binding.slot, binding.uniform, binding.texture);

    // Less-or-equal lets a colour pass draw surfaces whose exact depth an earlier depth pass has
    // already written.
    uint64_t state = gfx::GFX_STATE_DEPTH_TEST_LEQUAL | renderData.MsaaState();
    if (!disableCulling && !shader->disableCulling)
        state |= gfx::GFX_STATE_CULL_CCW;
    if (conservativeRaster || dbg_alwaysConservativeRender)
        state |= gfx::GFX_STATE_CONSERVATIVE_RASTER;
    // Wireframe outlines the mesh's own triangles (line primitives over triangle indices would
    // join unrelated vertices).
    if (material->params.isWireframe || dbg_wireframeAll)
        state |= gfx::GFX_STATE_WIREFRAME;
    if (drawColor && gfx::isValid(compiled.fsHandle))
        state |= gfx::GFX_STATE_WRITE_RGB;
    // The overdraw view blends opaque shaders as well, so that layers add up on screen. Depth
    // writing below still depends on the shader alone.
    if (drawColor && (shader->isAlphaBlending || SettingsOf(renderSettings).debugType == RenderDebugDrawType::Overdraw))
        state |= gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_BLEND_ALPHA;
    // Blended surfaces never write depth, even when drawZ is set, so they do not hide what is
    // drawn behind them later.
    if (drawZ && !shader->isAlphaBlending)
        state |= gfx::GFX_STATE_WRITE_Z;
    gfx::setState(state);

    mesh->SetToBgfx(lod);
    gfx::setInstanceDataBuffer(&instanceData);
    // The hashed material address is passed as the submit's depth value. It is not a distance: it
    // gives draws of one material equal values so that they can be sorted together.
    const uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(material));
    gfx::submit(view, compiled.program, gfx::hashMurmur2A(&identity, sizeof(identity)), gfx::GFX_DISCARD_ALL);
}

// Unites the world boxes of the enabled mesh renderers without any visibility test. Without a
// scene, or with nothing that qualifies, the default AABB is returned unchanged.
AABB Render::CalcRenderAABB(const std::shared_ptr<Scene>& scene, bool staticOnly) const
{
    AABB result;
    if (!scene)
        return result;
    for (const auto& node : scene->enabledMeshRenderersTree.elements.dense)
    {
        const MeshRenderer* renderer = node.obj.object;
        if (!renderer || !renderer->mesh)
            continue;
        if (staticOnly)
        {
            const std::shared_ptr<GameObject> owner = renderer->gameObject();
            // The tag is searched for "util" anywhere in it, so a tag such as "utility" is
            // excluded from the static bounds too.
            if (!owner || !owner->IsStatic() || owner->tag.find("util") != std::string::npos)
                continue;
        }
        // Uses the transform's current matrix, not the interpolated one used for drawing, so the
        // box can differ slightly from what is on screen while an object moves.
        const qx::Matrix4 world = renderer->m_transform ? renderer->m_transform->GetMatrix() : qx::Matrix4::Identity();
        // The transformed box may be rotated, and ToAABB encloses it again along the axes. A cube
        // of side 1 turned by 45 degrees about one axis contributes about 1.41 along the other
        // two.
        result.Expand((world * renderer->mesh->aabb).ToAABB());
    }
    if (!staticOnly && g_instancedMeshes)
    {
        for (const InstancedMeshRenderer* instanced : scene->enabledInstancedMeshRenderers)
            if (instanced)
                g_instancedMeshes->ExpandBoundingBox(*instanced, result);
    }
    return result;
}
