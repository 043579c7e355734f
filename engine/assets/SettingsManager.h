#pragma once
// Settings objects: reflected objects holding the tunable values of a subsystem (render
// settings, time settings, input settings, editor preferences, ...), stored as assets, one
// file per settings class, under the resources folder:
//
//     resources/settings/<Class>.asset                 (classes derived from SettingsBase)
//     resources/settings/editor_only/<Class>.asset     (classes derived from EditorSettingsBase)
//
// The settings manager hands out the object of a class: the loaded asset when it exists;
// else a copy of the default asset of the same path prefixed with "default_"
// (resources/default_settings/...), with the default as its serialization parent; else a new
// object with the class's compiled defaults. A new object is registered as the main object of
// the not yet existing settings asset through the editor's undoable asset action, so every
// later request returns the same object and the editor writes the file at its next save.
//
//     std::shared_ptr<TimeSettings> settings = SettingsManager::Load<TimeSettings>();

#include "core/System.h"
#include "reflection/Reflection.h"
#include "serialization/Object.h"

#include <memory>
#include <string>

class Resources;

/// The base of every settings class.
class SettingsBase : public Object
{
    REFLECTED_CLASS(SettingsBase, Object)
};

/// The base of the settings classes that only the editor uses.
class EditorSettingsBase : public SettingsBase
{
    REFLECTED_CLASS(EditorSettingsBase, SettingsBase)
};

class SettingsManager : public System<SettingsManager>
{
    REFLECTED_CLASS(SettingsManager, SystemBase)

public:
    /// Loads through the Resources system (as it is when the manager is made).
    SettingsManager();
    /// Loads through the given Resources.
    explicit SettingsManager(Resources* inResources);

    /// Forgets the stand-in objects handed out while no manager ran.
    void Term() override;

    /// The settings object of type: loaded, copied from the default asset, or made with the
    /// compiled defaults (never null for a settings class). Null, with an error, for a type
    /// that does not derive from SettingsBase.
    std::shared_ptr<SettingsBase> Load(ReflectedTypeBase* type);

    /// The settings object of T from the running manager. Without one (a run without the
    /// engine's systems) there is no settings asset to read: the object has T's compiled
    /// defaults, is registered nowhere, and is shared by every holder while any holds it.
    template <class T>
    static std::shared_ptr<T> Load()
    {
        static_assert(std::is_base_of_v<SettingsBase, T>, "settings classes derive from SettingsBase");
        if (SettingsManager* manager = GetInternal())
            return std::static_pointer_cast<T>(manager->Load(T::TypeOf()));
        return std::static_pointer_cast<T>(LoadDetached(T::TypeOf()));
    }

    /// "settings/" + ("editor_only/" for editor settings) + the type's name + ".asset".
    static std::string GetSettingsRelativePath(const ReflectedTypeBase* type);

    /// The Resources loaded through (null when there was none).
    Resources* GetResources() const { return resources; }

private:
    /// The compiled-defaults object of type handed out while no manager runs.
    static std::shared_ptr<SettingsBase> LoadDetached(ReflectedTypeBase* type);

    Resources* resources = nullptr;
};
