#pragma once
// System registrators: the static objects by which every global system and scene system
// announces itself (name, update order, factory) to GameLibraryStaticStorage before the
// program's entry runs. Systems run sorted by update order; systems of equal update order
// keep the explicit registration order given beside their registration, which by default is
// the system's position in the table below, so the order does not depend on how the build
// links the source files. Systems not in the table follow the listed ones of their update
// order, in the order they registered.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class SystemBase;
class SceneSystemBase;
class Scene;

namespace SystemRegistrationOrder
{
/// The global systems in registration order.
inline constexpr std::string_view kGlobalSystems[] = {
    "AssetDatabase", "AssetDatabase_AssetChangeListenerSystem", "Cmd", "CompressionSystem", "DbgVarsSystem", "Engine",
    "GlobalInputsDebugWindow", "GlobalScheduler", "Graphics", "Input", "VertexLayoutSystem", "ParticleSystemLayout",
    "Render", "RenderBackend", "RenderEvents", "Resources", "Time", "SceneManager", "SettingsManager",
    "ShadowmapBufferSystem", "StringsStorageSystem", "TextureConvertSystem", "SceneEnvironmentSystem", "LightingBakeSystem",
    "UIDebugTextSystem", "LuaSystem", "ImGuiTestSystem", "ImGuiExamplesWindow", "MeshColliderStorageSystem",
    "PhysicsSystem", "AudioSystem", "AudioSystemInternal", "AssetBrowser", "AssetPreviewSystem",
    "DbgSceneSelectionScreen", "Editor", "EditorAssetDatabase", "EditorCameraSystem", "EditorUI", "OnScreenLogWindow",
    "OnScreenLogSystem", "TextureViewerSystem", "TinyProfilerUI", "UndoSystem", "LuaConsoleInternal", "LuaConsole",
    "GameEvents", "DuskwarrenGame"};

/// The scene systems in registration order.
inline constexpr std::string_view kSceneSystems[] = {
    "SceneDbgInstance", "DecalAmountLimiterSystem", "DecalSystem", "GameplayRenderData", "GlobalInputsState",
    "SceneInput", "ParticleSystem", "SceneTime", "UISystem", "PhysicsWorld", "ProbeGridDrawerSystem",
    "BulletDecalsSystem", "BulletSystem", "CorpseRemoveSystem"};

/// The order of systems that are in neither table.
inline constexpr int32_t kUnlisted = 1 << 16;

/// A system's position in its table, or kUnlisted.
constexpr int32_t Of(std::string_view systemName)
{
    for (size_t i = 0; i < std::size(kGlobalSystems); ++i)
        if (kGlobalSystems[i] == systemName)
            return static_cast<int32_t>(i);
    for (size_t i = 0; i < std::size(kSceneSystems); ++i)
        if (kSceneSystems[i] == systemName)
            return static_cast<int32_t>(i);
    return kUnlisted;
}
} // namespace SystemRegistrationOrder

/// What every system registrator has: the system's name, its update order and the explicit
/// order that breaks ties between equal update orders.
class AbstractSystemRegistratorBase
{
public:
    /// A registrator whose tie order is the system's position in the registration table.
    explicit AbstractSystemRegistratorBase(const char* inSystemName)
        : AbstractSystemRegistratorBase(inSystemName, SystemRegistrationOrder::Of(inSystemName ? inSystemName : ""))
    {
    }
    AbstractSystemRegistratorBase(const char* inSystemName, int32_t inRegistrationOrder)
        : systemName(inSystemName ? inSystemName : "")
        , registrationOrder(inRegistrationOrder)
    {
    }
    virtual ~AbstractSystemRegistratorBase() = default;

    /// The system's update order (lower runs first).
    virtual int32_t GetUpdateOrder() const = 0;
    /// Gives a newly created system this registrator's update order.
    void SetSystemPriority(SystemBase* ioSystem) const;

    const char* systemName;
    int32_t registrationOrder;
};

/// The registrator of a global system.
class SystemRegistratorBase : public AbstractSystemRegistratorBase
{
public:
    using AbstractSystemRegistratorBase::AbstractSystemRegistratorBase;
    /// Creates the system.
    virtual SystemBase* CreateSystem() = 0;
};

/// The registrator of a scene system.
class SceneSystemRegistratorBase : public AbstractSystemRegistratorBase
{
public:
    using AbstractSystemRegistratorBase::AbstractSystemRegistratorBase;
    /// Creates the system of scene.
    virtual SceneSystemBase* CreateSystem(const std::weak_ptr<Scene>& scene) = 0;
    /// Links a newly created scene system to its scene.
    static void SetScene(SceneSystemBase* ioSystem, const std::weak_ptr<Scene>& inScene);
};

/// Sorts registrators in place by update order, equal orders by their registration order,
/// and otherwise keeping their relative order.
template <class Registrator>
void SortRegistratorsByUpdateOrder(std::vector<Registrator*>& registrators)
{
    std::stable_sort(registrators.begin(), registrators.end(), [](const Registrator* a, const Registrator* b) {
        const int32_t orderA = a->GetUpdateOrder();
        const int32_t orderB = b->GetUpdateOrder();
        if (orderA != orderB)
            return orderA < orderB;
        return a->registrationOrder < b->registrationOrder;
    });
}
