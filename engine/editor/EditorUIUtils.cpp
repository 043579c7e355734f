// The editor's structural operations on game objects.

#include "editor/EditorUIUtils.h"

#include "assets/AssetDatabase.h"
#include "scene/GameObject.h"

bool EditorUIUtils::IsPrefabOwned(const std::shared_ptr<GameObject>& go)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!go || !database)
        return false;
    const auto derivedFrom = std::dynamic_pointer_cast<GameObject>(database->GetSerializationParent(go));
    return derivedFrom && derivedFrom->GetParent();
}
