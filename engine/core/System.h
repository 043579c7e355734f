#pragma once
// Systems: the long-lived service objects of the engine. A global system exists once per
// engine run and is reached from anywhere through its class (`Time::Get()`); a scene system
// exists once per loaded scene and is reached through the scene. Every system class is
// announced before the program's entry by one static registrator object in its source file:
//
//     static SystemRegistrator<Time> timeRegistrator("Time");
//
// The registrator adds itself to GameLibraryStaticStorage; SystemsManager then creates the
// global systems, initialises them in update order and terminates them in reverse.

#include "core/ReflectionMacros.h"
#include "core/Systems.h"

#include <cstdint>
#include <memory>
#include <type_traits>

class Component;
class ICamera;
class Scene;
class SceneSystemBase;

/// What a scene hands its scene systems when it draws.
struct SystemDrawParams
{
    const ICamera& camera;
    const ICamera& cameraForCulling;
};

/// The base of every system: the update order and the system slots, all doing nothing by default.
class SystemBase
{
    REFLECTED_CLASS(SystemBase)

public:
    /// The default update order; a system class declares its own constant to change it.
    static constexpr int32_t updateOrder = 0;

    virtual ~SystemBase() = default;

    /// Starts the system; false stops the engine's start-up.
    virtual bool Init() { return true; }
    /// Runs once per render tick.
    virtual void RenderUpdate() {}
    /// Runs once per fixed tick.
    virtual void Update() {}
    /// Draws the system's part of a scene (scene systems).
    virtual void Draw(const SystemDrawParams& params) { (void)params; }
    /// Stops the system; it is deleted right after.
    virtual void Term() {}

    /// The order the registrator gave the system (lower runs first).
    int32_t GetUpdateOrder() const { return m_updateOrder; }

    int32_t m_updateOrder = 0;
    /// False when the system's class keeps the empty Update or RenderUpdate of this base (the
    /// registrators, which know the class, say so): the walks over systems then skip the call.
    bool m_hasUpdate = true;
    bool m_hasRenderUpdate = true;
};

/// The singleton base of the global system T: the first constructed instance becomes the one
/// reached through Get(); destroying it clears the pointer, whatever other instances live.
template <class T>
class System : public SystemBase
{
public:
    System()
    {
        // While this constructor runs the object is not a T yet, so it is remembered as its
        // base and seen as a T from the first access on.
        if (!s_owner)
            s_owner = this;
    }
    ~System() override
    {
        if (s_owner == this)
        {
            s_owner = nullptr;
            s_instance = nullptr;
            s_resolved = false;
        }
    }
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    /// The running instance, or null.
    static T* Get() { return GetInternal(); }
    /// The singleton slot itself.
    static T*& GetInternal()
    {
        if (s_owner && !s_resolved)
        {
            s_instance = static_cast<T*>(s_owner);
            s_resolved = true;
        }
        return s_instance;
    }

private:
    static inline System* s_owner = nullptr;
    static inline T* s_instance = nullptr;
    static inline bool s_resolved = false;
};

/// The base of scene systems: a weak link to the owning scene.
class SceneSystemBase : public SystemBase
{
public:
    ~SceneSystemBase() override = default;

    /// The owning scene; empty once the scene is gone.
    std::shared_ptr<Scene> GetScene() const { return scene.lock(); }
    /// Called by the scene after its Init has taken every object in.
    virtual void OnAfterSceneLoaded() {}

    std::weak_ptr<Scene> scene;
};

namespace qx::systems_detail
{
/// Whether T declares an Update or RenderUpdate of its own (or inherits one from a class other
/// than SystemBase); a slot T cannot name counts as its own.
template <class T, class = void>
struct DeclaresUpdate : std::true_type
{
};
template <class T>
struct DeclaresUpdate<T, std::void_t<decltype(&T::Update)>>
    : std::bool_constant<!std::is_same_v<decltype(&T::Update), void (SystemBase::*)()>>
{
};
template <class T, class = void>
struct DeclaresRenderUpdate : std::true_type
{
};
template <class T>
struct DeclaresRenderUpdate<T, std::void_t<decltype(&T::RenderUpdate)>>
    : std::bool_constant<!std::is_same_v<decltype(&T::RenderUpdate), void (SystemBase::*)()>>
{
};

/// Tells system which of its tick slots the class Impl fills.
template <class Impl>
void MarkTickSlots(SystemBase* system)
{
    system->m_hasUpdate = DeclaresUpdate<Impl>::value;
    system->m_hasRenderUpdate = DeclaresRenderUpdate<Impl>::value;
}

/// The scene system of type held by scene, or null (also for a null scene).
SceneSystemBase* FindSceneSystem(const Scene* scene, ReflectedTypeBase* type);
/// The scene system of type held by the scene of component's game object; null for a null
/// component, a component whose game object is gone and an object in no scene.
SceneSystemBase* FindSceneSystemOfComponent(const Component* component, ReflectedTypeBase* type);
/// Appends a global system registrator to this image's GameLibraryStaticStorage.
void AddToStaticStorage(SystemRegistratorBase* registrator);
/// Appends a scene system registrator to this image's GameLibraryStaticStorage.
void AddToStaticStorage(SceneSystemRegistratorBase* registrator);
} // namespace qx::systems_detail

/// The base of the scene system T, reached through the scene.
template <class T>
class SceneSystem : public SceneSystemBase
{
public:
    /// The T of scene, or null.
    static T* Get(const std::shared_ptr<Scene>& scene)
    {
        return static_cast<T*>(qx::systems_detail::FindSceneSystem(scene.get(), T::TypeOf()));
    }
    /// The T of the scene that component's game object belongs to, or null.
    static T* Get(const Component* component)
    {
        return static_cast<T*>(qx::systems_detail::FindSceneSystemOfComponent(component, T::TypeOf()));
    }
};

inline void AbstractSystemRegistratorBase::SetSystemPriority(SystemBase* ioSystem) const
{
    if (ioSystem)
        ioSystem->m_updateOrder = GetUpdateOrder();
}

inline void SceneSystemRegistratorBase::SetScene(SceneSystemBase* ioSystem, const std::weak_ptr<Scene>& inScene)
{
    if (ioSystem)
        ioSystem->scene = inScene;
}

/// The registrator of the global system T, created as Impl (T itself or a class derived from it).
template <class T, class Impl = T>
class SystemRegistrator final : public SystemRegistratorBase
{
public:
    /// Registers the system under name, its ties broken by the registration table.
    explicit SystemRegistrator(const char* name)
        : SystemRegistratorBase(name)
    {
        qx::systems_detail::AddToStaticStorage(this);
    }
    /// Registers the system under name with an explicit tie order.
    SystemRegistrator(const char* name, int32_t inRegistrationOrder)
        : SystemRegistratorBase(name, inRegistrationOrder)
    {
        qx::systems_detail::AddToStaticStorage(this);
    }

    int32_t GetUpdateOrder() const override { return Impl::updateOrder; }

    SystemBase* CreateSystem() override
    {
        static_assert(std::is_base_of_v<T, Impl>);
        Impl* system = new Impl();
        SetSystemPriority(system);
        qx::systems_detail::MarkTickSlots<Impl>(system);
        return system;
    }
};

/// The registrator of the scene system T, created as Impl.
template <class T, class Impl = T>
class SceneSystemRegistrator final : public SceneSystemRegistratorBase
{
public:
    /// Registers the scene system under name, its ties broken by the registration table.
    explicit SceneSystemRegistrator(const char* name)
        : SceneSystemRegistratorBase(name)
    {
        qx::systems_detail::AddToStaticStorage(this);
    }
    /// Registers the scene system under name with an explicit tie order.
    SceneSystemRegistrator(const char* name, int32_t inRegistrationOrder)
        : SceneSystemRegistratorBase(name, inRegistrationOrder)
    {
        qx::systems_detail::AddToStaticStorage(this);
    }

    int32_t GetUpdateOrder() const override { return Impl::updateOrder; }

    SceneSystemBase* CreateSystem(const std::weak_ptr<Scene>& inScene) override
    {
        static_assert(std::is_base_of_v<T, Impl>);
        Impl* system = new Impl();
        SetSystemPriority(system);
        qx::systems_detail::MarkTickSlots<Impl>(system);
        SetScene(system, inScene);
        return system;
    }
};
