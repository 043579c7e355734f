// The installed answers of the editor, input and materials, and the plain ones without them.

#include "render/RenderInterfaces.h"

#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"
#include "scene/SceneManager.h"

namespace
{
// Holds one raw pointer per installed service and answers the renderer's queries through it, with
// a plain fallback where none is installed. The setters take no ownership, so an installed object
// must stay alive until it is replaced or set to null.
IRenderEditor* g_editor = nullptr;
IRenderPhysicsDebug* g_physicsDebug = nullptr;
IRenderInput* g_input = nullptr;
IRenderMaterials* g_materials = nullptr;
IRenderEnvironment* g_environment = nullptr;
IRenderUI* g_ui = nullptr;
IRenderScheduler* g_scheduler = nullptr;
} // namespace

namespace RenderInterfaces
{
void SetEditor(IRenderEditor* editor) { g_editor = editor; }
void SetPhysicsDebug(IRenderPhysicsDebug* physicsDebug) { g_physicsDebug = physicsDebug; }
bool ShowsOnlyPhysicsShapes() { return g_physicsDebug && g_physicsDebug->ShowsOnlyPhysicsShapes(); }
void SetEnvironment(IRenderEnvironment* environment) { g_environment = environment; }
void SetUI(IRenderUI* ui) { g_ui = ui; }
void SetScheduler(IRenderScheduler* scheduler) { g_scheduler = scheduler; }
IRenderScheduler* GetScheduler() { return g_scheduler; }
IRenderEnvironment* GetEnvironment() { return g_environment; }
IRenderUI* GetUI() { return g_ui; }
void FillRenderEnvironment(const SceneEnvironment& env, RenderEnvironment& out)
{
    // The destination must have room for four floats, written in r, g, b, a order.
    const auto copy = [](const Color& c, float* to) {
        to[0] = c.r, to[1] = c.g, to[2] = c.b, to[3] = c.a;
    };
    // The clear colour comes from the getter, while the next line copies the raw field, so the two
    // can differ.
    copy(env.GetSkyboxColor(), out.skyboxColorForClear);
    copy(env.skyboxColor, out.skyboxColor);
    copy(env.groundColor, out.groundColor);
    out.skyboxType = int(env.skyboxType);
    // Resets the handle, so a cubemap left in a reused struct does not carry over.
    out.skyboxCubemap = gfx::TextureHandle{};
    out.exposure = env.exposure;
    out.acesMixFactor = env.acesMixFactor;
}

bool GetSceneEnvironment(const Scene& scene, RenderEnvironment& out)
{
    // An installed environment has the final say: if it returns false, the scene's own settings
    // are not tried.
    if (g_environment)
        return g_environment->GetEnvironment(scene, out);
    const SceneEnvironment* env = scene.environment.get();
    // On this path the caller's struct is left unwritten, so its contents count only when the
    // result is true.
    if (!env)
        return false;
    FillRenderEnvironment(*env, out);
    return true;
}

bool IsGameUIDebugDrawEnabled(const std::shared_ptr<Scene>& scene)
{
    return g_editor && g_editor->IsGameUIDebugDrawEnabled(scene);
}
void SetInput(IRenderInput* input) { g_input = input; }
void SetMaterials(IRenderMaterials* materials) { g_materials = materials; }

IRenderEditor* GetEditor() { return g_editor; }
IRenderInput* GetInput() { return g_input; }
IRenderMaterials* GetMaterials() { return g_materials; }

bool IsInEditMode()
{
    // The editor's answer is final even when false; the current scene is asked only without an
    // editor, and a missing manager or scene means false.
    if (g_editor)
        return g_editor->IsInEditMode();
    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    return scene && scene->IsInEditMode();
}

bool HasUnsavedFiles() { return g_editor && g_editor->HasUnsavedFiles(); }

bool IsGameViewInWindow() { return g_editor && g_editor->IsGameViewInWindow(); }

void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, const std::shared_ptr<Scene>& scene)
{
    if (g_editor)
        g_editor->DrawGameViewOverlay(pos, size, scene);
}

// With no input installed, the key and touch queries all return false, so callers need no null
// check.
bool GetKeyDown(int scancode) { return g_input && g_input->GetKeyDown(scancode); }
bool GetKey(int scancode) { return g_input && g_input->GetKey(scancode); }
bool IsTouchModeActive() { return g_input && g_input->IsTouchModeActive(); }
} // namespace RenderInterfaces
