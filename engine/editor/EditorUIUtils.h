#pragma once
// EditorUIUtils: the editor's structural operations on game objects and the questions they
// ask. Each operation changes the live objects and records the change in the asset that
// holds them (the scene asset or the prefab asset) as one undo step:
//
//     auto go = EditorUIUtils::AddNewGameObjectToScene(scene);   // object, list and Transform
//     EditorUIUtils::SetParent(go, parent);                      // keeps the world placement
//     EditorUIUtils::RemoveGameObjectFromScene(go);              // one undo brings it back
//
// IsPrefabOwned tells the objects that came with a prefab instance below its root (the
// instance's parts) from the instance's root and from plain objects: the parts follow their
// prefab and are neither deleted on their own nor picked before their root.

#include <memory>

class GameObject;
class Scene;

class EditorUIUtils
{
public:
    /// A new empty root object of scene with a Transform.
    static std::shared_ptr<GameObject> AddNewGameObjectToScene(std::shared_ptr<Scene> scene);
    /// A new empty child of prefab's root, stored in prefab's asset, without components.
    static std::shared_ptr<GameObject> AddNewGameObjectToPrefab(std::shared_ptr<GameObject> prefab);
    /// A new instance of prefab in scene, under parent (at the root when parent is null).
    static std::shared_ptr<GameObject> AddPrefabInstanceToScene(std::shared_ptr<Scene> scene, std::shared_ptr<GameObject> prefab,
                                                                std::shared_ptr<GameObject> parent);
    /// A new instance of prefabInstance under parentInPrefab, stored in parentInPrefab's asset.
    static std::shared_ptr<GameObject> AddPrefabInstanceToPrefab(std::shared_ptr<GameObject> prefabInstance,
                                                                 std::shared_ptr<GameObject> parentInPrefab);
    /// Re-parents go (null parent: a root) keeping its world position, rotation and scale;
    /// nothing, and no undo step, when parent already is go's parent.
    static void SetParent(std::shared_ptr<GameObject> go, std::shared_ptr<GameObject> parent);
    /// False for the root of the prefab a prefab-editing scene edits and for a child inherited
    /// from a prefab.
    static bool CanDeleteGameObject(const std::shared_ptr<GameObject>& go);
    /// Removes go from its scene (and, in edit mode, from its asset); false, changing nothing,
    /// for null, an object in no scene or one that IsPrefabOwned reports.
    static bool RemoveGameObjectFromScene(std::shared_ptr<GameObject> go);
    /// True when go derives from a prefab's game object that has a parent of its own.
    static bool IsPrefabOwned(const std::shared_ptr<GameObject>& go);
};
