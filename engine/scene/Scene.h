#pragma once
// Scene: one loaded level. It owns the game objects placed in it (every depth, through its
// set of all objects), one instance of every registered scene system, the sets of enabled
// components that receive updates, the lists that lights, cameras and decals keep of
// themselves, and two spatial indexes of mesh renderers. Its stored form carries only the
// root game objects and the scene environment.
//
// Life: made empty or read from an asset, then Init(isEditMode) creates the scene systems
// and takes every recorded object in (components get OnEnable); Update and RenderUpdate run
// systems and component types merged by update order; Term takes every object out and
// deletes the systems. Game objects join and leave a running scene at once through
// AddGameObject and RemoveGameObject; when such a call comes from a callback of a pass that
// is already adding or removing objects, the running pass takes the object up.

#include "containers/Octree.h"
#include "math/Sphere.h"
#include "scene/Component.h"
#include "scene/SparseSets.h"
#include "serialization/Object.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class Camera;
class Decal;
class DirLight;
class GameObject;
class InstancedMeshRenderer;
class MeshRenderer;
class PointLight;
class SceneEnvironment;
class SceneSystemBase;
class SpotLight;
struct SystemDrawParams;

class Scene : public Object, public ISerializable, public IOnBeforeDeserializeCallback, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(Scene, Object)

public:
    /// A component class and its update order.
    struct ComponentTypeWithOrder
    {
        ReflectedTypeBase* type = nullptr;
        int32_t order = 0;
    };
    /// A component type's turn in a pass: its place in orderedComponentTypes and its set of
    /// enabled components, so a pass finds the set without a look-up.
    struct ComponentTurn
    {
        uint32_t index = 0;
        SparseComponentsSet* set = nullptr;
    };

    Scene();
    ~Scene() override;
    // A running scene owns systems and sets that cannot be shared: copies go through the
    // object forms (Object::Instantiate), never through assignment.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    /// Starts the scene: creates its systems once and takes the recorded objects in.
    void Init(bool isEditMode);
    /// Ends the scene: takes every object out and deletes the systems.
    void Term();
    /// One fixed tick of the scene systems and the component updates, merged by update order.
    void Update();
    /// One render tick of the scene systems and the component render updates.
    void RenderUpdate();
    /// Draw of every scene system.
    void DrawSystems(const SystemDrawParams& params);

    /// The system stored under exactly type, else the first whose type derives from it, else null.
    SceneSystemBase* GetSystem(const ReflectedTypeBase* type) const;
    /// The scene system of class T, or null.
    template <class T>
    T* GetSystem() const
    {
        return static_cast<T*>(GetSystem(T::TypeOf()));
    }
    /// The systems in creation (update) order.
    const std::vector<SceneSystemBase*>& GetAllSystems() const { return sceneSystemsList; }

    /// Takes go and its subtree into the scene (before Init: records the root only).
    void AddGameObject(const std::shared_ptr<GameObject>& go);
    /// Takes go and its subtree out of the scene, detaching go from its parent.
    void RemoveGameObject(const std::shared_ptr<GameObject>& go);
    /// Appends component to go and enables it when go is active in the hierarchy.
    void AddComponent(const std::shared_ptr<GameObject>& go, const std::shared_ptr<Component>& component);
    /// Disables component and erases it from go's list.
    void RemoveComponent(const std::shared_ptr<GameObject>& go, const std::shared_ptr<Component>& component);
    /// Sets go's own active flag and applies the resulting hierarchy state.
    void SetGameObjectActive(const std::shared_ptr<GameObject>& go, bool active);
    /// Applies the hierarchy state to go, its components and its subtree.
    void SetGameObjectActiveInHierarchy(const std::shared_ptr<GameObject>& go, bool active);

    /// The first object, in dense order, whose tag equals tag.
    std::shared_ptr<GameObject> FindGameObjectByTag(std::string_view tag) const;
    /// Every object whose tag equals tag, in dense order.
    std::vector<std::shared_ptr<GameObject>> FindAllGameObjectByTag(std::string_view tag) const;
    /// Every object of the scene at every depth.
    const std::vector<std::shared_ptr<GameObject>>& GetAllGameObjects() const { return gameObjectsSet.dense; }
    /// True when the scene runs in the editor's edit mode.
    bool IsInEditMode() const { return isEditMode; }
    /// True between Init and Term.
    bool IsInited() const { return isInited; }

    /// Re-indexes a mesh renderer that moved or changed in the two mesh-renderer trees.
    /// Defined with the mesh renderer (mesh/MeshRenderer.cpp), the component the trees hold.
    void MarkMeshRendererChanged(const std::shared_ptr<MeshRenderer>& renderer);
    /// Re-indexes the mesh renderer of go, if it has one (its transform changed).
    void MarkMeshRenderersOfObjectChanged(const std::shared_ptr<GameObject>& go);

    /// The fixed-update set of type, created empty when missing.
    SparseComponentsSet& GetFixedUpdateSet(const ReflectedTypeBase* type);
    /// The render-update set of type, created empty when missing.
    SparseComponentsSet& GetRenderUpdateSet(const ReflectedTypeBase* type);
    /// Enables or disables component in this scene: flag, callbacks and update sets.
    void SetComponentEnabledInternal(Component* component, bool enabled);

    /// Writes the root objects (filled first from the scene's set) and the environment.
    bool Serialize(TextSerializer& serializer) const override;
    /// Reads the root objects and the environment.
    bool Deserialize(const TextSerializer& serializer) override;
    bool Serialize(BinarySerializer& serializer) const override;
    bool Deserialize(const BinarySerializer& serializer) override;
    /// Fills gameObjects with the roots that are to be written.
    void OnBeforeSerializeCallback();
    /// Read again in place: terminates a running scene first.
    void OnBeforeDeserializeCallback() override;
    /// Records the read roots and restarts a scene that was terminated for the read.
    void OnAfterDeserializeCallback() override;

    std::shared_ptr<SceneEnvironment> environment;
    Octree<MeshRenderer*, Sphere> enabledMeshRenderersTree;
    Octree<MeshRenderer*, Sphere> enabledShadowCastersTree;
    std::vector<DirLight*> dirLights;
    std::vector<PointLight*> pointLights;
    std::vector<Camera*> cameras;
    std::vector<SpotLight*> spotLights;
    std::vector<Decal*> decals;
    std::vector<InstancedMeshRenderer*> enabledInstancedMeshRenderers;
    SparseGameObjectsSet gameObjectsSet{0};
    std::vector<std::shared_ptr<GameObject>> gameObjects;
    SparseGameObjectsSet activeGameObjectsSet{1};
    tsl::robin_map<const ReflectedTypeBase*, SceneSystemBase*> sceneSystems;
    std::vector<SceneSystemBase*> sceneSystemsList;
    bool isInitCalled = false;
    bool isInited = false;
    bool isEditMode = false;
    std::vector<std::shared_ptr<GameObject>> addedGameObjects;
    std::vector<std::shared_ptr<GameObject>> removedGameObjects;
    // Sets are held by pointer so that a set created during a pass leaves the running one in place.
    tsl::robin_map<const ReflectedTypeBase*, std::unique_ptr<SparseComponentsSet>> enabledRenderUpdateComponentsSet;
    tsl::robin_map<const ReflectedTypeBase*, std::unique_ptr<SparseComponentsSet>> enabledUpdateComponentsSet;
    std::vector<ComponentTypeWithOrder> orderedComponentTypes;
    /// The turns of the types that have a set of enabled components for the fixed and for the
    /// render update, by ascending index: the passes walk only these.
    std::vector<ComponentTurn> updateTurns;
    std::vector<ComponentTurn> renderUpdateTurns;
    int32_t currentUpdateIdx = -1;
    const ReflectedTypeBase* currentUpdateType = nullptr;
    /// Which set the running component pass walks (its cursor is moved only for that set).
    Component::SparseIndex::Enum currentUpdateKind = Component::SparseIndex::Update;
    int32_t currentProcessAddedGameObjectsIdx = -1;
    bool isInsideRemoveGameObject = false;

private:
    void ProcessAddedGameObjects();
    void ProcessRemovedGameObjects();
    void RebuildOrderedComponentTypes();
    void CreateSystems();
    void DeleteSystems();
    /// This scene's owning pointer, or null when no shared pointer holds it.
    std::shared_ptr<Scene> SharedSelf();
    template <bool isRender>
    void RunMerged();
    template <bool isRender>
    void RunComponentTurn(const ReflectedTypeBase* type, SparseComponentsSet* set);
    /// Records the new set of enabled components of type for the fixed or the render pass.
    void NoteComponentSet(const ReflectedTypeBase* type, SparseComponentsSet* set, bool isRender);
    const ComponentAttribute* FindComponentAttribute(const ReflectedTypeBase* type);

    std::vector<const ReflectedTypeBase*> warnedTypesWithoutAttribute;
};

/// The template a new scene asset starts from.
inline constexpr std::string_view kDefaultSceneTemplatePath = "engine/editor_only/default_empty_scene.asset";

/// Fills a newly created scene asset from the editor's empty-scene template (an undoable
/// copy of the template's file contents over the new asset's); nothing when the template
/// cannot be loaded. The class's DefaultObjectCreatorAttribute names it.
void CreateDefaultScene(const std::shared_ptr<Object>& object);
