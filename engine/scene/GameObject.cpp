// GameObject: components and children, re-parenting (within a scene and across scenes),
// activation and static state, and the object's text form with inherited (prefab) entries.

#include "scene/GameObject.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "scene/AssetBrowserCreatableAttribute.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "serialization/BinarySerializer.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/TextSerializer.h"

#include <algorithm>
#include <vector>

namespace
{
/// True when both weak pointers share one control block (or both are empty).
template <class T>
bool SameLink(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b)
{
    // Compares control blocks without locking, so expired links still compare properly and two
    // objects outside any scene count as linked alike.
    return !a.owner_before(b) && !b.owner_before(a);
}

/// Appends read to list, telling the serializer that the pointer requests recorded for the
/// entries (those already in list too, when its storage moves) now target their new places.
template <class T>
void AppendRead(const TextSerializer& serializer, std::vector<std::shared_ptr<T>>& list,
                std::vector<std::shared_ptr<T>>& read)
{
    using Entry = std::shared_ptr<T>;
    // Into an empty list the read storage itself is taken over: nothing moves, so the pending
    // requests into it stay where they are.
    if (list.empty())
    {
        list.swap(read);
        return;
    }
    // With 3 entries in list and 2 in read, requests into the old three follow to list.data(), and
    // those into read to list.data() + 3.
    const size_t oldSize = list.size();
    Entry* oldData = list.data();
    // Room for all entries is made in one step, so the old entries move at most once and the
    // push_backs below move nothing.
    list.reserve(oldSize + read.size());
    if (oldData && oldSize > 0 && list.data() != oldData)
        serializer.MoveRequestedPointers(oldData, oldSize * sizeof(Entry), list.data());
    for (Entry& entry : read)
        list.push_back(std::move(entry));
    // The entries of read have been moved from, but its size and addresses are unchanged, so they
    // still name the places the requests were recorded for.
    if (!read.empty())
        serializer.MoveRequestedPointers(read.data(), read.size() * sizeof(Entry), list.data() + oldSize);
}
} // namespace

std::string GameObject::Layer::GetName(Enum layer)
{
    return "layer " + std::to_string(static_cast<int>(layer));
}

// --- Components ----------------------------------------------------------------------

std::shared_ptr<Component> GameObject::GetComponent(const ReflectedTypeBase* type) const
{
    // The first match in list order wins, and a component of a derived class counts. Inherited
    // entries stand before own ones, so an inherited match comes first.
    if (!type)
        return nullptr;
    // A component's type and its parents are classes, so a class type is found on that walk
    // and a shared-pointer type on none: the walk alone decides, as IsAssignable would.
    for (const std::shared_ptr<Component>& component : components)
        if (component)
            for (const ReflectedTypeBase* own = component->GetType(); own; own = own->GetParentType())
                if (own == type)
                    return component;
    return nullptr;
}

std::shared_ptr<Component> GameObject::GetComponent(std::string_view typeName) const
{
    ReflectedTypeBase* type = GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetTypeByName(typeName);
    // An unknown name is logged, while a known type the object lacks gives null silently. The view
    // need not end in a zero, so its length is passed to the log.
    if (!type)
    {
        LOG_WARNING("Unknown type %.*s", static_cast<int>(typeName.size()), typeName.data());
        return nullptr;
    }
    return GetComponent(type);
}

std::shared_ptr<Transform> GameObject::transform() const
{
    return GetComponent<Transform>();
}

std::shared_ptr<Component> GameObject::GetComponentInParent(const ReflectedTypeBase* type) const
{
    if (!type)
        return nullptr;
    if (std::shared_ptr<Component> own = GetComponent(type))
        return own;
    for (std::shared_ptr<GameObject> ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
        if (std::shared_ptr<Component> found = ancestor->GetComponent(type))
            return found;
    return nullptr;
}

void GameObject::AddComponent(const std::shared_ptr<Component>& component)
{
    if (!component)
        return;
    const std::shared_ptr<Scene> scene = GetScene();
    const std::shared_ptr<GameObject> self = GetShared();
    // A scene takes over the whole job. Without one, or when no shared pointer holds this object,
    // the list and the back link are set here; self may then be null and the link stays empty.
    if (scene && self)
    {
        scene->AddComponent(self, component);
        return;
    }
    // Appended after the inherited part, so the entry counts as the object's own.
    components.push_back(component);
    component->m_gameObject = self;
}

std::shared_ptr<Component> GameObject::AddComponent(std::string_view typeName)
{
    ReflectedTypeBase* type = GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetTypeByName(typeName);
    if (!type)
    {
        LOG_WARNING("Unknown type %.*s", static_cast<int>(typeName.size()), typeName.data());
        return nullptr;
    }
    // Reachable from scripts: only a component class may become a component.
    if (type->IsSharedPtr() || type->IsQxVector() || type->IsEnum() ||
        !ReflectedTypeBase::IsAssignable(Component::TypeOf(), type))
    {
        LOG_WARNING("Type %s is not a component type, not added to %s", type->GetName(), GetDbgName().c_str());
        return nullptr;
    }
    const std::shared_ptr<void> value = type->MakeShared();
    if (!value)
    {
        LOG_WARNING("Type %s cannot be created (abstract?), not added to %s", type->GetName(), GetDbgName().c_str());
        return nullptr;
    }
    // Shares ownership with value, so the deleter that came with it still runs, but points at the
    // Component. The cast from void* needs Component to sit at the very start of the made object.
    std::shared_ptr<Component> component(value, static_cast<Component*>(value.get()));
    AddComponent(component);
    return component;
}

void GameObject::RemoveComponent(std::shared_ptr<Component>& component)
{
    if (!component)
        return;
    const std::shared_ptr<Scene> scene = GetScene();
    const std::shared_ptr<GameObject> self = GetShared();
    if (scene && self)
    {
        scene->RemoveComponent(self, component);
        return;
    }
    // Outside a scene, a component that is not in the list is ignored.
    const auto it = std::find(components.begin(), components.end(), component);
    if (it == components.end())
        return;
    // An inherited entry leaves the inherited part shorter, so own entries stay own.
    if (static_cast<size_t>(it - components.begin()) < inheritedComponentsCount)
        --inheritedComponentsCount;
    // With 2 inherited entries, erasing index 1 leaves a count of 1, and the first own entry moves
    // from index 2 to 1, still just past the inherited part. component may be a reference to the
    // erased entry, so it is not used after this.
    components.erase(it);
}

bool GameObject::OwnsComponent(const std::shared_ptr<Component>& component) const
{
    // Position alone decides: indexes below inheritedComponentsCount came from the parent object's
    // data. With 3 entries and a count of 2, index 2 is own; a component not in the list is not
    // owned.
    const auto it = std::find(components.begin(), components.end(), component);
    return it != components.end() && static_cast<size_t>(it - components.begin()) >= inheritedComponentsCount;
}

bool GameObject::OwnsChild(const std::shared_ptr<GameObject>& child) const
{
    const auto it = std::find(children.begin(), children.end(), child);
    return it != children.end() && static_cast<size_t>(it - children.begin()) >= inheritedChildrenCount;
}

// --- Hierarchy -----------------------------------------------------------------------

std::shared_ptr<GameObject> GameObject::GetShared()
{
    // lock() gives null when no shared pointer holds the object, as during its destruction, where
    // shared_from_this() would throw.
    return std::static_pointer_cast<GameObject>(weak_from_this().lock());
}

std::shared_ptr<const GameObject> GameObject::GetShared() const
{
    return std::static_pointer_cast<const GameObject>(weak_from_this().lock());
}

bool GameObject::IsSelfOrAncestor(const GameObject* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    // In a chain A, B, C from the top, C.IsSelfOrAncestor(A) is true and A.IsSelfOrAncestor(C)
    // false. The walk relies on parent chains without loops, which is why SetParent refuses to
    // close one.
    for (std::shared_ptr<GameObject> ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
        if (ancestor.get() == other)
            return true;
    return false;
}

void GameObject::SetParent(const std::shared_ptr<GameObject>& newParent)
{
    // The question is put to newParent: if this object is found at or above it, the link would
    // close a loop. A null newParent passes and just detaches the object.
    if (newParent && newParent->IsSelfOrAncestor(this))
    {
        LOG_ERROR("%s cannot become a child of %s: it is that object or one of its ancestors", GetDbgName().c_str(),
                  newParent->GetDbgName().c_str());
        return;
    }
    // Keeps the object alive to the end: the old parent's list may hold the last other reference,
    // dropped by the erase below.
    const std::shared_ptr<GameObject> self = GetShared();
    // Detaching to null is not a change of scene. A new parent outside any scene is one for an
    // object in a scene: it leaves its scene and joins none.
    const bool changesScene = newParent && !SameLink(sceneWeak, newParent->sceneWeak);
    // Across scenes the object leaves its old scene first (which also detaches it from its
    // old parent), so that it ends under the new parent and in the new parent's scene.
    if (changesScene && self)
        if (const std::shared_ptr<Scene> oldScene = GetScene())
            oldScene->RemoveGameObject(self);

    if (const std::shared_ptr<GameObject> oldParent = GetParent())
    {
        std::vector<std::shared_ptr<GameObject>>& siblings = oldParent->children;
        const auto it = std::find_if(siblings.begin(), siblings.end(),
                                     [this](const std::shared_ptr<GameObject>& c) { return c.get() == this; });
        if (it != siblings.end())
        {
            // Same correction as in RemoveComponent: without it the first own sibling would be
            // counted as inherited and left out of the text form.
            if (static_cast<size_t>(it - siblings.begin()) < oldParent->inheritedChildrenCount)
                --oldParent->inheritedChildrenCount;
            siblings.erase(it);
        }
    }
    parent = newParent;
    if (newParent && self)
    {
        // Added at the end, thus as an own child; setting the same parent again moves the object
        // there too. The links are complete before AddGameObject hands the object to the scene.
        newParent->children.push_back(self);
        if (changesScene)
            if (const std::shared_ptr<Scene> newScene = newParent->GetScene())
                newScene->AddGameObject(self);
    }
    // Runs last, when parent, lists and scene are settled, and also when the parent did not
    // change.
    if (const std::shared_ptr<Transform> ownTransform = transform())
        ownTransform->OnParentChanged();
}

// --- Activity and static state -------------------------------------------------------

void GameObject::SetActive(bool active)
{
    // Outside a scene (every object while it is being read) only the flag changes: the object's
    // own shared pointer is taken only when a scene is there to receive it.
    if (const std::shared_ptr<Scene> scene = GetScene())
    {
        if (const std::shared_ptr<GameObject> self = GetShared())
        {
            scene->SetGameObjectActive(self, active);
            return;
        }
    }
    SetFlag(Flags::IsActiveSelf, active);
}

void GameObject::SetStatic(bool isStatic)
{
    // Has no effect on the computed state while the object inherits from a parent; the flag is
    // kept for when it does not.
    SetFlag(Flags::IsStaticSelf, isStatic);
    InternalOnStaticStateUpdated();
}

void GameObject::SetInheritStaticFromParent(bool inherit)
{
    SetFlag(Flags::IsInheritStaticFromParent, inherit);
    InternalOnStaticStateUpdated();
}

void GameObject::InternalOnStaticStateUpdated()
{
    // The own flag counts unless inheriting is on and a parent exists; a root that inherits falls
    // back to its own flag.
    bool isStatic = HasFlag(Flags::IsStaticSelf);
    if (HasFlag(Flags::IsInheritStaticFromParent))
        if (const std::shared_ptr<GameObject> p = GetParent())
            isStatic = p->IsStatic();
    // Descendants take only this result from the object, so an unchanged one ends the walk here.
    if (isStatic == IsStatic())
        return;
    // Set before the children are visited, since those that inherit read it through their parent.
    SetRuntimeFlag(RuntimeFlags::IsStaticInHierarchy, isStatic);
    // A copy, so that the loop holds its entries and is not upset if the list changes.
    const std::vector<std::shared_ptr<GameObject>> childrenCopy = children;
    for (const std::shared_ptr<GameObject>& child : childrenCopy)
        if (child)
            child->InternalOnStaticStateUpdated();
}

std::string GameObject::GetDbgName() const
{
    return "GameObject '" + tag + "'";
}

// --- Stored forms --------------------------------------------------------------------

bool GameObject::Serialize(TextSerializer& serializer) const
{
    using ComponentList = std::vector<std::shared_ptr<Component>>;
    using ChildList = std::vector<std::shared_ptr<GameObject>>;
    TextSerializer componentsNode = serializer.Child("components");
    componentsNode.isOwningField = true;
    TextSerializer childrenNode = serializer.Child("children");
    childrenNode.isOwningField = true;
    const ReflectedTypeBase* componentListType = GetReflectedType<ComponentList>();
    const ReflectedTypeBase* childListType = GetReflectedType<ChildList>();
    // A merging serializer gets the whole lists, inherited entries included. In both forms an
    // empty list is not written.
    if (serializer.IsMergeParentWhenSerializing())
    {
        if (!components.empty())
            componentListType->Serialize(componentsNode, &components);
        if (!children.empty())
            childListType->Serialize(childrenNode, &children);
    }
    else
    {
        // Only the object's own entries: the inherited ones come from its parent object.
        const size_t firstOwnComponent = std::min(inheritedComponentsCount, components.size());
        // The start is capped at the list's size, which keeps begin() + firstOwnComponent within
        // the list. With 3 components and 2 inherited, one is written: index 2.
        if (firstOwnComponent < components.size())
        {
            const ComponentList own(components.begin() + static_cast<std::ptrdiff_t>(firstOwnComponent), components.end());
            componentListType->Serialize(componentsNode, &own);
        }
        const size_t firstOwnChild = std::min(inheritedChildrenCount, children.size());
        if (firstOwnChild < children.size())
        {
            const ChildList own(children.begin() + static_cast<std::ptrdiff_t>(firstOwnChild), children.end());
            childListType->Serialize(childrenNode, &own);
        }
    }
    // A field left out here keeps the value it has when read back, since Deserialize passes over
    // undefined nodes.
    if (!serializer.IsSkipSerialization("tag"))
    {
        TextSerializer tagNode = serializer.Child("tag");
        tagNode << tag;
    }
    if (!serializer.IsSkipSerialization("flags"))
    {
        TextSerializer flagsNode = serializer.Child("flags");
        GetReflectedType<Flags::Enum>()->Serialize(flagsNode, &flags);
    }
    if (!serializer.IsSkipSerialization("layer"))
    {
        TextSerializer layerNode = serializer.Child("layer");
        layerNode << static_cast<int32_t>(layer);
    }
    return true;
}

bool GameObject::Deserialize(const TextSerializer& serializer)
{
    // A resetting call only clears the lists and returns; it reads no nodes.
    if (serializer.IsResetting())
    {
        // Back to defaults before the asset is read again: no children, no components.
        const std::shared_ptr<Scene> scene = GetScene();
        const std::shared_ptr<GameObject> self = GetShared();
        const bool inScene = scene && self;
        const bool wasActive = IsActiveSelf();
        if (inScene)
        {
            // The object is inactive while its lists are taken apart; its former state comes back
            // once they are empty.
            scene->SetGameObjectActive(self, false);
            while (!children.empty())
            {
                const std::shared_ptr<GameObject> child = children.front();
                if (child && child->GetScene() == scene)
                    scene->RemoveGameObject(child); // detaches it from this object
                // Null entries, children of another scene and children the scene did not detach
                // are taken out by hand. Without this the front would never change and the loop
                // would not end.
                if (!children.empty() && children.front() == child)
                {
                    children.erase(children.begin());
                    if (child)
                        child->parent.reset();
                }
            }
        }
        for (const std::shared_ptr<GameObject>& child : children)
            if (child)
                child->parent.reset();
        children.clear();
        inheritedChildrenCount = 0;
        // A component that is still held elsewhere must not name this object as its owner any
        // more.
        for (const std::shared_ptr<Component>& component : components)
            if (component)
                component->m_gameObject.reset();
        components.clear();
        inheritedComponentsCount = 0;
        if (inScene)
            scene->SetGameObjectActive(self, wasActive);
        return true;
    }

    // A second read (the object's own data over its parent object's) appends to the first.
    inheritedComponentsCount = components.size();
    {
        // The count was taken before the append: if the parent object's data gave 2 components and
        // the own data adds 1, the count is 2 and index 2 is own. On a first read into an empty
        // object it is 0.
        TextSerializer componentsNode = serializer.Child("components");
        componentsNode.isOwningField = true;
        // Read apart from the list, so that the entries already there stay; AppendRead joins the
        // two.
        std::vector<std::shared_ptr<Component>> read;
        GetReflectedType<std::vector<std::shared_ptr<Component>>>()->Deserialize(componentsNode, &read);
        AppendRead(serializer, components, read);
    }
    inheritedChildrenCount = children.size();
    {
        TextSerializer childrenNode = serializer.Child("children");
        childrenNode.isOwningField = true;
        std::vector<std::shared_ptr<GameObject>> read;
        GetReflectedType<std::vector<std::shared_ptr<GameObject>>>()->Deserialize(childrenNode, &read);
        AppendRead(serializer, children, read);
    }
    // An undefined node leaves the value alone, so own data that omits a field keeps what the
    // parent object's data set.
    if (const TextSerializer tagNode = serializer.Child("tag"); tagNode.IsDefined())
        tagNode >> tag;
    if (const TextSerializer flagsNode = serializer.Child("flags"); flagsNode.IsDefined())
        GetReflectedType<Flags::Enum>()->Deserialize(flagsNode, &flags);
    if (const TextSerializer layerNode = serializer.Child("layer"); layerNode.IsDefined())
    {
        // Read as an integer, since a stored number may name no layer; 64 or -1 is refused with a
        // warning and the read still succeeds.
        int32_t value = layer;
        if (layerNode >> value)
        {
            if (value >= 0 && value < Layer::Count)
                layer = static_cast<Layer::Enum>(value);
            else
                LOG_WARNING("%s: layer %d is outside 0 to 63, kept layer %d", GetDbgName().c_str(), value,
                            static_cast<int>(layer));
        }
    }
    return true;
}

bool GameObject::Serialize(BinarySerializer& serializer) const
{
    BinarySerializer owning(serializer.context, true);
    // The order of the parts must match the reads in Deserialize: components, children, tag,
    // flags, layer.
    bool written = GetReflectedType<std::vector<std::shared_ptr<Component>>>()->Serialize(owning, &components);
    // The call stands left of && written, so each part is written even after an earlier one
    // failed; a failure still shows in the result.
    written = GetReflectedType<std::vector<std::shared_ptr<GameObject>>>()->Serialize(owning, &children) && written;
    written = serializer.WriteString(tag) && written;
    written = serializer.Write(flags) && written;
    written = serializer.Write(layer) && written;
    return written;
}

bool GameObject::Deserialize(const BinarySerializer& serializer)
{
    // The binary form holds the whole lists: nothing is inherited.
    inheritedComponentsCount = 0;
    inheritedChildrenCount = 0;
    const BinarySerializer owning(serializer.context, true);
    // Stops at the first failed read, as what follows would not line up; parts read so far stay in
    // the object.
    if (!GetReflectedType<std::vector<std::shared_ptr<Component>>>()->Deserialize(owning, &components))
        return false;
    if (!GetReflectedType<std::vector<std::shared_ptr<GameObject>>>()->Deserialize(owning, &children))
        return false;
    if (!serializer.ReadString(tag))
        return false;
    if (!serializer.Read(&flags, sizeof(flags)))
        return false;
    // Read into a local, so a value past the last layer never reaches the field.
    Layer::Enum readLayer = layer;
    if (!serializer.Read(&readLayer, sizeof(readLayer)))
        return false;
    if (readLayer >= Layer::Count)
    {
        LOG_WARNING("%s: layer %d is outside 0 to 63, kept layer %d", GetDbgName().c_str(), static_cast<int>(readLayer),
                    static_cast<int>(layer));
        // The bytes were consumed and the reading position is right, so a bad layer does not fail
        // the object.
        return true;
    }
    layer = readLayer;
    return true;
}

void GameObject::OnAfterDeserializeCallback()
{
    const bool wasActive = IsActiveSelf();
    // Inactive while the links are mended; the last line restores the state, so activation happens
    // with owner and parent links in place.
    SetActive(false);
    const std::shared_ptr<GameObject> self = GetShared();
    // The index moves on only when the entry stays: after an erase the next entry stands at i.
    for (size_t i = 0; i < components.size();)
    {
        if (!components[i])
        {
            components.erase(components.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < inheritedComponentsCount)
                --inheritedComponentsCount;
            LOG_WARNING("nullptr component in '%s'", NameForLog(this));
            continue;
        }
        components[i]->m_gameObject = self;
        ++i;
    }
    const std::shared_ptr<Scene> scene = GetScene();
    // This object's ancestors, walked once for the loop test of every child below (instead of
    // once per child); walked again only after a scene took in a child, whose callbacks may
    // re-parent anything. The first few are kept in place, deeper ones in a list.
    constexpr size_t kInlineAncestors = 32;
    const GameObject* inlineAncestors[kInlineAncestors];
    std::vector<const GameObject*> moreAncestors;
    size_t ancestorCount = 0;
    bool ancestorsKnown = false;
    const auto isAncestor = [&](const GameObject* object) {
        if (!ancestorsKnown)
        {
            ancestorCount = 0;
            moreAncestors.clear();
            for (std::shared_ptr<GameObject> up = parent.lock(); up; up = up->parent.lock())
            {
                // With 40 ancestors, 32 go in place and 8 in the list; ancestorCount says 40 and
                // is capped again for the search below.
                if (ancestorCount < kInlineAncestors)
                    inlineAncestors[ancestorCount] = up.get();
                else
                    moreAncestors.push_back(up.get());
                ++ancestorCount;
                // A parent chain that comes back to this object holds every object on it.
                if (up.get() == this)
                    break;
            }
            ancestorsKnown = true;
        }
        const size_t inlineCount = std::min(ancestorCount, kInlineAncestors);
        return std::find(inlineAncestors, inlineAncestors + inlineCount, object) != inlineAncestors + inlineCount ||
               std::find(moreAncestors.begin(), moreAncestors.end(), object) != moreAncestors.end();
    };
    // By index and with the size read anew each round, because AddGameObject may run callbacks
    // that change the list.
    for (size_t i = 0; i < children.size();)
    {
        const std::shared_ptr<GameObject> child = children[i];
        if (!child)
        {
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < inheritedChildrenCount)
                --inheritedChildrenCount;
            LOG_WARNING("nullptr child in '%s'", NameForLog(this));
            continue;
        }
        // A child that is this object or one of its ancestors would loop the hierarchy and
        // keep itself alive through its own list. A child another object lists as well would
        // get two parents, and the parent links that this test follows would no longer tell
        // every loop: the first list to claim it keeps it.
        const bool loops = child.get() == this || isAncestor(child.get());
        bool claimed = false;
        // A parent link alone is not a claim: the other object must still list the child. A link
        // to this object is no conflict.
        if (const std::shared_ptr<GameObject> other = child->parent.lock(); !loops && other && other.get() != this)
            claimed = std::find(other->children.begin(), other->children.end(), child) != other->children.end();
        if (loops || claimed)
        {
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < inheritedChildrenCount)
                --inheritedChildrenCount;
            if (loops)
                LOG_ERROR("'%s' lists '%s', itself or one of its ancestors, as a child: refused", NameForLog(this),
                          NameForLog(child.get()));
            else
                LOG_ERROR("'%s' lists '%s', a child of '%s', as a child: refused", NameForLog(this),
                          NameForLog(child.get()), NameForLog(child->parent.lock().get()));
            continue;
        }
        child->parent = self;
        // A child that already has a scene is not added a second time. Its parent is set first, so
        // the scene meets it in its place in the hierarchy.
        if (scene && !child->GetScene())
        {
            scene->AddGameObject(child);
            ancestorsKnown = false;
        }
        ++i;
    }
    SetActive(wasActive);
}

REGISTER_REFLECTED_TYPE(GameObject::Flags::Enum)
REGISTER_REFLECTED_TYPE(GameObject::Layer::Enum)
REGISTER_REFLECTED_TYPE(GameObject::LayerMask::Enum)

REFLECT_BEGIN(GameObject)
REFLECT_CLASS_ATTRIBUTE(AssetBrowserCreatableAttribute());
REFLECT_FIELD(tag);
REFLECT_FIELD(flags);
REFLECT_FIELD(components, OwnedObjectFieldAttribute());
REFLECT_FIELD(children, OwnedObjectFieldAttribute());
// AddComponent is overloaded; the cast picks the form that takes a type name, the one that can
// refuse and return null.
REFLECT_FUNCTION("AddComponent",
                 static_cast<std::shared_ptr<Component> (GameObject::*)(std::string_view)>(&GameObject::AddComponent), "");
REFLECT_FUNCTION("GetComponent",
                 static_cast<std::shared_ptr<Component> (GameObject::*)(std::string_view) const>(&GameObject::GetComponent),
                 "");
REFLECT_FUNCTION("RemoveComponent",
                 static_cast<void (GameObject::*)(std::shared_ptr<Component>&)>(&GameObject::RemoveComponent), "");
REFLECT_METHOD(GetScene);
REFLECT_END()
