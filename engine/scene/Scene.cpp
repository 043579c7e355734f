// Scene: starting and ending a scene, taking game objects in and out (with the re-entrancy
// rules of callbacks that add or remove objects while a pass runs), activation, enabling
// components into the update sets, the merged dispatch of scene systems and component types,
// the mesh-renderer indexes and the scene's text form.

#include "scene/Scene.h"

#include "assets/AssetDatabase.h"
#include "assets/UndoableAssetActions.h"
#include "core/Logging.h"
#include "core/System.h"
#include "core/TinyProfiler.h"
#include "scene/AssetBrowserCreatableAttribute.h"
#include "scene/GameObject.h"
#include "scene/SceneEnvironment.h"
#include "scene/SceneManager.h"
#include "serialization/BinarySerializer.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/TextSerializer.h"

#include <algorithm>

Scene::Scene()
    : enabledMeshRenderersTree(qx::Vector3(0.0f, 0.0f, 0.0f), 1000.0f)
    , enabledShadowCastersTree(qx::Vector3(0.0f, 0.0f, 0.0f), 1000.0f)
{
}

Scene::~Scene()
{
    // The last owner let go without Term: the systems go, and the objects that outlive the
    // scene are left detached from it (no callbacks can run for a scene being destroyed).
    DeleteSystems();
    for (const std::shared_ptr<GameObject>& go : gameObjectsSet.dense)
    {
        if (!go)
            continue;
        go->SetRuntimeFlag(GameObject::RuntimeFlags::IsActiveInHierarchy, false);
        go->SetRuntimeFlag(GameObject::RuntimeFlags::IsInActiveScene, false);
        for (const std::shared_ptr<Component>& component : go->components)
        {
            if (!component)
                continue;
            component->SetFlag(Component::Flags::IsEnabled, false);
            component->sparseIndex[0] = Component::kNoSlot;
            component->sparseIndex[1] = Component::kNoSlot;
        }
    }
    activeGameObjectsSet.Clear();
    gameObjectsSet.Clear();
}

// --- Start and end -------------------------------------------------------------------

void Scene::Init(bool inIsEditMode)
{
    QX_PROFILE_FUNCTION();
    RebuildOrderedComponentTypes();
    if (isInitCalled)
        return;
    isInitCalled = true;
    isEditMode = inIsEditMode;

    CreateSystems();

    // Objects recorded before Init (the roots read from the asset) are taken in now.
    addedGameObjects.insert(addedGameObjects.end(), gameObjectsSet.dense.begin(), gameObjectsSet.dense.end());
    gameObjectsSet.Clear();

    // Removals requested by callbacks of this pass wait until every object is in.
    isInsideRemoveGameObject = true;
    ProcessAddedGameObjects();
    isInited = true;
    isInsideRemoveGameObject = false;
    ProcessRemovedGameObjects();
    ProcessAddedGameObjects();

    // The physics world optimises its broad phase once every object is in.
    for (SceneSystemBase* system : sceneSystemsList)
        system->OnAfterSceneLoaded();

    // Listed by the manager however it was started (a preview, a test, the editor), so that
    // whatever walks the running scenes finds it until its Term.
    if (SceneManager* manager = SceneManager::Get())
        manager->OnSceneInit(SharedSelf());
}

std::shared_ptr<Scene> Scene::SharedSelf()
{
    return std::static_pointer_cast<Scene>(weak_from_this().lock());
}

void Scene::Term()
{
    QX_PROFILE_FUNCTION();
    // The manager lets go of it first; this reference keeps it alive through the rest of Term
    // even when the manager's list held the last other one.
    const std::shared_ptr<Scene> self = SharedSelf();
    if (SceneManager* manager = SceneManager::Get())
        manager->OnSceneTerm(self);
    while (!gameObjectsSet.dense.empty())
    {
        std::shared_ptr<GameObject> root;
        for (const std::shared_ptr<GameObject>& go : gameObjectsSet.dense)
        {
            if (go && !go->GetParent())
            {
                root = go;
                break;
            }
        }
        if (!root)
            break;
        RemoveGameObject(root);
        if (gameObjectsSet.Contains(root.get()))
        {
            // Its scene link does not name this scene (the scene is not held by a shared
            // pointer): drop it without callbacks rather than loop.
            LOG_ERROR("Scene: %s was not linked to its scene, dropped", root->GetDbgName().c_str());
            activeGameObjectsSet.Remove(root);
            gameObjectsSet.Remove(root);
        }
    }
    addedGameObjects.clear();
    DeleteSystems();
    isInited = false;
}

void Scene::CreateSystems()
{
    QX_PROFILE_SCOPE("create init scene systems");
    std::vector<SceneSystemRegistratorBase*> registrators = GameLibraryStaticStorage::Get().sceneSystemRegistrators;
    // Already in this order once the systems manager has sorted them; sorting again changes nothing.
    SortRegistratorsByUpdateOrder(registrators);
    const std::shared_ptr<Object> selfObject = weak_from_this().lock();
    const std::weak_ptr<Scene> self = std::static_pointer_cast<Scene>(selfObject);
    for (SceneSystemRegistratorBase* registrator : registrators)
    {
        if (!registrator)
            continue;
        QX_PROFILE_FUNCTION_DYNAMIC(TinyProfilerPermanentName(registrator->systemName));
        SceneSystemBase* system = registrator->CreateSystem(self);
        if (!system)
            continue;
        const ReflectedTypeBase* type = system->GetType();
        if (!type || type == Object::TypeOf() || type == SystemBase::TypeOf() || sceneSystems.contains(type))
        {
            delete system;
            continue;
        }
        sceneSystems.emplace(type, system);
        sceneSystemsList.push_back(system);
        QX_PROFILE_SCOPE("Init");
        system->Init();
    }
}

void Scene::DeleteSystems()
{
    for (auto& [type, system] : sceneSystems)
    {
        system->Term();
        delete system;
    }
    sceneSystems.clear();
    sceneSystemsList.clear();
}

void Scene::DrawSystems(const SystemDrawParams& params)
{
    for (auto& [type, system] : sceneSystems)
        system->Draw(params);
}

SceneSystemBase* Scene::GetSystem(const ReflectedTypeBase* type) const
{
    if (!type)
        return nullptr;
    if (const auto it = sceneSystems.find(type); it != sceneSystems.end())
        return it->second;
    for (const auto& [systemType, system] : sceneSystems)
        if (ReflectedTypeBase::IsAssignable(type, system->GetType()))
            return system;
    return nullptr;
}

// --- Adding and removing game objects ------------------------------------------------

void Scene::AddGameObject(const std::shared_ptr<GameObject>& go)
{
    if (!isInitCalled)
    {
        if (go && !gameObjectsSet.Contains(go.get()))
            gameObjectsSet.Insert(go);
        return;
    }
    addedGameObjects.push_back(go);
    ProcessAddedGameObjects();
}

void Scene::ProcessAddedGameObjects()
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<Object> selfObject = weak_from_this().lock();
    const std::weak_ptr<Scene> self = std::static_pointer_cast<Scene>(selfObject);
    // The cursor lives in the scene: a pass started from a callback of this one continues
    // the same walk, and whichever ends first ends both.
    while (true)
    {
        const int32_t index = currentProcessAddedGameObjectsIdx + 1;
        if (index < 0 || static_cast<size_t>(index) >= addedGameObjects.size())
            break;
        currentProcessAddedGameObjectsIdx = index;
        const std::shared_ptr<GameObject> go = addedGameObjects[static_cast<size_t>(index)];
        if (!go)
            continue;
        if (gameObjectsSet.Contains(go.get()))
        {
            LOG_ERROR("Trying to add already added gameObject");
            continue;
        }
        for (const std::shared_ptr<GameObject>& child : go->children)
            addedGameObjects.push_back(child);
        gameObjectsSet.Insert(go);
        for (size_t i = go->components.size(); i-- > 0;)
            if (!go->components[i])
                go->components.erase(go->components.begin() + static_cast<std::ptrdiff_t>(i));
        for (const std::shared_ptr<Component>& component : go->components)
            component->m_gameObject = go;
        go->sceneWeak = self;
        go->SetRuntimeFlag(GameObject::RuntimeFlags::IsInActiveScene, true);
        SetGameObjectActive(go, go->IsActiveSelf());
        go->InternalOnStaticStateUpdated();
    }
    currentProcessAddedGameObjectsIdx = -1;
    addedGameObjects.clear();
}

void Scene::RemoveGameObject(const std::shared_ptr<GameObject>& go)
{
    // An object still waiting to be taken in has no scene link yet, but belongs here too.
    const bool waiting = go && std::find(addedGameObjects.begin(), addedGameObjects.end(), go) != addedGameObjects.end();
    if (!go || (go->GetScene().get() != this && !waiting))
    {
        LOG_WARNING("Scene: Trying to remove nullptr or gameObject that wasn't added");
        return;
    }
    go->SetParent(nullptr);
    removedGameObjects.push_back(go);
    ProcessRemovedGameObjects();
}

void Scene::ProcessRemovedGameObjects()
{
    QX_PROFILE_FUNCTION();
    if (isInsideRemoveGameObject)
        return;
    isInsideRemoveGameObject = true;
    for (size_t i = 0; i < removedGameObjects.size(); ++i)
    {
        const std::shared_ptr<GameObject> go = removedGameObjects[i];
        if (!go)
            continue;
        if (gameObjectsSet.Contains(go.get()))
        {
            if (isInited)
            {
                const bool wasActiveSelf = go->IsActiveSelf();
                go->SetFlag(GameObject::Flags::IsActiveSelf, false);
                SetGameObjectActiveInHierarchy(go, false);
                go->SetRuntimeFlag(GameObject::RuntimeFlags::IsInActiveScene, false);
                go->SetFlag(GameObject::Flags::IsActiveSelf, wasActiveSelf);
                go->sceneWeak.reset();
            }
            gameObjectsSet.Remove(go);
        }
        else
        {
            const auto it = std::find(addedGameObjects.begin(), addedGameObjects.end(), go);
            if (it != addedGameObjects.end())
            {
                const int32_t position = static_cast<int32_t>(it - addedGameObjects.begin());
                if (position <= currentProcessAddedGameObjectsIdx)
                    --currentProcessAddedGameObjectsIdx;
                addedGameObjects.erase(it);
            }
        }
        for (const std::shared_ptr<GameObject>& child : go->children)
            removedGameObjects.push_back(child);
    }
    removedGameObjects.clear();
    isInsideRemoveGameObject = false;
}

// --- Components and activation -------------------------------------------------------

void Scene::AddComponent(const std::shared_ptr<GameObject>& go, const std::shared_ptr<Component>& component)
{
    if (!go || !component)
        return;
    go->components.push_back(component);
    component->m_gameObject = go;
    SetComponentEnabledInternal(component.get(), activeGameObjectsSet.Contains(go.get()));
}

void Scene::RemoveComponent(const std::shared_ptr<GameObject>& go, const std::shared_ptr<Component>& component)
{
    if (!go || !component)
        return;
    const auto it = std::find(go->components.begin(), go->components.end(), component);
    if (it == go->components.end())
        return;
    // Kept alive through OnDisable even when the list held the last reference.
    const std::shared_ptr<Component> keep = component;
    SetComponentEnabledInternal(keep.get(), false);
    // OnDisable may have changed the list: find the entry again.
    const auto again = std::find(go->components.begin(), go->components.end(), keep);
    if (again != go->components.end())
    {
        if (static_cast<size_t>(again - go->components.begin()) < go->inheritedComponentsCount)
            --go->inheritedComponentsCount;
        go->components.erase(again);
    }
}

void Scene::SetGameObjectActive(const std::shared_ptr<GameObject>& go, bool active)
{
    if (!go)
        return;
    go->SetFlag(GameObject::Flags::IsActiveSelf, active);
    const std::shared_ptr<GameObject> parent = go->GetParent();
    SetGameObjectActiveInHierarchy(go, active && (!parent || parent->IsActiveInHierarchy()));
}

void Scene::SetGameObjectActiveInHierarchy(const std::shared_ptr<GameObject>& go, bool active)
{
    if (!go || !go->HasRuntimeFlag(GameObject::RuntimeFlags::IsInActiveScene) || go->IsActiveInHierarchy() == active)
        return;
    go->SetRuntimeFlag(GameObject::RuntimeFlags::IsActiveInHierarchy, active);
    if (active)
    {
        activeGameObjectsSet.Insert(go);
        // Components added by the callbacks are included: the length is read each time.
        for (size_t i = 0; i < go->components.size(); ++i)
        {
            const std::shared_ptr<Component> component = go->components[i];
            SetComponentEnabledInternal(component.get(), true);
        }
        // A copy: callbacks may re-parent or remove children.
        const std::vector<std::shared_ptr<GameObject>> childrenCopy = go->children;
        for (const std::shared_ptr<GameObject>& child : childrenCopy)
            if (child && child->GetParent() == go)
                SetGameObjectActiveInHierarchy(child, child->IsActiveSelf());
    }
    else
    {
        if (!activeGameObjectsSet.Contains(go.get()))
            return;
        activeGameObjectsSet.Remove(go);
        for (size_t i = go->components.size(); i-- > 0;)
        {
            if (i >= go->components.size())
                continue; // a callback removed components
            const std::shared_ptr<Component> component = go->components[i];
            SetComponentEnabledInternal(component.get(), false);
        }
        const std::vector<std::shared_ptr<GameObject>> childrenCopy = go->children;
        for (const std::shared_ptr<GameObject>& child : childrenCopy)
            if (child)
                SetGameObjectActiveInHierarchy(child, false);
    }
}

const ComponentAttribute* Scene::FindComponentAttribute(const ReflectedTypeBase* type)
{
    const ComponentAttribute* attribute =
        static_cast<const ComponentAttribute*>(type->FindAttribute(ComponentAttribute::TypeOf()));
    if (!attribute &&
        std::find(warnedTypesWithoutAttribute.begin(), warnedTypesWithoutAttribute.end(), type) ==
            warnedTypesWithoutAttribute.end())
    {
        warnedTypesWithoutAttribute.push_back(type);
        LOG_WARNING("Component type %s has no ComponentAttribute: it gets no updates", type->GetName());
    }
    return attribute;
}

SparseComponentsSet& Scene::GetFixedUpdateSet(const ReflectedTypeBase* type)
{
    std::unique_ptr<SparseComponentsSet>& set = enabledUpdateComponentsSet[type];
    if (!set)
    {
        set = std::make_unique<SparseComponentsSet>(Component::SparseIndex::Update);
        NoteComponentSet(type, set.get(), false);
    }
    return *set;
}

SparseComponentsSet& Scene::GetRenderUpdateSet(const ReflectedTypeBase* type)
{
    std::unique_ptr<SparseComponentsSet>& set = enabledRenderUpdateComponentsSet[type];
    if (!set)
    {
        set = std::make_unique<SparseComponentsSet>(Component::SparseIndex::RenderUpdate);
        NoteComponentSet(type, set.get(), true);
    }
    return *set;
}

void Scene::NoteComponentSet(const ReflectedTypeBase* type, SparseComponentsSet* set, bool isRender)
{
    std::vector<ComponentTurn>& turns = isRender ? renderUpdateTurns : updateTurns;
    for (size_t i = 0; i < orderedComponentTypes.size(); ++i)
    {
        if (orderedComponentTypes[i].type != type)
            continue;
        const ComponentTurn turn{uint32_t(i), set};
        turns.insert(std::lower_bound(turns.begin(), turns.end(), turn,
                                      [](const ComponentTurn& a, const ComponentTurn& b) { return a.index < b.index; }),
                     turn);
    }
}

void Scene::SetComponentEnabledInternal(Component* component, bool enabled)
{
    if (!component || component->IsEnabled() == enabled)
        return;
    component->SetFlag(Component::Flags::IsEnabled, enabled);
    const ReflectedTypeBase* type = component->GetType();
    if (isEditMode && !type->FindAttribute(ExecuteInEditModeAttribute::TypeOf()))
        return;

    if (enabled)
    {
        component->OnEnable();
        if (!component->IsEnabled())
            return; // disabled again from OnEnable, which also ran OnDisable
        const ComponentAttribute* attribute = FindComponentAttribute(type);
        if (!attribute)
            return;
        // A nested enable from OnEnable may already have put it in.
        if (attribute->hasRenderUpdate && !component->HasFlag(Component::Flags::IgnoreRenderUpdate))
        {
            SparseComponentsSet& set = GetRenderUpdateSet(type);
            if (set.DenseIndexOf(component) < 0)
                set.Insert(component);
        }
        if (attribute->hasUpdate && !component->HasFlag(Component::Flags::IgnoreUpdate))
        {
            SparseComponentsSet& set = GetFixedUpdateSet(type);
            if (set.DenseIndexOf(component) < 0)
                set.Insert(component);
        }
        return;
    }

    // Leaves every set it is in, whatever its flags say now, so that no set keeps a pointer
    // to a disabled component; the cursor moves back only for the set the running turn walks.
    auto leave = [&](tsl::robin_map<const ReflectedTypeBase*, std::unique_ptr<SparseComponentsSet>>& sets,
                     Component::SparseIndex::Enum kind) {
        const auto it = sets.find(type);
        if (it == sets.end())
            return;
        SparseComponentsSet& set = *it->second;
        const int32_t d = set.DenseIndexOf(component);
        if (d < 0)
            return;
        set.Remove(component);
        if (currentUpdateType == type && currentUpdateKind == kind && currentUpdateIdx >= 0 && d <= currentUpdateIdx)
            --currentUpdateIdx;
    };
    leave(enabledRenderUpdateComponentsSet, Component::SparseIndex::RenderUpdate);
    leave(enabledUpdateComponentsSet, Component::SparseIndex::Update);
    component->OnDisable();
}

// --- Update dispatch -----------------------------------------------------------------

void Scene::RebuildOrderedComponentTypes()
{
    orderedComponentTypes.clear();
    const ReflectedTypeBase* componentType = Component::TypeOf();
    for (ReflectedTypeBase* type : GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetAllTypes())
    {
        if (!type || !ReflectedTypeBase::IsAssignable(componentType, type))
            continue;
        const ClassAttribute* attribute = type->FindAttribute(ComponentAttribute::TypeOf());
        if (!attribute)
        {
            if (type != componentType)
                FindComponentAttribute(type); // warns once
            continue;
        }
        orderedComponentTypes.push_back({type, static_cast<const ComponentAttribute*>(attribute)->updateOrder});
    }
    std::stable_sort(orderedComponentTypes.begin(), orderedComponentTypes.end(),
                     [](const ComponentTypeWithOrder& a, const ComponentTypeWithOrder& b) { return a.order < b.order; });
    updateTurns.clear();
    renderUpdateTurns.clear();
    for (size_t i = 0; i < orderedComponentTypes.size(); ++i)
    {
        const ReflectedTypeBase* type = orderedComponentTypes[i].type;
        if (const auto it = enabledUpdateComponentsSet.find(type); it != enabledUpdateComponentsSet.end())
            updateTurns.push_back({uint32_t(i), it->second.get()});
        if (const auto it = enabledRenderUpdateComponentsSet.find(type); it != enabledRenderUpdateComponentsSet.end())
            renderUpdateTurns.push_back({uint32_t(i), it->second.get()});
    }
}

template <bool isRender>
void Scene::RunComponentTurn(const ReflectedTypeBase* type, SparseComponentsSet* set)
{
    // The set stays in place when other sets are created during the turn (held by pointer);
    // its dense array may grow, so the member is read again at every step.
    currentUpdateType = type;
    currentUpdateKind = isRender ? Component::SparseIndex::RenderUpdate : Component::SparseIndex::Update;
    currentUpdateIdx = 0;
    while (currentUpdateIdx < static_cast<int32_t>(set->dense.size()))
    {
        Component* component = set->dense[static_cast<size_t>(currentUpdateIdx)];
        if constexpr (isRender)
            component->RenderUpdate();
        else
            component->Update();
        currentUpdateIdx = currentUpdateIdx + 1;
    }
    currentUpdateIdx = -1;
}

template <bool isRender>
void Scene::RunMerged()
{
    // Only the types with a set take a turn. A turn may create sets, which inserts their types
    // into the list: the next turn is always the first type after the last one that ran, so a
    // type ahead joins this pass and one behind waits for the next.
    const std::vector<ComponentTurn>& turns = isRender ? renderUpdateTurns : updateTurns;
    size_t t = 0;
    int64_t lastTurn = -1;
    const auto nextTurn = [&] {
        while (t < turns.size() && int64_t(turns[t].index) <= lastTurn)
            ++t;
        return t < turns.size();
    };
    const auto runTurn = [&] {
        const ComponentTurn turn = turns[t];
        lastTurn = turn.index;
        RunComponentTurn<isRender>(orderedComponentTypes[turn.index].type, turn.set);
    };
    for (size_t i = 0; i < sceneSystemsList.size();)
    {
        SceneSystemBase* system = sceneSystemsList[i];
        if (!nextTurn() || system->m_updateOrder <= orderedComponentTypes[turns[t].index].order)
        {
            // A system whose class keeps the empty slot is not called.
            if constexpr (isRender)
            {
                if (system->m_hasRenderUpdate)
                    system->RenderUpdate();
            }
            else if (system->m_hasUpdate)
            {
                system->Update();
            }
            ++i;
        }
        else
        {
            runTurn();
        }
    }
    while (nextTurn())
        runTurn();
    currentUpdateType = nullptr;
}

void Scene::Update()
{
    QX_PROFILE_FUNCTION();
    RunMerged<false>();
}

void Scene::RenderUpdate()
{
    QX_PROFILE_FUNCTION();
    RunMerged<true>();
}

// --- Queries -------------------------------------------------------------------------

std::shared_ptr<GameObject> Scene::FindGameObjectByTag(std::string_view tag) const
{
    QX_PROFILE_FUNCTION();
    for (const std::shared_ptr<GameObject>& go : gameObjectsSet.dense)
        if (go && go->tag == tag)
            return go;
    return nullptr;
}

std::vector<std::shared_ptr<GameObject>> Scene::FindAllGameObjectByTag(std::string_view tag) const
{
    QX_PROFILE_FUNCTION();
    std::vector<std::shared_ptr<GameObject>> found;
    for (const std::shared_ptr<GameObject>& go : gameObjectsSet.dense)
        if (go && go->tag == tag)
            found.push_back(go);
    return found;
}

// --- Stored form ---------------------------------------------------------------------

void Scene::OnBeforeSerializeCallback()
{
    gameObjects.clear();
    for (const std::shared_ptr<GameObject>& go : gameObjectsSet.dense)
        if (go && !go->GetParent() && !go->HasRuntimeFlag(GameObject::RuntimeFlags::DontSerialize))
            gameObjects.push_back(go);
}

bool Scene::Serialize(TextSerializer& serializer) const
{
    Scene& self = const_cast<Scene&>(*this);
    self.OnBeforeSerializeCallback();
    // gameObjects stays filled: the document reads its entries when it is flushed.
    return TypeOf()->SerializeFields(serializer, static_cast<const void*>(this));
}

bool Scene::Deserialize(const TextSerializer& serializer)
{
    // The references land in gameObjects once every object of the load exists; the
    // after-deserialize callback takes them from there.
    return TypeOf()->DeserializeFields(serializer, static_cast<void*>(this));
}

bool Scene::Serialize(BinarySerializer& serializer) const
{
    Scene& self = const_cast<Scene&>(*this);
    self.OnBeforeSerializeCallback();
    return TypeOf()->SerializeFields(serializer, static_cast<const void*>(this));
}

bool Scene::Deserialize(const BinarySerializer& serializer)
{
    return TypeOf()->DeserializeFields(serializer, static_cast<void*>(this));
}

void Scene::OnBeforeDeserializeCallback()
{
    if (isInitCalled && isInited)
        Term();
}

void Scene::OnAfterDeserializeCallback()
{
    for (const std::shared_ptr<GameObject>& go : gameObjects)
    {
        if (go)
        {
            if (!gameObjectsSet.Contains(go.get()))
                gameObjectsSet.Insert(go);
        }
        else
            LOG_WARNING("nullptr object in scene %s", NameForLog(this));
    }
    gameObjects.clear();
    if (isInitCalled && !isInited)
    {
        isInitCalled = false;
        Init(isEditMode);
    }
}

void CreateDefaultScene(const std::shared_ptr<Object>& object)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!database || !object)
        return;
    // The editor's asset database forwards its loads to this one. A missing template is no
    // fault of the new scene's: it is not reported.
    if (!database->CanReadAssetFile(kDefaultSceneTemplatePath) || !database->Load<Scene>(kDefaultSceneTemplatePath))
        return;
    const std::string_view target = database->GetAssetFilePath(object);
    if (target.empty())
        return;
    editor_utils::undoable_actions::execute::CopyFileContents(kDefaultSceneTemplatePath, target);
}

namespace qx::systems_detail
{
SceneSystemBase* FindSceneSystem(const Scene* scene, ReflectedTypeBase* type)
{
    return scene ? scene->GetSystem(type) : nullptr;
}
} // namespace qx::systems_detail

REFLECT_BEGIN(Scene)
REFLECT_CLASS_ATTRIBUTE(AssetBrowserCreatableAttribute());
REFLECT_CLASS_ATTRIBUTE(DefaultObjectCreatorAttribute(&CreateDefaultScene));
REFLECT_FIELD(gameObjects, OwnedObjectFieldAttribute());
REFLECT_FIELD(environment);
REFLECT_METHOD(FindGameObjectByTag, "");
REFLECT_METHOD(AddGameObject, "");
REFLECT_METHOD(RemoveGameObject, "");
REFLECT_END()
