#pragma once
// EditorUIUtils: the editor's structural operations on game objects and the questions they
// ask. IsPrefabOwned tells the objects that came with a prefab instance below its root (the
// instance's parts) from the instance's root and from plain objects: the parts follow their
// prefab and are neither deleted on their own nor picked before their root.

#include <memory>

class GameObject;

class EditorUIUtils
{
public:
    /// True when go derives from a prefab's game object that has a parent of its own.
    static bool IsPrefabOwned(const std::shared_ptr<GameObject>& go);
};
