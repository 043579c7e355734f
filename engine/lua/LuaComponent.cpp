// Script components: the instance's life, the calls into it, reloads and triggers.

#include "lua/LuaComponent.h"

#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "lua/LuaCompat.h"
#include "lua/LuaImGui.h"
#include "lua/LuaObjectRef.h"
#include "lua/LuaReflect.h"
#include "lua/LuaScript.h"
#include "lua/LuaSystem.h"
#include "physics/RigidBody.h"
#include "reflection/Reflection.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SparseSets.h"

#include <lua.hpp>

#include <cstring>

REFLECT_BEGIN(LuaComponent)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(script);
REFLECT_FIELD(genericObject);
REFLECT_END()

namespace
{
/// The main state of the running Lua system, or null.
lua_State* MainState()
{
    LuaSystem* system = LuaSystem::Get();
    return system ? system->L : nullptr;
}

/// Runs body on the main state in the trampoline; an error is logged as text.
template <class F>
void RunProtected(lua_State* L, F&& body)
{
    std::string error;
    if (!qx::lua::CallProtected(L, body, error))
        LOG_ERROR("%s", error.c_str());
}

/// (instance, name, arguments...): looks the function up and calls it with the instance and
/// the arguments; a nil function does nothing. Runs inside lua_pcall.
int CallInstanceFunction(lua_State* L)
{
    lua_getfield(L, 1, lua_tostring(L, 2));
    if (lua_isnil(L, -1))
        return 0;
    lua_insert(L, 1);
    lua_remove(L, 3);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}
} // namespace

LuaComponent::LuaComponent(const LuaComponent& other)
    : Component(other)
    , IOnAfterDeserializeCallback(other)
    , script(other.script)
    , genericObject(other.genericObject)
{
}

LuaComponent& LuaComponent::operator=(const LuaComponent& other)
{
    if (this != &other)
    {
        Component::operator=(other);
        script = other.script;
        genericObject = other.genericObject;
    }
    return *this;
}

LuaComponent::~LuaComponent()
{
    UnsubscribeAll();
}

void LuaComponent::InitLua()
{
    lua_State* L = MainState();
    LuaSystem* system = LuaSystem::Get();
    if (ref || !script || !L)
        return;
    // The instance is the component's own table, so only a component its game object lists
    // can have one.
    const std::shared_ptr<Component> self = Component::ToSharedBase(this);
    if (!self)
        return;
    RunProtected(L, [&](lua_State* state) {
        // Once per state: the state's build registers every listed type already.
        luaL_getmetatable(state, TypeOf()->GetName());
        const bool registered = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (!registered)
            LuaReflect::RegisterShared(state, TypeOf());

        if (!system->PushModule(script->name.c_str()))
        {
            lua_pop(state, 1);
            LOG_ERROR("No lua module with name %s", script->name.c_str());
            return;
        }
        const int module = lua_gettop(state);
        lua_getfield(state, module, "new");
        lua_pushvalue(state, module);
        const std::shared_ptr<LuaObjectRef> previous = LuaReflect::TryGetRef(state, self);
        if (previous)
            previous->Push(state);
        else
            lua_pushnil(state);
        if (lua_pcall(state, 2, 1, 0) != 0)
        {
            const char* message = lua_tostring(state, -1);
            LOG_ERROR("%s", message ? message : "");
            lua_settop(state, module - 1);
            return;
        }
        const int instance = lua_gettop(state);
        lua_pushvalue(state, instance);
        ref = LuaReflect::Bind(state, self, TypeOf(), -1);
        lua_settop(state, instance);
        // The declared values, by normal stores: a reflected field's name reaches the component.
        if (genericObject.type)
            for (const ReflectedField& field : genericObject.type->fields)
            {
                lua_pushlstring(state, field.name.data(), field.name.size());
                LuaReflect::PushToLua(state, field.type, field.GetPtr(genericObject.data));
                lua_settable(state, instance);
            }
        lua_settop(state, module - 1);
    });
}

void LuaComponent::TermLua()
{
    ref.reset();
}

bool LuaComponent::HasMethod(const char* name)
{
    lua_State* L = MainState();
    if (!ref || !ref->GetState() || !L)
        return false;
    bool found = false;
    RunProtected(L, [&](lua_State* state) {
        ref->Push(state);
        lua_getfield(state, -1, name);
        found = !lua_isnil(state, -1);
        lua_pop(state, 2);
    });
    return found;
}

void LuaComponent::Call(const char* name, int nargs)
{
    lua_State* L = MainState();
    if (!L)
        return;
    QX_PROFILE_FUNCTION_DYNAMIC(ProfilerName(name));
    if (qx::lua::InsideFastCall())
        LOG_ERROR("%s: Lua cannot be entered from an engine call made through the FFI", ProfilerName(name));
    if (!ref || !ref->GetState() || qx::lua::InsideFastCall() || !lua_checkstack(L, 3))
    {
        lua_pop(L, nargs);
        return;
    }
    // The look-up runs script metamethods: everything happens inside the protected call.
    const int arguments = lua_gettop(L) - nargs + 1;
    lua_pushcfunction(L, CallInstanceFunction);
    ref->Push(L);
    lua_pushstring(L, name);
    // Moving the top below the arguments three times gives function, instance, name.
    for (int i = 0; i < 3; ++i)
        lua_insert(L, arguments);
    const qx::lua::ScriptImGuiScope imguiScope;
    if (lua_pcall(L, nargs + 2, 0, 0) != 0)
    {
        const char* message = lua_tostring(L, -1);
        LOG_ERROR("%s", message ? message : "");
        lua_pop(L, 1);
    }
}

const char* LuaComponent::ProfilerName(const char* name)
{
    if (profilerNamesScript != script.get())
    {
        profilerNames.clear();
        profilerNamesScript = script.get();
    }
    for (const auto& [function, interned] : profilerNames)
        if (function == name)
            return interned;
    std::string text = GetDbgName() + ":" + name;
    if (text.size() > 255)
        text.resize(255);
    profilerNames.emplace_back(name, StringsStorage::Get(text));
    return profilerNames.back().second;
}

void LuaComponent::UpdateSkipFlags(bool enteringScene)
{
    const bool hasRenderUpdate = HasMethod("RenderUpdate");
    const bool hasUpdate = HasMethod("Update");
    const bool gainedRenderUpdate = hasRenderUpdate && HasFlag(Flags::IgnoreRenderUpdate);
    const bool gainedUpdate = hasUpdate && HasFlag(Flags::IgnoreUpdate);
    SetFlag(Flags::IgnoreRenderUpdate, !hasRenderUpdate);
    SetFlag(Flags::IgnoreUpdate, !hasUpdate);
    if (!enteringScene || !IsEnabled())
        return;
    // A script fixed by a reload starts getting the updates it now has; one that lost them
    // stays in its sets, where the call finds nothing.
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    if (!scene || scene->IsInEditMode())
        return;
    const auto enter = [this](SparseComponentsSet& set) {
        if (set.DenseIndexOf(this) < 0)
            set.Insert(this);
    };
    if (gainedRenderUpdate)
        enter(scene->GetRenderUpdateSet(GetType()));
    if (gainedUpdate)
        enter(scene->GetFixedUpdateSet(GetType()));
}

void LuaComponent::SubscribeTrigger()
{
    if (!HasMethod("OnTriggerEnter"))
        return;
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Component> found = go ? go->GetComponent(RigidBody::TypeOf()) : nullptr;
    if (!found)
        return;
    const std::shared_ptr<RigidBody> body = std::static_pointer_cast<RigidBody>(found);
    triggerBody = body;
    triggerHandler = body->onTriggerEnter.Subscribe([this](const OnTriggerEnterEvent& event) { OnTriggerEnter(event); });
}

void LuaComponent::UnsubscribeTrigger()
{
    if (const std::shared_ptr<RigidBody> body = triggerBody.lock(); body && triggerHandler.id != -1)
        body->onTriggerEnter.Unsubscribe(triggerHandler);
    triggerBody.reset();
    triggerHandler = GameEventHandle();
}

void LuaComponent::UnsubscribeAll()
{
    UnsubscribeTrigger();
    // Handles made with an earlier engine's Lua system name nothing of the current one.
    LuaSystem* system = LuaSystem::Get();
    if (system && system->GetInstanceId() == reloadSubscriptionsSystem)
    {
        if (onBeforeScriptsReloadingHandler.id != -1)
            system->onBeforeScriptsReloading.Unsubscribe(onBeforeScriptsReloadingHandler);
        if (onAfterScriptsReloadingHandler.id != -1)
            system->onAfterScriptsReloading.Unsubscribe(onAfterScriptsReloadingHandler);
    }
    onBeforeScriptsReloadingHandler = GameEventHandle();
    onAfterScriptsReloadingHandler = GameEventHandle();
    reloadSubscriptionsSystem = 0;
}

void LuaComponent::OnEnable()
{
    UnsubscribeAll();
    InitLua();
    UpdateSkipFlags(false);
    SubscribeTrigger();
    Call("OnEnable", 0);
    LuaSystem* system = LuaSystem::Get();
    // A script that disabled its component from "OnEnable" was torn down already.
    if (!IsEnabled() || !system)
        return;
    reloadSubscriptionsSystem = system->GetInstanceId();
    onBeforeScriptsReloadingHandler = system->onBeforeScriptsReloading.Subscribe([this] {
        Call("OnDisable", 0);
        ref.reset();
        onBeforeReloadingCalled = true;
    });
    onAfterScriptsReloadingHandler = system->onAfterScriptsReloading.Subscribe([this] {
        if (!onBeforeReloadingCalled)
            return;
        // The reload made the module's editor type anew, on the script object its import made:
        // the script this component holds takes it, and the declared values follow it.
        if (LuaSystem* reloaded = LuaSystem::Get(); reloaded && script)
            if (const auto found = reloaded->compiledCode.find(script->name);
                found != reloaded->compiledCode.end() && found->second.scriptObj && found->second.scriptObj != script)
                script->luaEditorType = found->second.scriptObj->luaEditorType;
        OnAfterDeserializeCallback();
        InitLua();
        UpdateSkipFlags(true);
        UnsubscribeTrigger();
        SubscribeTrigger();
        Call("OnEnable", 0);
        onBeforeReloadingCalled = false;
    });
}

void LuaComponent::OnDisable()
{
    Call("OnDisable", 0);
    UnsubscribeAll();
    ref.reset();
}

void LuaComponent::Update()
{
    Call("Update", 0);
}

void LuaComponent::RenderUpdate()
{
    Call("RenderUpdate", 0);
}

void LuaComponent::OnDrawGizmos()
{
    Call("OnDrawGizmos", 0);
}

void LuaComponent::OnTriggerEnter(const OnTriggerEnterEvent& event)
{
    lua_State* L = MainState();
    if (!L || !ref)
        return;
    lua_checkstack(L, 4);
    LuaReflect::PushToLua(L, OnTriggerEnterEvent::TypeOf(), &event);
    Call("OnTriggerEnter", 1);
}

void LuaComponent::OnAfterDeserializeCallback()
{
    if (!script)
    {
        genericObject = GenericObject();
        return;
    }
    std::shared_ptr<ReflectedGenericObject> editorType =
        std::dynamic_pointer_cast<ReflectedGenericObject>(script->luaEditorType);
    if (genericObject.type == editorType)
        return;
    GenericObject previous = std::move(genericObject);
    genericObject = GenericObject(editorType);
    if (!previous.type || !editorType)
        return;
    // Fields that kept their name and type keep their values; the others start from defaults.
    for (const ReflectedField& field : editorType->fields)
        if (const ReflectedField* old = previous.type->FindField(field.name); old && old->type == field.type)
            field.type->CopyAssign(field.GetPtr(genericObject.data), old->GetPtr(previous.data));
}

std::string LuaComponent::GetDbgName() const
{
    return "LuaComponent '" + (script ? script->name : std::string()) + "'";
}
