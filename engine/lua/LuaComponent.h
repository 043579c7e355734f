#pragma once
// LuaComponent: a component whose behaviour is a script module. When enabled it asks the
// module for an instance (module.new(module, previous instance or nil)), binds that table as
// the component's own Lua table, hands it the values of the fields the module declares
// ("genericObject", typed by the script's editor type) and forwards the lifecycle to the
// instance's functions "OnEnable", "Update", "RenderUpdate", "OnDrawGizmos", "OnDisable" and
// "OnTriggerEnter" (from the first RigidBody of its game object). A script reload tears the
// instance down before the state closes and makes a new one afterwards. Every entry into the
// instance runs in a protected call; script errors are logged and the component goes on.
//
//     function Pickup.new(self, previous) return previous or setmetatable({}, Pickup) end
//     function Pickup:OnTriggerEnter(event) ... end

#include "core/GameEvent.h"
#include "scene/Component.h"
#include "serialization/GenericObject.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class LuaObjectRef;
class LuaScript;
class RigidBody;
struct OnTriggerEnterEvent;

class LuaComponent : public Component, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(LuaComponent, Component)

public:
    LuaComponent() = default;
    /// Copies the script and the declared values only: the copy has no instance and no
    /// subscriptions of its own yet.
    LuaComponent(const LuaComponent& other);
    /// As the copy constructor; the own instance and subscriptions stay.
    LuaComponent& operator=(const LuaComponent& other);
    ~LuaComponent() override;

    /// Makes the instance when there is none and a script is set.
    void InitLua();
    /// Drops the instance reference.
    void TermLua();
    /// True when the instance has a non-nil value under name (a normal lookup).
    bool HasMethod(const char* name);
    /// Calls instance[name](instance, the nargs values already pushed on the main state);
    /// pops them in every case. A missing function is no error.
    void Call(const char* name, int nargs);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void RenderUpdate() override;
    void OnDrawGizmos() override;
    /// Calls "OnTriggerEnter" with the event as a value.
    void OnTriggerEnter(const OnTriggerEnterEvent& event);
    /// Brings genericObject in line with the script's editor type.
    void OnAfterDeserializeCallback() override;
    /// "LuaComponent '<script name>'".
    std::string GetDbgName() const override;

    std::shared_ptr<LuaScript> script;
    GenericObject genericObject;

    GameEventHandle onBeforeScriptsReloadingHandler;
    GameEventHandle onAfterScriptsReloadingHandler;
    /// The Lua system the two reload handles belong to (`LuaSystem::GetInstanceId`); 0 for none.
    uint64_t reloadSubscriptionsSystem = 0;
    /// The instance was torn down by the before-reload event.
    bool onBeforeReloadingCalled = false;
    /// The instance table; empty while there is none.
    std::shared_ptr<LuaObjectRef> ref;

private:
    /// Sets the skip flags from the instance's functions; while enabled in a scene, also
    /// enters the update sets the instance gained functions for.
    void UpdateSkipFlags(bool enteringScene);
    /// Subscribes to the first rigid body's trigger event when the instance handles it.
    void SubscribeTrigger();
    void UnsubscribeTrigger();
    /// Drops the trigger and both reload subscriptions.
    void UnsubscribeAll();
    /// The interned profiler name of function name.
    const char* ProfilerName(const char* name);

    std::weak_ptr<RigidBody> triggerBody;
    GameEventHandle triggerHandler;
    /// Profiler names by function name, for the script they were made for.
    std::vector<std::pair<std::string, const char*>> profilerNames;
    const LuaScript* profilerNamesScript = nullptr;
};
