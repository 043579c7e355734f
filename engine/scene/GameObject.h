#pragma once
// GameObject: a node of a scene. It carries an ordered list of components and an ordered
// list of children, both held by shared pointers, and weak links to its parent and its
// scene. It has a tag (its name, not unique), a layer 0 to 63 read by cameras and queries,
// its own active and static flags, and run-time flags that the scene derives from them.
// Inside a scene every change of components, parent or activity goes through the scene, so
// that component callbacks and the scene's sets stay in step; outside a scene the same calls
// only change the lists and flags. Writing, reading and copying a game object takes its
// whole subtree along: components and children are owned objects of the object forms.

#include "reflection/Reflection.h"
#include "scene/Component.h"
#include "serialization/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Scene;
class Transform;

class GameObject : public Object, public ISerializable, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(GameObject, Object)

public:
    struct Flags
    {
        enum Enum : uint8_t
        {
            None = 0,
            IsActiveSelf = 1,              ///< Active as far as the object alone is concerned.
            IsStaticSelf = 2,              ///< Marked static.
            IsInheritStaticFromParent = 4, ///< The static state follows the parent.
        };
    };

    struct RuntimeFlags
    {
        enum Enum : uint8_t
        {
            None = 0,
            IsActiveInHierarchy = 1, ///< Active itself with every ancestor active (kept by the scene).
            IsHiddenInInspector = 2, ///< The editor's outliner and picking skip the object.
            DontSerialize = 4,       ///< Left out when the scene writes its objects.
            IsInActiveScene = 8,     ///< Taken into an initialised scene.
            IsStaticInHierarchy = 16, ///< The effective static state.
        };
    };

    struct Layer
    {
        enum Enum : uint8_t
        {
            Default = 0,
            ReservedPhysics = 63,
            Count = 64,
        };
        /// "layer N" for every layer.
        static std::string GetName(Enum layer);
    };

    struct LayerMask
    {
        enum Enum : uint64_t
        {
            None = 0,
            All = ~0ull,
        };
        /// The mask holding only layer.
        static constexpr Enum FromLayer(Layer::Enum layer) { return static_cast<Enum>(1ull << (layer & 63)); }
        /// True when mask admits layer.
        static constexpr bool Contains(Enum mask, Layer::Enum layer) { return (mask & FromLayer(layer)) != 0; }
    };

    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    GameObject() = default;
    GameObject(const GameObject&) = default;
    GameObject& operator=(const GameObject&) = default;
    ~GameObject() override = default;

    /// The first component whose dynamic type is assignable to type; null for none or a null type.
    std::shared_ptr<Component> GetComponent(const ReflectedTypeBase* type) const;
    /// The same with the type registered under typeName ("Unknown type" warning when none).
    std::shared_ptr<Component> GetComponent(std::string_view typeName) const;
    /// The first component of class T or derived from it.
    template <class T>
    std::shared_ptr<T> GetComponent() const
    {
        return std::static_pointer_cast<T>(GetComponent(T::TypeOf()));
    }
    /// The object's Transform, or null.
    std::shared_ptr<Transform> transform() const;
    /// GetComponent on this object, then on each ancestor in turn.
    std::shared_ptr<Component> GetComponentInParent(const ReflectedTypeBase* type) const;
    /// The components, in order.
    const std::vector<std::shared_ptr<Component>>& GetComponents() const { return components; }

    /// Adds a detached component: through the scene (which enables it when the object is
    /// active) when the object is in one, else only to the list.
    void AddComponent(const std::shared_ptr<Component>& component);
    /// Creates and adds a component of the registered, non-abstract component type typeName;
    /// anything else warns and gives null.
    std::shared_ptr<Component> AddComponent(std::string_view typeName);
    /// Creates and adds a T.
    template <class T>
    std::shared_ptr<T> AddComponent()
    {
        return std::static_pointer_cast<T>(AddComponent(std::string_view(T::TypeOf()->GetName())));
    }
    /// Disables (in a scene) and removes a component; one not in the list changes nothing.
    void RemoveComponent(std::shared_ptr<Component>& component);

    /// The parent, or null for a root.
    std::shared_ptr<GameObject> GetParent() const { return parent.lock(); }
    /// Makes newParent (null: none) the parent. Refuses, with an error, to make the object its
    /// own ancestor. Moving under a parent of another scene moves the subtree to that scene.
    void SetParent(const std::shared_ptr<GameObject>& newParent);
    /// The children, in order.
    const std::vector<std::shared_ptr<GameObject>>& GetDirectChildren() const { return children; }
    /// Calls f with this object, then with each descendant, depth first, parents first.
    template <class F>
    void ForSelfAndEachChildRecursive(F&& f)
    {
        f(GetShared());
        // A copy: f may change the list.
        const std::vector<std::shared_ptr<GameObject>> childrenCopy = children;
        for (const std::shared_ptr<GameObject>& child : childrenCopy)
            if (child)
                child->ForSelfAndEachChildRecursive(f);
    }
    /// True when other is this object or one of its ancestors.
    bool IsSelfOrAncestor(const GameObject* other) const;

    /// The scene, or null.
    std::shared_ptr<Scene> GetScene() const { return sceneWeak.lock(); }
    /// A shared pointer to this object; empty when it is not held by one.
    std::shared_ptr<GameObject> GetShared();
    /// A shared pointer to this object; empty when it is not held by one.
    std::shared_ptr<const GameObject> GetShared() const;

    /// The object's own active flag.
    bool IsActiveSelf() const { return (flags & Flags::IsActiveSelf) != 0; }
    /// Active with every ancestor, in an initialised scene.
    bool IsActiveInHierarchy() const { return HasRuntimeFlag(RuntimeFlags::IsActiveInHierarchy); }
    /// Sets the own active flag; in a scene also (de)activates the subtree.
    void SetActive(bool active);
    /// The effective static state.
    bool IsStatic() const { return HasRuntimeFlag(RuntimeFlags::IsStaticInHierarchy); }
    /// Sets IsStaticSelf and recomputes the static state.
    void SetStatic(bool isStatic);
    /// Sets IsInheritStaticFromParent and recomputes the static state.
    void SetInheritStaticFromParent(bool inherit);
    /// Recomputes the static state and, where it changed, that of the children.
    void InternalOnStaticStateUpdated();

    /// True when component is in the list at an index at or past the inherited ones.
    bool OwnsComponent(const std::shared_ptr<Component>& component) const;
    /// True when child is in the children at an index at or past the inherited ones.
    bool OwnsChild(const std::shared_ptr<GameObject>& child) const;

    /// The layer.
    Layer::Enum GetLayer() const { return layer; }
    /// Sets the layer (0 to 63; larger values are wrapped into that range).
    void SetLayer(Layer::Enum inLayer) { layer = static_cast<Layer::Enum>(inLayer & 63); }

    bool HasFlag(Flags::Enum flag) const { return (flags & flag) != 0; }
    void SetFlag(Flags::Enum flag, bool value)
    {
        flags = static_cast<Flags::Enum>(value ? (flags | flag) : (flags & ~flag));
    }
    bool HasRuntimeFlag(RuntimeFlags::Enum flag) const { return (runtimeFlags & flag) != 0; }
    void SetRuntimeFlag(RuntimeFlags::Enum flag, bool value)
    {
        runtimeFlags = static_cast<RuntimeFlags::Enum>(value ? (runtimeFlags | flag) : (runtimeFlags & ~flag));
    }

    /// The tag as stem, number 0.
    ObjectId GetName() const override { return {tag, 0}; }
    /// "GameObject '" + tag + "'".
    std::string GetDbgName() const override;

    bool Deserialize(const TextSerializer& serializer) override;
    bool Serialize(TextSerializer& serializer) const override;
    bool Deserialize(const BinarySerializer& serializer) override;
    bool Serialize(BinarySerializer& serializer) const override;
    /// Drops unresolved entries (with a warning), links components and children to this
    /// object, takes new children into the object's scene and re-applies the active state.
    void OnAfterDeserializeCallback() override;

    Flags::Enum flags = Flags::IsActiveSelf;
    RuntimeFlags::Enum runtimeFlags = RuntimeFlags::None;
    Layer::Enum layer = Layer::Default;
    std::string tag;
    uint32_t sparseIndex[2] = {kNoSlot, kNoSlot};
    std::vector<std::shared_ptr<Component>> components;
    std::weak_ptr<Scene> sceneWeak;
    std::weak_ptr<GameObject> parent;
    std::vector<std::shared_ptr<GameObject>> children;
    size_t inheritedComponentsCount = 0;
    size_t inheritedChildrenCount = 0;
};

REFLECT_FLAGS_ENUM(GameObject::Flags::Enum, "GameObject::Flags::Enum", None, IsActiveSelf, IsStaticSelf,
                   IsInheritStaticFromParent)
REFLECT_ENUM_EX(GameObject::Layer::Enum, "GameObject::Layer::Enum", false, true, Default, ReservedPhysics, Count)
REFLECT_ENUM_EX(GameObject::LayerMask::Enum, "GameObject::LayerMask::Enum", true, false, None)
