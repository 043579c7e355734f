#pragma once
// RenderInterfaces: what the renderer asks of subsystems that come after it (the editor, input,
// materials and shadows). Each later subsystem installs its answer when it starts and removes
// it when it stops; while none is installed the renderer gets the plain answers of a game run
// without that subsystem: no editor window or overlay, no keys held and materials without a
// shader (nothing to blit with). The shadow objects of render data have theirs in Render.h.

#include "math/Vector2Int.h"

#include <gfx/gfx.h>

#include <functional>
#include <memory>

class Material;
class Scene;
class SceneEnvironment;
class Shader;

/// The editor's answers to the renderer.
class IRenderEditor
{
public:
    virtual ~IRenderEditor() = default;
    /// The editor is in edit mode (the window title then reads " Editor").
    virtual bool IsInEditMode() const = 0;
    /// There are modified assets not yet saved.
    virtual bool HasUnsavedFiles() const = 0;
    /// The game view is drawn inside the ImGui window "GameView".
    virtual bool IsGameViewInWindow() const = 0;
    /// Draws the editor's overlay over the game rectangle (scene may be null).
    virtual void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, const std::shared_ptr<Scene>& scene) = 0;
    /// The editor shows the game UI's debug drawing for scene (the UI is then drawn in edit mode).
    virtual bool IsGameUIDebugDrawEnabled(const std::shared_ptr<Scene>& scene) const
    {
        (void)scene;
        return false;
    }
};

/// What the scene passes ask of the physics debug drawing.
class IRenderPhysicsDebug
{
public:
    virtual ~IRenderPhysicsDebug() = default;
    /// Solid physics shapes are being drawn: the camera then sees their layer (63) alone.
    virtual bool ShowsOnlyPhysicsShapes() const = 0;
};

/// What the scene passes read of a scene's environment (the sky, clear colour and exposure).
struct RenderEnvironment
{
    /// Sky kinds as the environment stores them.
    enum SkyType : int
    {
        Color = 0,
        Cubemap = 1,
        FogColor = 2,
        Gradient = 3,
    };
    /// The environment's skybox colour as GetSkyboxColor gives it (gamma space).
    float skyboxColorForClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float skyboxColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float groundColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int skyboxType = Color;
    gfx::TextureHandle skyboxCubemap;
    float exposure = 1.0f;
    float acesMixFactor = 0.0f;
};

/// The scene environment's answers to the scene passes.
class IRenderEnvironment
{
public:
    virtual ~IRenderEnvironment() = default;
    /// Fills out with scene's environment; false when the scene has none.
    virtual bool GetEnvironment(const Scene& scene, RenderEnvironment& out) const = 0;
    /// Sets the environment's view uniforms of view (scene may be null: the defaults).
    virtual void ApplyViewUniforms(gfx::ViewId view, const Scene* scene) const = 0;
};

class ICamera;

/// The UI system's drawing of a scene's UI into a view.
class IRenderUI
{
public:
    virtual ~IRenderUI() = default;
    virtual void DrawTo(const Scene& scene, gfx::ViewId uiView, gfx::ViewId geometryView, bool isGameView, ICamera& camera) = 0;
};

/// The input system's answers to the renderer (keys are SDL scancodes).
class IRenderInput
{
public:
    virtual ~IRenderInput() = default;
    /// The key was pressed this frame.
    virtual bool GetKeyDown(int scancode) const = 0;
    /// The key is held.
    virtual bool GetKey(int scancode) const = 0;
    /// Touch input is the active input mode.
    virtual bool IsTouchModeActive() const = 0;
};

/// What the renderer needs of a material: its shader, the shader's program for the material's
/// variant, and the upload of its parameters before a draw.
class IRenderMaterials
{
public:
    virtual ~IRenderMaterials() = default;
    /// The material's shader; null when it has none.
    virtual const Shader* GetShader(const Material& material) const = 0;
    /// The material's shader variant.
    virtual int GetShaderVariantIndex(const Material& material) const = 0;
    /// The program of the material's shader for its variant; invalid when there is none.
    virtual gfx::ProgramHandle GetProgram(const Material& material) const = 0;
    /// Sets the material's parameters (textures and vectors) for the next submit.
    virtual void ApplyMaterialProperties(const Material& material, bool lodTransition, bool depthOnly) const = 0;
};

/// The global scheduler's delayed render calls (screenshots wait for the GPU through them).
class IRenderScheduler
{
public:
    virtual ~IRenderScheduler() = default;
    /// Runs f in the render tick whose render frame count reaches the current one + frames.
    virtual void CallRenderDelayed(int frames, std::function<void()> f) = 0;
};

namespace RenderInterfaces
{
/// Installs (or with null removes) the delayed render calls.
void SetScheduler(IRenderScheduler* scheduler);
IRenderScheduler* GetScheduler();

/// Installs (or with null removes) the scene environment's answers.
void SetEnvironment(IRenderEnvironment* environment);
/// Installs (or with null removes) the UI drawing.
void SetUI(IRenderUI* ui);
IRenderEnvironment* GetEnvironment();
IRenderUI* GetUI();
/// The editor's answer, or false.
bool IsGameUIDebugDrawEnabled(const std::shared_ptr<Scene>& scene);
/// The environment settings' colours, sky kind and exposure into out, without a sky cubemap
/// (the texture is the environment system's to hand over).
void FillRenderEnvironment(const SceneEnvironment& env, RenderEnvironment& out);
/// The installed environment's answer, or the scene's own environment settings; false when the
/// scene has no environment.
bool GetSceneEnvironment(const Scene& scene, RenderEnvironment& out);

/// Installs (or with null removes) the physics debug drawing's answer.
void SetPhysicsDebug(IRenderPhysicsDebug* physicsDebug);
/// True while the physics debug drawing shows solid shapes alone (false without one).
bool ShowsOnlyPhysicsShapes();
/// Installs (or with null removes) the editor's answers.
void SetEditor(IRenderEditor* editor);
/// Installs (or with null removes) the input system's answers.
void SetInput(IRenderInput* input);
/// Installs (or with null removes) the material access.
void SetMaterials(IRenderMaterials* materials);

IRenderEditor* GetEditor();
IRenderInput* GetInput();
IRenderMaterials* GetMaterials();

/// The editor's answer, or: edit mode when the current scene is open for editing.
bool IsInEditMode();
/// The editor's answer, or false.
bool HasUnsavedFiles();
/// The editor's answer, or false (the game view covers the window).
bool IsGameViewInWindow();
/// The editor's overlay, or nothing.
void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, const std::shared_ptr<Scene>& scene);
/// The input system's answer, or false.
bool GetKeyDown(int scancode);
/// The input system's answer, or false.
bool GetKey(int scancode);
/// The input system's answer, or false.
bool IsTouchModeActive();
} // namespace RenderInterfaces
