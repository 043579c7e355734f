#pragma once
// PrefabEditorComponent: the marker of a prefab-editing scene. A prefab (a game object stored
// as an asset of its own) is edited in a scene of its own: a copy of the preview scene, a
// hidden marker object tagged "prefabEditorUtilGo" carrying this component, and the prefab's
// own game object, so every edit in that scene is an edit of the prefab asset. The
// Editor's TryToOpenObjectEditor builds such a scene and GetEditedObject reads the marker.

#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <memory>

class GameObject;

class PrefabEditorComponent : public Component
{
    REFLECTED_CLASS(PrefabEditorComponent, Component)

public:
    /// The tag of the marker object.
    static constexpr const char* kMarkerTag = "prefabEditorUtilGo";
    /// The scene a prefab-editing scene starts as a copy of.
    static constexpr const char* kPreviewScene = "engine/previewScene/previewScene.asset$Scene";

    /// The prefab asset's game object the scene edits (not serialized).
    std::shared_ptr<GameObject> editedPrefab;
};
