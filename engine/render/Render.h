#pragma once
// Render: the renderer, the global system "Render" (update order -500) that drives the render
// device for the whole program on the main thread. The main loop begins every render tick with
// BeginFrame (window title, view counter back to 16, full-screen key, device debug flags and
// reset, frame uniforms), draws the main view with DrawMain after the render updates, and hands
// the frame over with SubmitFrame after the ImGui frame has ended.
//
// Every pass of a frame takes its own device view with GetNextFreeViewId("name"); ids count up
// from 16 and stop at 254, because view 255 is the ImGui overlay's. The renderer also keeps
// the caches of named uniforms that passes, blits and UI ask for every frame, the shader
// replacement functions of the mesh passes, the default render assets and settings of every
// asset database, and the list of textures the editor's texture viewer shows.
//
//     const gfx::ViewId view = render->GetNextFreeViewId("My pass");
//     gfx::setUniform(render->GetOrCreateVectorUniform("u_myParams"), &params);

#include "core/GameEvent.h"
#include "core/System.h"
#include "math/AABB.h"
#include "math/AffineTransform.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector2Int.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "render/RenderSettings.h"
#include "render/Shader.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class AssetDatabase;
class DefaultRenderAssets;
class ICamera;
class InstancedMeshRenderer;
class Material;
class Mesh;
class MeshRenderer;
class IShadowmapBuffer;
class IShadowRenderer;
class Light;
class Scene;
struct RenderEnvironment;
struct SDL_Window;

class Render : public System<Render>
{
    REFLECTED_CLASS(Render, SystemBase)

public:
    static constexpr int32_t updateOrder = -500;

    /// The window size of a renderer that has no window.
    static constexpr qx::Vector2Int kDefaultWindowSizeInPixels{1, 1};
    /// The first view id the counter hands out in a frame (0-15 are never handed out).
    static constexpr int kFirstFreeViewId = 16;
    /// The view of the ImGui overlay, never handed out by the counter.
    static constexpr int kImGuiViewId = 255;
    /// The ImGui window the game view is drawn in while the editor asks for it.
    static constexpr const char* c_gameViewImguiWindowName = "GameView";
    /// The dock of that window. Dear ImGui 1.86 has no docking, so it stays 0.
    static inline unsigned int gameViewDockId = 0;

    /// Replaces the shader a mesh is drawn with.
    using GetReplacementShaderFunc = const Shader* (*)(const Shader* shader);

    /// One entry of a draw list: a renderer and the level of detail to draw it at (a whole
    /// number, or a value between two levels while it fades from one to the other).
    struct MeshRendererToDraw
    {
        MeshRenderer* meshRenderer = nullptr;
        float lod = 0.0f;
    };

    /// The 64 bytes of one instance the mesh shaders read as i_data0 ... i_data3: the first
    /// three rows of the world matrix, then the renderer's mask (its raw bits in x), 1 in y for
    /// a skinned draw, 0 in z and the LOD cross-fade in w (1 outside a transition).
    struct MeshInstanceData
    {
        qx::AffineTransform transform;
        qx::Vector4 perObjectData;
    };

    // -----------------------------------------------------------------------------------------
    // Render data: the targets of one drawn view.

    struct TextureBindingData
    {
        uint8_t slot = 0;
        gfx::UniformHandle uniform;
        gfx::TextureHandle texture;
    };

    enum class LightType : uint8_t
    {
        Dir = 0,
        Point = 1,
        Spot = 2
    };

    /// One texel row of the light list: a point or spot light.
    struct LightData
    {
        float pos[3];
        float radius;
        float color[3];
        float halfDeltaAngleInv;
        float dir[3];
        float halfInnerAngle;
        float padding0, padding1, padding2, padding3;
    };
    /// One texel row of the light list: a decal.
    struct DecalData
    {
        float worldAffineMatrix1[4];
        float worldAffineMatrix2[4];
        float worldAffineMatrix3[4];
        uint16_t texturePosU, texturePosV, textureSizeU, textureSizeV;
        uint32_t mask;
        uint8_t alpha;
        uint8_t padding1, padding2, padding3;
    };
    union DecalOrLightData
    {
        LightData lightData;
        DecalData decalData;
    };
    struct LightClusterData
    {
        uint16_t offset;
        uint8_t numLights;
        uint8_t numDecals;
    };
    struct LightItemData
    {
        uint16_t lightIdx;
        LightType lightType;
        uint8_t reserved;
    };
    union LightClusterOrItemData
    {
        LightClusterData clusterData;
        LightItemData itemData;
    };

    /// The colour, depth and ambient-occlusion targets of a render data. lastRenderedBuffer is
    /// not a target of its own: it names whichever of buffer and buffer2 holds the newest image.
    struct GBuffer
    {
        qx::Vector2Int size = {0, 0};
        qx::Vector2Int fullResSize = {0, 0};
        qx::Vector2Int aoSize = {0, 0};
        gfx::FrameBufferHandle buffer;
        gfx::FrameBufferHandle buffer2;
        /// The second colour texture with the depth of buffer (owns neither): debug shapes drawn
        /// after an odd number of post passes land on the newest image, depth-tested.
        gfx::FrameBufferHandle buffer2WithDepth;
        gfx::FrameBufferHandle depthCopyBuffer;
        gfx::FrameBufferHandle lastRenderedBuffer;
        gfx::FrameBufferHandle ambientOcclusionBuffer;
        gfx::FrameBufferHandle ambientOcclusionBufferNonBlured;
        gfx::FrameBufferHandle fullResBuffer;
        gfx::TextureHandle albedoTexture;
        gfx::TextureHandle albedoTexture2;
        gfx::TextureHandle fullResTexture;
        gfx::TextureHandle depthTexture;
        gfx::TextureHandle depthTextureCopy;
        gfx::TextureHandle ambientOcclusionTexture;
        gfx::TextureHandle ambientOcclusionTextureNonBlured;
    };

    /// Everything one render target of a scene needs. Made empty, filled by InitRenderData,
    /// emptied by TermRenderData; destroying it makes no device call.
    struct RenderData
    {
        RenderData() = default;
        RenderData(const RenderData&) = delete;
        RenderData& operator=(const RenderData&) = delete;

        bool IsValid() const { return isValid; }
        /// The draw-state bit of multisampled rasterisation when the targets are multisampled, else 0.
        uint64_t MsaaState() const { return msaa != MsaaType::None ? gfx::GFX_STATE_MSAA : 0; }

        uint32_t resetFlags = 0;
        BackBufferFormat backBufferFormat = BackBufferFormat::Rgb8;
        /// The multisampling its colour and depth targets were created with.
        MsaaType msaa = MsaaType::None;
        gfx::TextureHandle clustersAndItemsListTex;
        uint32_t clustersAndItemsListTexLastUpdateHash = 0;
        gfx::TextureHandle lightsListTex;
        uint32_t lightsListTexLastUpdateHash = 0;
        GBuffer gBuffer;
        std::shared_ptr<IShadowmapBuffer> shadowmap;
        std::shared_ptr<IShadowRenderer> shadowRenderer;
        std::shared_ptr<IShadowRenderer> shadowRendererStatic;
        bool inheritStuffFromDefault = false;
        gfx::ViewId geometryViewId = 0;
        gfx::TextureHandle outputTexture;
        std::vector<DecalOrLightData> lightDataTemp;
        std::vector<LightClusterOrItemData> lightClustersAndItemDataTemp;
        Color dirLightColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
        qx::Vector3 dirLightDir = qx::Vector3(0.0f, 0.0f, 0.0f);
        bool isValid = false;
        Scene* currentScene = nullptr;
        std::weak_ptr<Scene> prevRenderedShadowsScene;
        bool aoRenderedThisFrame = false;
        bool hasReadableZBuffer = false;
        std::vector<TextureBindingData> commonTextureHandles;
    };

    /// What one scene draw does.
    struct DrawSceneParams
    {
        std::shared_ptr<Scene> scene;
        ICamera* camera = nullptr;
        bool drawDynamic = false;
        bool drawStatic = false;
        bool applyPostProcessing = false;
        bool drawGizmos = false;
        bool clearGizmos = false;
        bool isGameView = false;
        bool forceClearColorFromCamera = false;
        bool conservativeRaster = false;
        bool disableBackfaceCulling = false;
        bool disableZPrepass = false;
        bool disableShadows = false;
        bool disableUI = false;
        bool disableLodMovementAndSmoothing = false;
        GetReplacementShaderFunc replacementFunction = nullptr;
    };

    // The clustered light tables (their use belongs to the light preparation).
    static constexpr int clusterWidth = 16;
    static constexpr int clusterHeight = 8;
    // 16 x 8 screen tiles without depth slices; the index texture is itemsDiv entries wide and
    // holds the tiles then the items (1024 x 33 texels), the light texture 4 texels per record.
    static constexpr int clusterDepth = 1;
    static constexpr int clustersCount = clusterWidth * clusterHeight * clusterDepth;
    static constexpr int maxItemsCount = 32768;
    static constexpr int maxLightsCount = 1024;
    static constexpr int texelsPerCluster = 1;
    static constexpr int texelsPerItem = 1;
    static constexpr int texelsPerLight = 4;
    static constexpr int itemsDiv = 1024;

    ~Render() override;

    // -----------------------------------------------------------------------------------------
    // System

    /// Uniforms, main render data, asset subscriptions, default assets, ImGui and debug draw.
    bool Init() override;
    /// Undoes Init and resets the renderer's statics for the next engine run.
    void Term() override;

    /// Prepares one render tick.
    void BeginFrame();
    /// Draws the main view of the frame.
    void DrawMain();
    /// Submits the frame to the render device.
    void SubmitFrame();
    /// Sets u_time and u_debugShaderParams (frame uniforms).
    void SetFrameUniforms();

    // -----------------------------------------------------------------------------------------
    // View ids

    /// Names the next free view debugName and returns it. Past view 254 (255 belongs to
    /// ImGui) it logs one error per frame and returns 256, a view the device drops.
    gfx::ViewId GetNextFreeViewId(const char* debugName);
    /// The next free view id plus one, without taking it.
    int PeekNextFreeViewId() const { return currentFreeViewId + 1; }
    /// Sets the counter to 0 (after an intermediate device frame inside one tick).
    void InternalResetCurrentFreeViewId() { currentFreeViewId = 0; }

    // -----------------------------------------------------------------------------------------
    // Uniform caches: the first creation of a name decides its count and frequency; an empty
    // name gives the invalid handle without a device call.

    gfx::UniformHandle GetOrCreateVectorUniform(std::string_view name, int count = 1,
                                                gfx::UniformFreq::Enum freq = gfx::UniformFreq::Draw);
    gfx::UniformHandle GetOrCreateTextureUniform(std::string_view name, int count = 1,
                                                 gfx::UniformFreq::Enum freq = gfx::UniformFreq::Draw);
    gfx::UniformHandle GetOrCreateMatrix4Uniform(std::string_view name, int count = 1,
                                                 gfx::UniformFreq::Enum freq = gfx::UniformFreq::Draw);

    // -----------------------------------------------------------------------------------------
    // Shader replacement functions

    /// The shader unchanged.
    static const Shader* GetShader(const Shader* shader);
    /// With a preset set: its replacement of the main or main particle shader, else the shader.
    static const Shader* DefaultShaderReplacementFunction(const Shader* shader);
    /// The preset's replacement of the main or main particle shader (no preset: the shader).
    static const Shader* RenderPresetShaderReplacementFunction(const Shader* shader);
    /// The shader's own depth-only shader, else the default one; null for null.
    static const Shader* GetDepthOnlyShader(const Shader* shader);

    // -----------------------------------------------------------------------------------------
    // Materials (reached through the interface the material code installs)

    /// Sets the material's parameters for the next submit; nothing without material access.
    static void ApplyMaterialProperties(const std::shared_ptr<Material>& material, bool lodTransition, bool depthOnly);
    /// Bakes the material's parameter set when it is stale (the LOD-transition set with alpha
    /// forced) and sets it for the next submit: the depth-only list when isDepthOnly.
    static void ApplyMaterialProperties(const Material* material, bool isDepthOnly, bool isLodTransition);

    // -----------------------------------------------------------------------------------------
    // Mesh drawing (the scene passes call these once per pass of a view)

    /// Fills outRenderers with the scene's renderers that cameraForCulling sees (the shadow
    /// casters when isShadowRenderer), each at its level of detail, sorted so that renderers
    /// that can share one instanced draw lie next to each other. lodMovement > 0 moves each
    /// renderer's smoothed LOD by at most that much; lodSmoothing lists the smoothed LOD. Shadow
    /// views leave the renderers' frame stamps alone. camera takes no part.
    void CollectMeshesForDrawAll(std::vector<MeshRendererToDraw>& outRenderers, const ICamera& camera, const ICamera& cameraForCulling,
                                 const std::shared_ptr<Scene>& scene, bool isShadowRenderer, float lodMovement, bool lodSmoothing);
    /// Draws a sorted list into viewId in instanced batches of equal mesh, material, static flag
    /// and LOD (skinned renderers alone), then the scene's instanced renderers. writeRGB writes
    /// colour and binds the pass textures (slots 6-13); drawZ writes depth.
    void DrawAllMeshes(int viewId, const ICamera& camera, const std::vector<MeshRendererToDraw>& renderers,
                       const std::shared_ptr<Scene>& scene, bool drawZ, GetReplacementShaderFunc getShaderFunc, bool isShadowRenderer,
                       bool drawStatic, bool drawDynamic, bool writeRGB, bool conservativeRaster, bool disableBackfaceCulling);
    /// One submit of a LOD of mesh with material and the instances; bones non-empty sets the
    /// bone palette. Without a shader, program, mesh or buffers the view is only touched.
    void DrawMesh(const Mesh* mesh, const Material* material, const gfx::InstanceDataBuffer& instanceData,
                  const std::vector<qx::Matrix4>& bones, RenderData& renderData, GetReplacementShaderFunc getShaderFunc, bool drawZ,
                  int viewId, bool drawColor, bool conservativeRaster, bool disableCulling, int lod, bool isLodTransition);
    /// The box around everything the scene draws (the empty box for none); staticOnly keeps the
    /// renderers of static objects whose tag does not contain "util", without instanced ones.
    AABB CalcRenderAABB(const std::shared_ptr<Scene>& scene, bool staticOnly) const;

    // -----------------------------------------------------------------------------------------
    // The sky

    /// The mesh exists, has level lod and its GPU buffers.
    static bool IsMeshReady(const Mesh* mesh, int lod);
    /// Binds level lod of mesh (index range and vertices) for the next submit; false, binding
    /// nothing, unless IsMeshReady.
    static bool SetMeshToGfx(const Mesh* mesh, int lod);
    /// The sky of environment into view: its cube map (the default one without) or gradient
    /// around the camera, half as far as the far plane, behind everything drawn (program 0 of
    /// the sky shader, the default sky mesh, which IsMeshReady).
    void DrawSkybox(gfx::ViewId view, const ICamera& camera, const RenderEnvironment& environment, gfx::ProgramHandle program);

    // -----------------------------------------------------------------------------------------
    // Default assets

    /// Makes the solid textures of database, loads its render settings and default assets.
    void LoadAssets(AssetDatabase* database);
    /// Forgets database's default assets (and, for the main one, the live settings).
    void UnloadAssets(AssetDatabase* database);
    /// The main database's default assets.
    const std::shared_ptr<DefaultRenderAssets>& GetDefaultAssets() const { return defaultAssets; }
    /// The default assets of database; null when it has none.
    std::shared_ptr<DefaultRenderAssets> GetDefaultAssets(AssetDatabase* database) const;
    /// The settings object the renderer draws with (null until loaded).
    static const std::shared_ptr<RenderSettings>& GetRenderSettings();

    // -----------------------------------------------------------------------------------------
    // Debug texture registry (the editor's texture viewer lists it)

    /// Appends texture under name, or under name_1, name_2, ... when the name is taken.
    void DbgRegisterTexture(gfx::TextureHandle texture, std::string_view name);
    /// Removes the first entry of texture, keeping the order of the others.
    void DbgUnregisterTexture(gfx::TextureHandle texture);
    /// The registered textures in registration order.
    const std::vector<std::pair<gfx::TextureHandle, std::string>>& DbgGetAllRegisteredTextures() const
    {
        return dbgRegisteredTextures;
    }

    // -----------------------------------------------------------------------------------------
    // Render data

    /// Creates every target of renderData (Count as format: the settings' format).
    void InitRenderData(RenderData& renderData, qx::Vector2Int gBufferSize, qx::Vector2Int fullResSize, uint32_t resetFlags,
                        BackBufferFormat backBufferFormat, bool inheritStuffFromDefault);
    /// Destroys them; the render data can be initialised again.
    void TermRenderData(RenderData& renderData);
    /// Draws one scene through one camera into renderData.
    void DrawSceneToTexture(RenderData& renderData, const DrawSceneParams& params);
    /// Draws the current scene through every camera but the editor's into an off-screen image of
    /// width x height and writes each, once read back, to "<pathPrefix>_<n>.png".
    void TakeScreenshotFromAllCameras(std::string_view pathPrefix, int width, int height);
    /// The file a camera screenshot writes: "<pathPrefix>_<number>.png".
    static std::string ScreenshotFilePath(std::string_view pathPrefix, int number);
    /// Clusters, light textures, directional light and shadow maps of one scene draw (defined
    /// with the lights, lighting/LightPreparation.cpp). The light list holds at most
    /// maxLightsCount records (lights before decals), the index table maxItemsCount items and
    /// each tile 255 lights and 255 decals; what does not fit is left out, with one warning
    /// per renderer run.
    void PrepareLights(RenderData& renderData, const ICamera& camera, const ICamera& cameraForShadowRenderers,
                       const std::shared_ptr<Scene>& scene, bool disableShadows, bool drawDynamic);
    /// The SSAO size of a render size: per axis 1 below 2, else the size shifted right by downsample
    /// (never below 1).
    static qx::Vector2Int ComputeAoSize(qx::Vector2Int size, int ssaoDownsample);
    /// The render size of the main view for a pixel size under settings.
    static qx::Vector2Int ComputeRenderSize(const RenderSettings& settings, qx::Vector2Int pixels);
    /// The device reset flags of settings (vsync, anisotropy, MSAA).
    static uint32_t ComputeResetFlags(const RenderSettings& settings);
    /// The game image's corners in an ImGui content region of the given position and size
    /// (letterboxed to the render size's aspect).
    static void ComputeLetterbox(qx::Vector2Int renderSize, float contentPosX, float contentPosY, float contentWidth,
                                 float contentHeight, qx::Vector2Int& outMin, qx::Vector2Int& outMax);

    /// The main render data.
    RenderData& GetMainRenderData() { return m_renderData; }

    // -----------------------------------------------------------------------------------------
    // Other queries

    /// The window of the render backend, null without one.
    static SDL_Window* GetSDLWindow();
    /// Logs "SetFullScreen %d", remembers the state and, with a window, switches the window
    /// between desktop full screen and windowed.
    void SetFullScreen(bool isFullscreen);
    /// With a window, whether it is full screen; without one, the state last set.
    bool IsFullScreen() const;
    /// Post-processing runs only without a debug view.
    bool ShouldDoPostProcessing() const;
    /// The probe sample resolution of the settings.
    int GetProbeSampleResolution() const;
    bool IsGameViewHovered() const { return isGameViewHovered; }
    uint32_t GetLastRenderedFrameNum() const { return m_lastRenderedFrameNum; }

    // -----------------------------------------------------------------------------------------
    // Fields

    uint32_t bgfxResetFlags = 0;
    qx::Vector2Int windowSize = {1, 1};
    qx::Vector2Int windowSizeInPixels = kDefaultWindowSizeInPixels;
    /// The game view's corners in window coordinates. Scenes read them through GameplayRenderData.
    qx::Vector2Int gameViewMin = {0, 0};
    qx::Vector2Int gameViewMax = {100, 100};
    RenderData* m_currentlyRenderingRenderData = nullptr;
    /// The shader quality of the scene being drawn; shaders pick their compiled variant by it.
    ShaderQuality currentShaderQuality = ShaderQuality::Highest;
    std::shared_ptr<DefaultRenderAssets> defaultAssets;
    std::unordered_map<AssetDatabase*, std::shared_ptr<DefaultRenderAssets>> defaultAssetsPerDatabase;
    RenderData m_renderData;
    bool isGameViewHovered = true;
    int currentFreeViewId = 0;
    GameEventHandle loadAssetsHandle;
    GameEventHandle databaseBeforeUnloadedHandle;
    std::vector<std::pair<gfx::TextureHandle, std::string>> dbgRegisteredTextures;

    gfx::UniformHandle u_time;
    gfx::UniformHandle u_postProcessSettings;
    gfx::UniformHandle u_color;
    gfx::UniformHandle s_texSceneDepth;
    gfx::UniformHandle s_texSceneAO;
    gfx::UniformHandle s_texColor;
    gfx::UniformHandle s_texClusterAndItemsList;
    gfx::UniformHandle s_texGIIrradiance;
    gfx::UniformHandle s_texGIVisibility;
    gfx::UniformHandle s_texLightsList;
    gfx::UniformHandle s_texDecalsAlbedo;
    gfx::UniformHandle s_texDecalsPbr;
    gfx::UniformHandle u_dirLightDirHandle;
    gfx::UniformHandle u_dirLightColorHandle;
    gfx::UniformHandle u_ssaoParams;
    gfx::UniformHandle s_texBlueNoise;
    gfx::UniformHandle u_debugShaderParams;

    /// Uniform handles by name, looked up by a view of the name (no string is made per lookup).
    struct UniformNameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using UniformCache = std::unordered_map<std::string, gfx::UniformHandle, UniformNameHash, std::equal_to<>>;
    UniformCache vectorUniforms;
    UniformCache textureUniforms;
    UniformCache matrixUniforms;

    gfx::UniformHandle u_gameViewProjInv;
    gfx::UniformHandle u_gameProjInv;
    gfx::UniformHandle u_gameViewInv;
    gfx::UniformHandle u_gameView;
    gfx::UniformHandle u_gameProj;
    gfx::UniformHandle u_gameViewProj;

    /// The meshes of the scene draw being made (kept so its memory is reused every draw).
    std::vector<MeshRendererToDraw> m_sceneMeshesToDraw;

    // Scratch of the mesh drawing, kept so its memory is reused from call to call.
    std::vector<uint64_t> m_meshSortKeys;
    std::vector<uint64_t> m_meshSortTempKeys;
    std::vector<MeshRendererToDraw> m_meshSortTempRenderers;
    std::vector<qx::Matrix4> m_meshBones;

    std::string prevWindowTitle;
    std::shared_ptr<RenderSettings> renderSettings;
    uint32_t m_lastRenderedFrameNum = 0xFFFFFFFF;
    bool m_captureFrame = false;

private:
    gfx::UniformHandle GetOrCreateUniform(UniformCache& cache, std::string_view name,
                                          gfx::UniformType::Enum type, int count, gfx::UniformFreq::Enum freq);
    /// What the window title was last built from: BeginFrame rebuilds it when one changes.
    const Scene* m_titleScene = nullptr;
    std::string m_titlePath;
    bool m_titleEditMode = false;
    bool m_titleUnsaved = false;
    bool m_titleBuilt = false;
    /// The view counter ran past 254 this frame and said so (one line per frame).
    bool m_viewRangeLogged = false;
    /// A light table was full and PrepareLights said so (one warning per renderer run).
    bool m_lightTablesFullLogged = false;
    // The frame-rate overlay, measured once per second of real time.
    double m_fpsPrevTime = 0.0;
    uint64_t m_fpsPrevFrames = 0;
    uint64_t m_fpsPrevUpdates = 0;
    double m_fps = 0.0;
    double m_fixedFps = 0.0;
};

static_assert(sizeof(Render::LightData) == 64);
static_assert(sizeof(Render::MeshInstanceData) == 64);
static_assert(Render::clustersCount == 128);
static_assert((Render::clustersCount + Render::maxItemsCount + Render::itemsDiv - 1) / Render::itemsDiv == 33);
static_assert(sizeof(Render::DecalData) == 64);
static_assert(sizeof(Render::DecalOrLightData) == 64);
static_assert(sizeof(Render::LightClusterData) == 4);
static_assert(sizeof(Render::LightItemData) == 4);
static_assert(sizeof(Render::LightClusterOrItemData) == 4);

/// The shadow-map atlas of a render data; the lighting subsystem makes it.
class IShadowmapBuffer
{
public:
    virtual ~IShadowmapBuffer() = default;
    /// Destroys the atlas.
    virtual void Term() = 0;
    /// Gives the whole atlas back to its packer and forgets every light's shadow matrices and
    /// parameters (the render data starts drawing another scene).
    virtual void ClearRendererData() {}
    /// Uploads the shadow matrices and parameters gathered for the view.
    virtual void PrepareUniforms() {}
    /// Appends the atlas binding every mesh draw of a colour pass makes (texture slot 8).
    virtual void ApplyTextures(std::vector<Render::TextureBindingData>& out) const { (void)out; }
};

/// A renderer of shadow casters into a render data's atlas; the lighting subsystem makes it.
class IShadowRenderer
{
public:
    virtual ~IShadowRenderer() = default;
    /// Destroys what was made for renderData.
    virtual void Term(Render::RenderData* renderData) = 0;
    /// Draws light's shadow map or maps for the view of camera into renderData's atlas, as the
    /// light's shadowDrawingMode asks (the static renderer is called with isStatic true).
    virtual void Draw(Render::RenderData* renderData, Light* light, const ICamera& camera, const std::shared_ptr<Scene>& scene,
                      bool isStatic)
    {
        (void)renderData, (void)light, (void)camera, (void)scene, (void)isStatic;
    }
    /// Sets the shadow uniforms of a view that samples shadowmap.
    virtual void ApplyViewUniforms(gfx::ViewId view, IShadowmapBuffer* shadowmap)
    {
        (void)view, (void)shadowmap;
    }
};

/// Makes the shadow objects of render data that do not share the main one's. The lighting
/// subsystem installs it (Render::SetShadowMaker); without it render data have no shadow objects.
class IRenderShadows
{
public:
    virtual ~IRenderShadows() = default;
    /// A new atlas initialised with a square of size texels.
    virtual std::shared_ptr<IShadowmapBuffer> CreateShadowmap(int size) = 0;
    /// A new shadow renderer initialised for renderData.
    virtual std::shared_ptr<IShadowRenderer> CreateShadowRenderer(Render::RenderData* renderData) = 0;
};

namespace RenderShadows
{
/// Installs (or with null removes) the maker of shadow objects.
void Set(IRenderShadows* shadows);
IRenderShadows* Get();
} // namespace RenderShadows

/// The textures the scene environment and the decal system give every mesh draw of a colour
/// pass; the lighting subsystem installs it (RenderSceneTextures::Set). Without it those
/// bindings are left out.
class IRenderSceneTextures
{
public:
    virtual ~IRenderSceneTextures() = default;
    /// Appends the reflection probe (slot 11) and the probe-grid bindings of scene's
    /// environment; with a null scene or one without an environment, the default textures.
    virtual void ApplyEnvironmentTextures(std::vector<Render::TextureBindingData>& out, const Scene* scene) const = 0;
    /// The decal system's albedo and PBR atlases of scene (slots 12 and 13).
    virtual void GetDecalTextures(Scene& scene, gfx::TextureHandle& outAlbedo, gfx::TextureHandle& outPbr) const = 0;
};

namespace RenderSceneTextures
{
/// Installs (or with null removes) the environment and decal textures.
void Set(IRenderSceneTextures* textures);
IRenderSceneTextures* Get();
} // namespace RenderSceneTextures

/// The instanced mesh renderers' answers to the mesh drawing, installed by their subsystem
/// (RenderInstancedMeshes::Set). Without it the scene's instanced renderers are not drawn.
class IRenderInstancedMeshes
{
public:
    virtual ~IRenderInstancedMeshes() = default;
    /// Draws every instance of renderer in one instanced submit to viewId.
    virtual void Draw(InstancedMeshRenderer& renderer, int viewId, const ICamera& camera, Render::GetReplacementShaderFunc getShaderFunc,
                      RenderDebugDrawType debugDrawType, bool writeRGB, bool disableCulling) = 0;
    /// Grows box by the renderer's instances.
    virtual void ExpandBoundingBox(const InstancedMeshRenderer& renderer, AABB& box) const = 0;
    /// The renderer is drawn in shadow views too.
    virtual bool CastsShadows(const InstancedMeshRenderer& renderer) const = 0;
};

namespace RenderInstancedMeshes
{
/// Installs (or with null removes) the instanced renderers' answers.
void Set(IRenderInstancedMeshes* instanced);
IRenderInstancedMeshes* Get();
} // namespace RenderInstancedMeshes

/// m × (v, 1) with x, y and z divided by the absolute value of the resulting w.
qx::Vector3 multH(const qx::Matrix4& m, const qx::Vector3& v);
