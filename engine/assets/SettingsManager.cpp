// The settings manager: the three places a settings object comes from, and the new settings
// asset registered through the editor's undoable asset action.

#include "assets/SettingsManager.h"

#include "assets/Resources.h"
#include "assets/UndoableAssetActions.h"
#include "core/Logging.h"

#include <tsl/robin_map.h>

// Finds or makes the shared settings object of a class. Load first asks for the stored asset;
// failing that, it makes an object through the reflected type, copies the default asset into it
// when there is one, and registers it under the path it looked for first, so that the next request
// finds it by the same lookup. Without a manager or a resources system the request ends in
// LoadDetached, whose objects are shared through a table of weak pointers.
REFLECT_BEGIN(SettingsBase)
REFLECT_END()

REFLECT_BEGIN(EditorSettingsBase)
REFLECT_END()

REFLECT_BEGIN(SettingsManager)
REFLECT_END()

static SystemRegistrator<SettingsManager> s_settingsManagerRegistrator("SettingsManager");

namespace
{
// Objects handed out while no manager runs, by type. Weak: an object lives only while a
// holder keeps it, and the manager's Term forgets the slots.
tsl::robin_map<const ReflectedTypeBase*, std::weak_ptr<SettingsBase>>& DetachedObjects()
{
    static tsl::robin_map<const ReflectedTypeBase*, std::weak_ptr<SettingsBase>> objects;
    return objects;
}
} // namespace

SettingsManager::SettingsManager()
    : resources(System<Resources>::GetInternal())
{
}

SettingsManager::SettingsManager(Resources* inResources)
    : resources(inResources)
{
}

void SettingsManager::Term()
{
    // Objects that callers still hold live on, but the next detached request for their type makes
    // a new one.
    DetachedObjects().clear();
}

std::string SettingsManager::GetSettingsRelativePath(const ReflectedTypeBase* type)
{
    std::string path = "settings/";
    if (ReflectedTypeBase::IsAssignable(EditorSettingsBase::TypeOf(), type))
        path += "editor_only/";
    path += type ? type->GetName() : "";
    path += ".asset";
    return path;
}

std::shared_ptr<SettingsBase> SettingsManager::Load(ReflectedTypeBase* type)
{
    if (!type || !ReflectedTypeBase::IsAssignable(SettingsBase::TypeOf(), type))
    {
        LOG_ERROR("Can't load settings of type %s. Should inherit from SettingsBase / EditorSettingsBase.",
                  type ? type->GetName() : "null");
        return nullptr;
    }
    const std::string relativePath = GetSettingsRelativePath(type);
    if (!resources)
    {
        LOG_ERROR("Failed to load settings '%s': no resources system; using the compiled defaults", relativePath.c_str());
        return LoadDetached(type);
    }

    if (std::shared_ptr<Object> loaded = resources->Load(relativePath, type))
        return std::static_pointer_cast<SettingsBase>(loaded);

    const std::string filePath = Resources::MakePath(relativePath);
    const std::string systemPathHint = "assets/" + filePath;
    AssetDatabase* database = resources->GetDatabase();

    // The prefix falls on the folder: "settings/TimeSettings.asset" becomes
    // "default_settings/TimeSettings.asset", still under "resources/".
    const std::shared_ptr<Object> defaults = resources->Load("default_" + relativePath, type);
    const std::shared_ptr<void> made = type->MakeShared();
    if (!made)
    {
        LOG_ERROR("Failed to load settings '%s': type %s cannot be made", relativePath.c_str(), type->GetName());
        return nullptr;
    }
    std::shared_ptr<SettingsBase> created = std::static_pointer_cast<SettingsBase>(std::static_pointer_cast<Object>(made));
    // The reflected copy gets the address of the whole object, which dynamic_cast to void gives; a
    // pointer to a base class need not hold that address.
    if (defaults)
        type->CopyAssign(dynamic_cast<void*>(created.get()), dynamic_cast<const void*>(defaults.get()));
    // When defaults is null the action counts the object as having no parent and runs the class's
    // default creator, if it has one, before the object is returned.
    editor_utils::undoable_actions::execute::AddObjectToAsset(database, filePath, created, defaults, systemPathHint);
    return created;
}

std::shared_ptr<SettingsBase> SettingsManager::LoadDetached(ReflectedTypeBase* type)
{
    std::weak_ptr<SettingsBase>& slot = DetachedObjects()[type];
    if (std::shared_ptr<SettingsBase> existing = slot.lock())
        return existing;
    const std::shared_ptr<void> made = type->MakeShared();
    if (!made)
        return nullptr;
    std::shared_ptr<SettingsBase> created = std::static_pointer_cast<SettingsBase>(std::static_pointer_cast<Object>(made));
    slot = created;
    return created;
}
