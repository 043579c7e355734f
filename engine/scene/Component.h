#pragma once
// Component: the base of every behaviour attached to a game object (transforms, renderers,
// lights, colliders, scripts, the game's own behaviours). A component belongs to at most one
// game object, which holds it by shared pointer; the component keeps a weak link back. The
// scene it lives in enables and disables it (OnEnable, OnDisable) and runs its Update and
// RenderUpdate merged with the scene systems by update order.
//
// Every component class declares, in its reflection, what per-tick work it has:
//
//     REFLECT_BEGIN(Zombie)
//         REFLECT_COMPONENT_ATTRIBUTE();   // hasUpdate / hasRenderUpdate from the overrides
//     REFLECT_END()
//
// A class also declares `static constexpr int32_t updateOrder` to run earlier or later than
// the default 0. Classes that must run while the scene is edited carry ExecuteInEditModeAttribute.

#include "reflection/ClassAttribute.h"
#include "serialization/Object.h"

#include <cstdint>
#include <memory>
#include <type_traits>

class GameObject;

/// The class attribute by which a component class declares its per-tick work and its place
/// among the scene systems and component types. Also an Object (its first base, so that the
/// object and the attribute start at one address), like the field and method attributes: its
/// type "ComponentAttribute" has the parent "Object".
class ComponentAttribute : public Object, public ClassAttribute
{
    REFLECTED_CLASS(ComponentAttribute, Object)

public:
    ComponentAttribute()
        : ClassAttribute(true)
    {
    }

    bool hasRenderUpdate = false; ///< The class does work in RenderUpdate.
    bool hasUpdate = false;       ///< The class does work in Update.
    int32_t updateOrder = 0;      ///< Lower runs first.
};

/// Marks a component class whose callbacks and updates also run in a scene opened for editing.
class ExecuteInEditModeAttribute : public ClassAttribute
{
    REFLECTED_CLASS(ExecuteInEditModeAttribute)

public:
    ExecuteInEditModeAttribute()
        : ClassAttribute(true)
    {
    }
};

class Component : public Object
{
    REFLECTED_CLASS(Component, Object)

public:
    /// The order of the class among scene systems and component types.
    static constexpr int32_t updateOrder = 0;

    struct Flags
    {
        enum Enum : uint32_t
        {
            None = 0,
            IsEnabled = 1,          ///< Enabled in its scene.
            IgnoreRenderUpdate = 2, ///< Stays out of the render-update set while enabled.
            IgnoreUpdate = 4,       ///< Stays out of the update set while enabled.
        };
    };

    /// The two sets of enabled components a component can be in, by slot of sparseIndex.
    struct SparseIndex
    {
        enum Enum : int32_t
        {
            Update = 0,
            RenderUpdate = 1,
            Count = 2,
        };
    };

    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    Component() = default;
    Component(const Component&) = default;
    Component& operator=(const Component&) = default;
    ~Component() override = default;

    /// Called once per render tick while enabled, when the class has render-update work.
    virtual void RenderUpdate() {}
    /// Called once per fixed tick while enabled, when the class has update work.
    virtual void Update() {}
    /// Called when the component becomes enabled in its scene.
    virtual void OnEnable() {}
    /// Called when the component stops being enabled in its scene.
    virtual void OnDisable() {}
    /// Called by the editor to draw the component's gizmos.
    virtual void OnDrawGizmos() {}

    /// The owning game object, or null.
    std::shared_ptr<GameObject> gameObject() const { return m_gameObject.lock(); }
    /// True while the component is enabled in its scene.
    bool IsEnabled() const { return (flags & Flags::IsEnabled) != 0; }
    /// Asks the owner's scene to enable or disable the component; nothing outside a scene.
    void SetEnabled(bool enabled);

    /// The shared pointer to component held by its game object's component list; empty when
    /// the object is gone or does not list it.
    static std::shared_ptr<Component> ToSharedBase(const Component* component);
    /// ToSharedBase cast to the component's class.
    template <class T>
    static std::shared_ptr<T> ToShared(T* component)
    {
        static_assert(std::is_base_of_v<Component, T>, "ToShared takes a component");
        return std::static_pointer_cast<T>(ToSharedBase(component));
    }

    /// True when the given flag bit is set.
    bool HasFlag(Flags::Enum flag) const { return (flags & flag) != 0; }
    /// Sets or clears one flag bit (the scene owns IsEnabled; change the ignore flags only
    /// while the component is not enabled, or from its own OnEnable).
    void SetFlag(Flags::Enum flag, bool value)
    {
        flags = static_cast<Flags::Enum>(value ? (flags | flag) : (flags & ~static_cast<uint32_t>(flag)));
    }

    uint32_t sparseIndex[SparseIndex::Count] = {kNoSlot, kNoSlot};
    Flags::Enum flags = Flags::None;
    std::weak_ptr<GameObject> m_gameObject;
};

namespace qx::component_detail
{
/// Adds the ComponentAttribute of T to its type object: update work where T (or a base
/// below Component) overrides Update or RenderUpdate, and T's updateOrder.
template <class T>
ComponentAttribute* DeclareComponentAttribute(ReflectedTypeBase& type)
{
    static_assert(std::is_base_of_v<Component, T>, "component attributes belong to component classes");
    ComponentAttribute* attribute = type.AddAttributeInternal<ComponentAttribute>();
    // &T::Update has the class of the nearest declaration in its type.
    attribute->hasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    attribute->hasRenderUpdate = !std::is_same_v<decltype(&T::RenderUpdate), void (Component::*)()>;
    attribute->updateOrder = T::updateOrder;
    return attribute;
}
} // namespace qx::component_detail

/// Inside REFLECT_BEGIN(Class) of a component class: declares its ComponentAttribute.
#define REFLECT_COMPONENT_ATTRIBUTE() ::qx::component_detail::DeclareComponentAttribute<ThisClass>(type)
