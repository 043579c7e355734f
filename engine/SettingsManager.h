#pragma once
// Settings objects: reflected objects holding tunable values of a subsystem (the clock's
// rate and scale, ...). The settings manager gives each subsystem its object, loaded from its
// settings asset under "settings/" or created with the class's compiled defaults when no
// asset exists, and the same object for as long as anyone holds it. The asset database is
// not part of this build yet, so every object starts with its compiled defaults.

#include "Logging.h"
#include "Reflection.h"

#include <memory>
#include <type_traits>

/// The base of every settings class.
class SettingsBase
{
    REFLECTED_CLASS(SettingsBase)

public:
    virtual ~SettingsBase() = default;
};

class SettingsManager
{
public:
    /// The settings object of type T: the one already in use when something still holds it,
    /// else a new object with T's compiled defaults (no settings assets can be read yet).
    /// A T that is not a settings class gives null.
    template <class T>
    static std::shared_ptr<T> Load()
    {
        if constexpr (!std::is_base_of_v<SettingsBase, T>)
        {
            LOG_ERROR("Failed to load settings: '%s' is not a settings type", T::TypeOf()->GetName());
            return nullptr;
        }
        else
        {
            std::weak_ptr<SettingsBase>& slot = LoadedObject(T::TypeOf());
            if (std::shared_ptr<SettingsBase> existing = slot.lock())
                return std::static_pointer_cast<T>(existing);
            std::shared_ptr<T> created = std::make_shared<T>();
            slot = created;
            return created;
        }
    }

private:
    /// The slot of the settings object of a type; it does not keep the object alive.
    static std::weak_ptr<SettingsBase>& LoadedObject(ReflectedTypeBase* type);
};
