// Script components in a headless scene with its physics world: instances, lifecycle calls,
// skipped updates, errors, reloads, copies, triggers and declared values (a module's own
// declaration through the text and binary forms and a reload).

#include "LuaTestSupport.h"
#include "physics/PhysicsTestSupport.h"

#include "lua/LuaComponent.h"
#include "lua/LuaObjectRef.h"
#include "lua/LuaReflect.h"
#include "serialization/BinaryTestSupport.h"
#include "serialization/ReflectedGenericObject.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <functional>
#include <memory>
#include <string>

using lua_test::LuaWorkspace;
using physics_tests::PhysicsWorkspace;

namespace
{
/// A module that logs each call with its instance's id; new counts the previous instances
/// it was given.
constexpr const char* kCounterScript = "local Counter = {}\n"
                                       "Counter.__index = Counter\n"
                                       "local made = 0\n"
                                       "function Counter.new(module, previous)\n"
                                       "  if previous then LOG('new with previous', previous.id) return previous end\n"
                                       "  made = made + 1\n"
                                       "  LOG('new', made)\n"
                                       "  return setmetatable({ id = made, updates = 0 }, Counter)\n"
                                       "end\n"
                                       "function Counter:OnEnable() LOG('enable', self.id) end\n"
                                       "function Counter:Update() self.updates = self.updates + 1 end\n"
                                       "function Counter:OnDisable() LOG('disable', self.id) end\n"
                                       "return Counter\n";

/// A Lua workspace (kept until the scene is gone) and a scene with physics.
struct ComponentFixture
{
    explicit ComponentFixture(const char* name)
        : w(name)
    {
    }

    /// Starts the Lua system after the scripts were written.
    void Start() { REQUIRE(w.Start()); }

    /// A new game object in the scene with a script component of module.
    std::shared_ptr<LuaComponent> Add(const std::string& module, const std::string& tag = "go")
    {
        // The object sits at the origin and carries no body or shape, so the scene's physics
        // leaves it alone; only its script is under test.
        auto go = physics_tests::MakePlaced(tag, qx::Vector3(0.0f, 0.0f, 0.0f));
        auto component = std::make_shared<LuaComponent>();
        // The script has to be set before the object enters the scene, because the component looks
        // up its module when it is enabled.
        component->script = Script(module);
        go->AddComponent(component);
        // Entering the scene enables the component: callers find "new" and "enable" in the log
        // right after Add, without a tick.
        p.scene->AddGameObject(go);
        return component;
    }

    /// The script object of a module.
    std::shared_ptr<LuaScript> Script(const std::string& module)
    {
        // Modules are found by bare name: "scripts/Counter.lua" is stored under "Counter".
        const auto found = w.lua.compiledCode.find(module);
        if (found != w.lua.compiledCode.end())
            return found->second.scriptObj;
        // An unknown name gets a script object that carries the name alone and is not entered in
        // compiledCode, so two calls give two different objects. The "Nowhere" case relies on this
        // to have a component whose module does not exist.
        auto missing = std::make_shared<LuaScript>();
        missing->name = module;
        return missing;
    }

    /// The value of key in the component's instance, as text ("none" without an instance).
    std::string Field(const std::shared_ptr<LuaComponent>& component, const char* key)
    {
        // A component has no reference while disabled or after its "new" failed, and there is
        // nothing to push then.
        if (!component->ref)
            return "none";
        lua_State* L = w.lua.L;
        // Push puts the instance on the stack and lua_getfield puts the value above it; the
        // lua_pop of 2 below removes both, so tests can compare stack heights around this call.
        component->ref->Push(L);
        // This lookup honours "__index", so it also finds what the instance inherits and not just
        // the keys stored in its own table.
        lua_getfield(L, -1, key);
        // Strings and numbers come back as text, so an update count of 3 reads "3". For anything
        // else lua_tostring gives null and the type's name is used instead: "function" for a
        // method, "nil" for an absent key.
        const char* text = lua_tostring(L, -1);
        // The text is copied before the pop, since Lua guarantees the pointer only while the value
        // is on the stack.
        std::string value = text ? text : luaL_typename(L, -1);
        lua_pop(L, 2);
        return value;
    }

    // Members are destroyed in reverse order: the scene in p goes first, and its components can
    // still reach the Lua state in w while they are disabled. Swapping these two lines would end
    // the state under them.
    LuaWorkspace w;
    PhysicsWorkspace p;
};
} // namespace

TEST_CASE("Script components: instances, calls, skipped updates and errors", "[lua]")
{
    // Catch runs this body from the top for each section, so every section starts with a new Lua
    // state and scene, and instance numbers begin at 1 again.
    ComponentFixture f("lua_component_basics");
    f.w.Write("scripts/Counter.lua", kCounterScript);
    f.w.Write("scripts/Quiet.lua", "local Q = {} Q.__index = Q function Q.new() return setmetatable({}, Q) end\n"
                                   "function Q:OnEnable() LOG('quiet enable') end return Q\n");
    // This module switches its component off from inside OnEnable, while the enabling is still
    // under way.
    f.w.Write("scripts/SelfDisabling.lua", "local S = {} S.__index = S function S.new() return setmetatable({}, S) end\n"
                                           "function S:OnEnable() self:SetEnabled(false) end return S\n");
    f.w.Write("scripts/Broken.lua", "local B = {} function B.new() error('no instance today') end return B\n");
    f.w.Write("scripts/Faulty.lua", "local F = {} F.__index = F function F.new() return setmetatable({}, F) end\n"
                                    "function F:Update() error('update failed') end return F\n");
    // The module table is empty, so even looking up "new" goes through the raising "__index": the
    // error comes before there is any function to call.
    f.w.Write("scripts/MetaNew.lua", "return setmetatable({}, { __index = function() error('meta raised') end })\n");
    f.Start();
    // Lines logged while the system started are dropped, so the exact counts below cover only what
    // the sections cause.
    f.w.log.Clear();

    SECTION("two components with one script get two instances, each its own component table")
    {
        auto a = f.Add("Counter", "a");
        auto b = f.Add("Counter", "b");
        // "made" is a local of the module, which is loaded once for both components, so the second
        // instance is numbered 2.
        CHECK(f.w.log.CountExact("new 1") == 1);
        CHECK(f.w.log.CountExact("new 2") == 1);
        CHECK(f.w.log.CountExact("enable 1") == 1);
        CHECK(f.w.log.CountExact("enable 2") == 1);
        // Ticking the scene is what calls Update: three ticks give each instance its own count of
        // 3, where a shared table would reach 6.
        f.p.Tick(3);
        CHECK(f.Field(a, "updates") == "3");
        CHECK(f.Field(b, "updates") == "3");
        for (const auto& component : {a, b})
        {
            // The table that reflection keeps for the component is fetched separately from the
            // component's own reference, so that the two can be compared.
            const std::shared_ptr<LuaObjectRef> table = LuaReflect::TryGetRef(f.w.lua.L, component);
            REQUIRE(table);
            table->Push(f.w.lua.L);
            component->ref->Push(f.w.lua.L);
            // lua_rawequal compares identity without calling metamethods, so two tables that
            // merely look alike would fail here.
            CHECK(lua_rawequal(f.w.lua.L, -1, -2) == 1);
            lua_pop(f.w.lua.L, 2);
        }
        // The instance is the component's table: reflected fields reach the component.
        CHECK(f.Field(a, "IsEnabled") == "function");
        // The flags follow from the functions the module defines: Counter has an Update, so it is
        // updated, but nothing for rendering, so that call is skipped.
        CHECK_FALSE(a->HasFlag(Component::Flags::IgnoreUpdate));
        CHECK(a->HasFlag(Component::Flags::IgnoreRenderUpdate));
        // An id of -1 marks a handler that is not subscribed; an enabled component must hold a
        // real one to hear of reloads.
        CHECK(a->onBeforeScriptsReloadingHandler.id != -1);
    }
    SECTION("re-enabling passes the previous table to new")
    {
        auto a = f.Add("Counter");
        // Disabling calls OnDisable, drops the reference and ends the subscriptions, while the Lua
        // table itself stays available for the next enabling.
        a->SetEnabled(false);
        CHECK(f.w.log.CountExact("disable 1") == 1);
        CHECK_FALSE(a->ref);
        CHECK(a->onBeforeScriptsReloadingHandler.id == -1);
        a->SetEnabled(true);
        // Counter.new returns the table it is given, so "made" is not raised and the instance
        // keeps its id of 1.
        CHECK(f.w.log.CountExact("new with previous 1") == 1);
        // One "enable 1" comes from Add and one from the enabling just above.
        CHECK(f.w.log.CountExact("enable 1") == 2);
    }
    SECTION("a script without Update is skipped; one that disables itself has no reload subscriptions")
    {
        auto quiet = f.Add("Quiet");
        CHECK(quiet->HasFlag(Component::Flags::IgnoreUpdate));
        CHECK(quiet->HasFlag(Component::Flags::IgnoreRenderUpdate));
        // A negative index means the component is not in the scene's fixed update set at all, so
        // it costs nothing there.
        CHECK(f.p.scene->GetFixedUpdateSet(LuaComponent::TypeOf()).DenseIndexOf(quiet.get()) < 0);
        // The component is disabled before its own enabling has finished, and the rest of that
        // enabling must not leave subscriptions on a disabled component.
        auto self = f.Add("SelfDisabling");
        CHECK_FALSE(self->IsEnabled());
        CHECK(self->onBeforeScriptsReloadingHandler.id == -1);
        CHECK(self->onAfterScriptsReloadingHandler.id == -1);
    }
    SECTION("a missing function, with arguments pushed, leaves the stack balanced")
    {
        auto quiet = f.Add("Quiet");
        lua_State* L = f.w.lua.L;
        // The height is taken before the arguments are pushed, so equality afterwards means that
        // Call removed them too.
        const int top = lua_gettop(L);
        lua_pushnumber(L, 1);
        lua_pushstring(L, "two");
        // Call takes the number of arguments already on the stack and has to consume them even
        // when the function is not found; otherwise each such call would leave two values behind.
        quiet->Call("NoSuchFunction", 2);
        CHECK(lua_gettop(L) == top);
        lua_pushnumber(L, 1);
        // OnEnable declares no parameter besides self, and Lua discards the extra number. The line
        // is logged a second time, after the one from Add.
        quiet->Call("OnEnable", 1);
        CHECK(lua_gettop(L) == top);
        CHECK(f.w.log.CountExact("quiet enable") == 2);
    }
    SECTION("a missing module, errors in new and in Update are logged once each")
    {
        auto missing = f.Add("Nowhere");
        CHECK(f.w.log.CountExact("No lua module with name Nowhere") == 1);
        CHECK_FALSE(missing->ref);
        auto broken = f.Add("Broken");
        // When "new" raises, the component stays in the scene without an instance, and it is
        // flagged to be skipped so that ticks do not try to call into it.
        CHECK(f.w.log.Count(LogLevel::Error, "no instance today") == 1);
        CHECK_FALSE(broken->ref);
        CHECK(broken->HasFlag(Component::Flags::IgnoreUpdate));
        auto faulty = f.Add("Faulty");
        f.p.Tick();
        // A failing Update does not switch the component off: the instance stays and each tick
        // logs the error again, one after the first tick and two after the second.
        CHECK(f.w.log.Count(LogLevel::Error, "update failed") == 1);
        f.p.Tick();
        CHECK(f.w.log.Count(LogLevel::Error, "update failed") == 2);
        CHECK(faulty->ref);
        auto meta = f.Add("MetaNew");
        // The bound is loose because any key looked up in this module raises, not "new" alone.
        CHECK(f.w.log.Count(LogLevel::Error, "meta raised") >= 1);
        CHECK_FALSE(meta->ref);
        // After all these failures the stack is empty, so no error message or half-finished call
        // was left on it.
        CHECK(lua_gettop(f.w.lua.L) == 0);
    }
    SECTION("the debug name carries the script's name")
    {
        auto a = f.Add("Counter");
        CHECK(a->GetDbgName() == "LuaComponent 'Counter'");
        // A component with no script still has a debug name, with nothing between the quotes.
        CHECK(LuaComponent().GetDbgName() == "LuaComponent ''");
    }
}

TEST_CASE("Script components across reloads; copies keep the original's handlers", "[lua]")
{
    ComponentFixture f("lua_component_reload");
    f.w.Write("scripts/Counter.lua", kCounterScript);
    f.w.Write("scripts/Later.lua", "local L = {} L.__index = L function L.new() return setmetatable({}, L) end return L\n");
    f.Start();
    auto a = f.Add("Counter");
    auto later = f.Add("Later");
    CHECK(later->HasFlag(Component::Flags::IgnoreUpdate));
    // The first enabling also logged "new 1" and "enable 1". These lines must go, because the
    // search below takes the first match.
    f.w.log.Clear();

    // The script gains an Update while the component runs.
    f.w.Write("scripts/Later.lua", "local L = {} L.__index = L function L.new() return setmetatable({ ticks = 0 }, L) end\n"
                                   "function L:Update() self.ticks = self.ticks + 1 end return L\n");
    // The reload runs the module again, so "made" restarts and the new instance is number 1 once
    // more.
    f.w.lua.ReloadScripts();
    const std::vector<std::string> lines = f.w.log.Texts(LogLevel::Info);
    // Gives the position of the first line equal to text, or the number of lines when there is
    // none, so an absent line sorts after all present ones.
    const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
    // OnDisable first, then a new instance with nil as the previous one, then OnEnable.
    REQUIRE(at("disable 1") < static_cast<long>(lines.size()));
    CHECK(at("disable 1") < at("new 1"));
    CHECK(at("new 1") < at("enable 1"));
    CHECK(f.w.log.Count(LogLevel::Info, "new with previous") == 0);
    // The new table starts at zero, so two ticks give "2" whatever the old instance had counted.
    f.p.Tick(2);
    CHECK(f.Field(a, "updates") == "2");
    // The skip flags are worked out again for the reloaded module, which is how the new Update
    // gets called on a component that was skipped before.
    CHECK_FALSE(later->HasFlag(Component::Flags::IgnoreUpdate));
    CHECK(f.Field(later, "ticks") == "2");

    // A copy has no instance and no subscriptions: dropping it leaves the original's in place.
    {
        // The copy takes over the script but neither the instance nor the handler ids. With the
        // original's ids, its OnDisable below would unsubscribe the original.
        LuaComponent copy(*a);
        CHECK(copy.script == a->script);
        CHECK_FALSE(copy.ref);
        CHECK(copy.onBeforeScriptsReloadingHandler.id == -1);
        copy.OnDisable();
    }
    f.w.log.Clear();
    f.w.lua.ReloadScripts();
    // The original still reacts to a reload, which shows that the copy's OnDisable left its
    // subscriptions alone.
    CHECK(f.w.log.CountExact("disable 1") == 1);
    CHECK(f.w.log.CountExact("enable 1") == 1);
}

TEST_CASE("Script components: triggers while enabled, declared values across type changes", "[lua]")
{
    ComponentFixture f("lua_component_trigger");
    // The third value logged is true only when bodyA is the very table that GetComponent returns
    // for the zone's own body, so it checks both the order of the bodies and their identity in
    // Lua.
    f.w.Write("scripts/Zone.lua", "local Z = {} Z.__index = Z function Z.new() return setmetatable({}, Z) end\n"
                                  "function Z:OnTriggerEnter(e)\n"
                                  "  LOG('trigger', e.bodyA ~= nil, e.bodyB ~= nil, rawequal(e.bodyA, self:gameObject():GetComponent('RigidBody')))\n"
                                  "end return Z\n");
    f.w.Write("scripts/Fields.lua", "local F = {} F.__index = F function F.new() return setmetatable({}, F) end\n"
                                    "function F:OnEnable() LOG('speed', self.speed, 'name', self.label) end return F\n");
    f.Start();

    SECTION("the contact calls OnTriggerEnter with both bodies, and not once disabled")
    {
        auto zoneObject = physics_tests::MakePlaced("zone", qx::Vector3(0.0f, 0.0f, 0.0f));
        physics_tests::AddBox(zoneObject, qx::Vector3(4.0f, 4.0f, 4.0f));
        auto sensor = physics_tests::AddBody(zoneObject, true);
        sensor->isTrigger = true;
        auto zone = std::make_shared<LuaComponent>();
        zone->script = f.Script("Zone");
        zoneObject->AddComponent(zone);
        f.p.scene->AddGameObject(zoneObject);
        // Each call adds a new ball above the zone, sends it downwards and ticks 60 times, so that
        // it meets the zone within the call. Earlier balls stay in the scene.
        const auto drop = [&](float height) {
            auto ball = physics_tests::MakePlaced("ball", qx::Vector3(0.0f, height, 0.0f));
            physics_tests::AddSphere(ball, 0.5f);
            auto body = physics_tests::AddBody(ball);
            f.p.scene->AddGameObject(ball);
            body->SetLinearVelocity(qx::Vector3(0.0f, -10.0f, 0.0f));
            f.p.Tick(60);
        };
        drop(5.0f);
        // The 60 ticks give a single line, because the call is made when the contact begins and
        // not on every tick it lasts.
        CHECK(f.w.log.CountExact("trigger true true true") == 1);
        zone->SetEnabled(false);
        drop(5.0f);
        // This counts every line containing "trigger", whatever its values, so a total still at 1
        // means that the second ball added none.
        CHECK(f.w.log.Count(LogLevel::Info, "trigger") == 1);
    }
    SECTION("fields that kept name and type keep their values")
    {
        auto script = f.Script("Fields");
        // The declared type is built by hand and set on the script, standing for what a module's
        // own declaration would give; Fields.lua declares none.
        auto first = std::make_shared<ReflectedGenericObject>("Fields");
        first->AddField("speed", GetReflectedType<float>());
        first->AddField("label", GetReflectedType<std::string>());
        first->AddField("count", GetReflectedType<int32_t>());
        script->luaEditorType = first;
        auto component = std::make_shared<LuaComponent>();
        component->script = script;
        // This callback fits genericObject to the script's current type, so the script must be set
        // first. Until it has run there are no fields to write to.
        component->OnAfterDeserializeCallback();
        REQUIRE(component->genericObject.type == first);
        *static_cast<float*>(component->genericObject.GetFieldPtr("speed")) = 2.5f;
        *static_cast<std::string*>(component->genericObject.GetFieldPtr("label")) = "kept";
        *static_cast<int32_t*>(component->genericObject.GetFieldPtr("count")) = 7;

        // The script changed: "count" became a float, "label" stayed.
        auto second = std::make_shared<ReflectedGenericObject>("Fields");
        // The fields come in another order than in the first type, so values have to be carried
        // over by name and not by position.
        second->AddField("label", GetReflectedType<std::string>());
        second->AddField("count", GetReflectedType<float>());
        second->AddField("speed", GetReflectedType<float>());
        script->luaEditorType = second;
        component->OnAfterDeserializeCallback();
        REQUIRE(component->genericObject.type == second);
        CHECK(*static_cast<float*>(component->genericObject.GetFieldPtr("speed")) == 2.5f);
        CHECK(*static_cast<std::string*>(component->genericObject.GetFieldPtr("label")) == "kept");
        // A field whose type changed starts from its default: the int32_t 7 is neither converted
        // to 7.0 nor reread as the bits of a float.
        CHECK(*static_cast<float*>(component->genericObject.GetFieldPtr("count")) == 0.0f);

        // The instance receives the values.
        auto go = physics_tests::MakePlaced("fields", qx::Vector3(0.0f, 0.0f, 0.0f));
        // The component joins its object only after its values are set. They must be in the
        // instance before OnEnable, which logs them.
        go->AddComponent(component);
        f.p.scene->AddGameObject(go);
        CHECK(f.w.log.CountExact("speed 2.5 name kept") == 1);

        script->luaEditorType.reset();
        component->script.reset();
        // With no script there is no declared type to hold values, so the callback empties the
        // object instead of keeping the last ones.
        component->OnAfterDeserializeCallback();
        CHECK(component->genericObject.IsEmpty());
    }
}

TEST_CASE("Script components: a module's declared values through the text and binary forms and a reload", "[lua]")
{
    ComponentFixture f("lua_component_declared");
    // Builds the module's source around a given field list, so that a later version can differ in
    // its declaration alone. OnEnable logs the vector, which shows whether the values had arrived
    // by then.
    const auto mover = [](const char* fields) {
        return std::string("local M = { __editorInfo = { fields = { ") + fields +
               " } } }\nM.__index = M\nfunction M.new() return setmetatable({}, M) end\n"
               "function M:OnEnable() LOG('speed', self.speed.x, self.speed.y, self.speed.z) end\nreturn M\n";
    };
    f.w.Write("scripts/Mover.lua", mover("speed = Vector3, owner = GameObject"));
    f.Start();
    const std::shared_ptr<LuaScript> script = f.Script("Mover");
    // The type comes from the module's "__editorInfo" when the scripts are loaded; the rest of the
    // test needs it to exist.
    REQUIRE(script->luaEditorType);
    auto component = std::make_shared<LuaComponent>();
    component->script = script;
    component->OnAfterDeserializeCallback();
    const auto speedOf = [](const LuaComponent& c) {
        const auto* speed = static_cast<const qx::Vector3*>(c.genericObject.GetFieldPtr("speed"));
        REQUIRE(speed != nullptr);
        return *speed;
    };
    *static_cast<qx::Vector3*>(component->genericObject.GetFieldPtr("speed")) = qx::Vector3(1.0f, 2.0f, 3.0f);

    // Each form read into a new component of the same script: the values are back under the script's type.
    const auto readBack = [&](const std::function<void(GenericObject&)>& read) {
        auto copy = std::make_shared<LuaComponent>();
        // The values are read before the script is set, so they arrive under the type stored with
        // them. The callback then moves them to the script's own type, which the check on the type
        // pointer confirms.
        read(copy->genericObject);
        copy->script = script;
        copy->OnAfterDeserializeCallback();
        CHECK(copy->genericObject.type == script->luaEditorType);
        return copy;
    };
    SECTION("text form")
    {
        TextSerializerContext writing;
        writing.yamlTree = std::make_shared<qx::yaml::Tree>();
        TextSerializer root = writing.GetRoot();
        // Only the generic object is written, not the whole component, so the script link takes no
        // part in the round trip.
        GenericObject::TypeOf()->Serialize(root, &component->genericObject);
        const std::string text = root.ToYamlString();
        INFO(text);
        const auto copy = readBack([&](GenericObject& value) {
            TextSerializerContext reading;
            reading.yamlTree = std::make_shared<qx::yaml::Tree>();
            REQUIRE(qx::yaml::Parse(*reading.yamlTree, text));
            GenericObject::TypeOf()->Deserialize(reading.GetRoot(), &value);
        });
        CHECK(speedOf(*copy) == qx::Vector3(1.0f, 2.0f, 3.0f));
    }
    SECTION("binary form")
    {
        BinarySerializerContext writing;
        BinarySerializer serializer(&writing);
        GenericObject::TypeOf()->Serialize(serializer, &component->genericObject);
        const std::vector<uint8_t> bytes = binary_tests::BufferBytes(writing);
        const auto copy = readBack([&](GenericObject& value) {
            BinarySerializerContext reading;
            reading.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
            // The binary reader is handed the type registry explicitly, which the text reader
            // above does not need.
            reading.types = &GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
            REQUIRE(GenericObject::TypeOf()->Deserialize(BinarySerializer(&reading), &value));
        });
        CHECK(speedOf(*copy) == qx::Vector3(1.0f, 2.0f, 3.0f));
    }
    SECTION("the instance gets the values, and a reload keeps the fields that kept name and type")
    {
        auto go = physics_tests::MakePlaced("mover", qx::Vector3(0.0f, 0.0f, 0.0f));
        go->AddComponent(component);
        f.p.scene->AddGameObject(go);
        CHECK(f.w.log.CountExact("speed 1 2 3") == 1);
        // "speed" is kept, "owner" is dropped and "target" is new, so one reload covers all three
        // outcomes.
        f.w.Write("scripts/Mover.lua", mover("speed = Vector3, target = Vector3"));
        f.w.log.Clear();
        // As the file listener sees the change: the script is reloaded in place, the state at the next tick.
        f.w.FireFileChanged("scripts/Mover.lua");
        f.w.lua.Update();
        // The script is looked up again after the reload, and the component must have moved to the
        // type it has now.
        REQUIRE(component->genericObject.type == f.Script("Mover")->luaEditorType);
        CHECK(component->genericObject.GetFieldPtr("owner") == nullptr);
        CHECK(component->genericObject.GetFieldPtr("target") != nullptr);
        CHECK(speedOf(*component) == qx::Vector3(1.0f, 2.0f, 3.0f));
        // The log was cleared before the change, so this line comes from the instance made by the
        // reload: it received the kept values before its OnEnable ran.
        CHECK(f.w.log.CountExact("speed 1 2 3") == 1);
    }
}
