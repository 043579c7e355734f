// The Lua bridge: value types and enums, conversions in both directions, engine objects as
// tables. Fixture types stay out of the static registry; the tests register them with the
// state (or let the bridge register them on first use).

#include "LuaTestSupport.h"

#include "lua/LuaObjectRef.h"
#include "lua/LuaReflect.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "reflection/Reflection.h"
#include "serialization/Object.h"
#include "serialization/SMath.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lua_reflect_test
{
// The values leave a gap, so a position and a value can't be confused: Auto is the third entry but
// has the value 7, which is what scripts must see.
enum class LtMode : int32_t
{
    Off = 0,
    On = 1,
    Auto = 7,
};
REFLECT_ENUM(LtMode, "LtMode", Off, On, Auto)

enum class LtLayers : uint64_t
{
    None = 0,
    Default = 1,
    Top = uint64_t(1) << 63,
    // All is 2^64 - 1, which a double cannot hold; it rounds up to 2^64. A mask that crosses into
    // Lua and back therefore arrives one past the uint64 range and has to be clamped to give all
    // bits again. Top is a single power of two and stays exact.
    All = ~uint64_t(0),
};
REFLECT_FLAGS_ENUM(LtLayers, "LtLayers", None, Default, Top, All)

struct LtInner
{
    REFLECTED_STRUCT(LtInner)

    Color color;
    int32_t count = 0;
    std::string label;
};

// An engine object held through shared_ptr, unlike the value structs here. Its destructor count is
// how the lifetime tests see when Lua let go of the last reference.
class LtLamp : public Object
{
    REFLECTED_CLASS(LtLamp, Object)

public:
    ~LtLamp() override { ++destroyed; }
    // Changes intensity and returns the new sum with its fraction cut off: 1.0 brightened by 5
    // gives 6.
    int32_t Brighten(float amount) { return static_cast<int32_t>(intensity += amount); }

    float intensity = 1.0f;
    qx::Vector3 pos;
    LtLayers layerMask = LtLayers::All;
    // Static, so the count carries over between tests and sections; a test that reads it must set
    // it to 0 first.
    static inline int destroyed = 0;
};

// A second Object class unrelated to LtLamp. It gives the type checks a valid engine object of the
// wrong class.
class LtCrate : public Object
{
    REFLECTED_CLASS(LtCrate, Object)

public:
    int32_t weight = 0;
};

// Has a field for each kind of conversion under test: integers, floating point, text, enums, math
// types, a nested struct, a vector and a shared pointer. The nested struct and the vector are read
// as copies.
struct LtRecord
{
    REFLECTED_STRUCT(LtRecord)

    int32_t Sum() const { return number + count; }

    int32_t number = 0;
    int32_t count = 0;
    uint32_t bits = 0;
    float ratio = 0.0f;
    double precise = 0.0;
    std::string text;
    LtMode mode = LtMode::Off;
    // Starts as All, so reading it without any prior write already meets the value a double cannot
    // hold.
    LtLayers layers = LtLayers::All;
    qx::Vector3 pos;
    Color tint;
    qx::Vector4 v4;
    LtInner inner;
    std::vector<float> values;
    std::shared_ptr<LtLamp> lamp;
};

/// A system-like value published by raw pointer: counts its destructions.
struct LtCounted
{
    REFLECTED_STRUCT(LtCounted)

    ~LtCounted() { ++destroyed; }
    std::string name;
    static inline int destroyed = 0;
};

/// A value aligned past what a userdata payload gives.
struct alignas(16) LtWide
{
    // With alignas(16) the 16 bytes of lanes and the 4 of tag are padded to a size of 32. The
    // tests need the alignment to exceed the 8 bytes that the bridge guarantees for a payload.
    REFLECTED_STRUCT(LtWide)

    float lanes[4] = {};
    int32_t tag = 0;
};

REFLECT_BEGIN_UNREGISTERED(LtWide)
REFLECT_FIELD(tag);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LtInner)
REFLECT_FIELD(color);
REFLECT_FIELD(count);
REFLECT_FIELD(label);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LtLamp)
REFLECT_FIELD(intensity);
REFLECT_FIELD(pos);
REFLECT_FIELD(layerMask);
REFLECT_METHOD(Brighten, "amount");
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LtCrate)
REFLECT_FIELD(weight);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LtRecord)
REFLECT_FIELD(number);
REFLECT_FIELD(count);
REFLECT_FIELD(bits);
REFLECT_FIELD(ratio);
REFLECT_FIELD(precise);
REFLECT_FIELD(text);
REFLECT_FIELD(mode);
REFLECT_FIELD(layers);
REFLECT_FIELD(pos);
REFLECT_FIELD(tint);
REFLECT_FIELD(v4);
REFLECT_FIELD(inner);
REFLECT_FIELD(values);
REFLECT_FIELD(lamp);
REFLECT_METHOD(Sum);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LtCounted)
REFLECT_FIELD(name);
REFLECT_END()
} // namespace lua_reflect_test

using namespace lua_reflect_test;
using lua_test::LuaWorkspace;

namespace
{
// Declared ahead of its definition because the fixture's constructor publishes it.
int Share(lua_State* L);

/// A started workspace with the fixture types registered and a record published as "rec".
struct BridgeFixture
{
    // The record is published by address, so a fixture must stay where it was built; a copy's
    // state would still point at the first fixture's record. Value types go through Register,
    // Object classes through RegisterShared, and the two end up in separate registration lists.
    explicit BridgeFixture(const char* name)
        : w(name)
    {
        // Ends the test if the start fails, since the lines below use the state's pointer.
        REQUIRE(w.Start());
        L = w.lua.L;
        LuaReflect::Register(L, LtRecord::TypeOf());
        LuaReflect::Register(L, LtInner::TypeOf());
        LuaReflect::RegisterEnum(L, GetReflectedType<LtMode>());
        LuaReflect::RegisterEnum(L, GetReflectedType<LtLayers>());
        LuaReflect::RegisterShared(L, LtLamp::TypeOf());
        LuaReflect::RegisterShared(L, LtCrate::TypeOf());
        for (ReflectedTypeBase* type : {Color::TypeOf(), GetReflectedType<qx::Vector3>(), GetReflectedType<qx::Vector4>()})
            LuaReflect::Register(L, type);
        LuaReflect::PushRawPointer(L, LtRecord::TypeOf(), &record);
        lua_setglobal(L, "rec");
        lua_pushcfunction(L, Share);
        lua_setglobal(L, "share");
    }

    /// Publishes an engine object as a global.
    void PushGlobal(const char* name, const std::shared_ptr<Object>& object)
    {
        LuaReflect::Push(L, object);
        lua_setglobal(L, name);
    }

    /// Sweeps the cache (one fixed tick) and collects everything Lua dropped.
    void SweepAndCollect()
    {
        // The sweep has to come before the collection: a cache entry still refers to the object's
        // table, and a table that is referred to is not garbage. The second collection frees
        // userdata whose finalizers ran in the first, together with what they still held.
        w.lua.Update();
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }

    LuaWorkspace w;
    lua_State* L = nullptr;
    // Declared after w and so destroyed before it. The state still has the raw pointer when it
    // closes, which requires that closing never runs a destructor through such a pointer; the
    // raw-pointer test checks this.
    LtRecord record;
};

/// share(name, value): stores value as a global of every thread (the shared globals).
int Share(lua_State* L)
{
    // Pads a missing value with nil, so the function clears a name as well as setting it. After
    // the insert the stack is table, name, value, the order rawset expects with the table at index
    // 1; rawset also bypasses any metamethods of that table.
    lua_settop(L, 2);
    lua_getfield(L, LUA_REGISTRYINDEX, qx::lua::kSharedGlobals);
    lua_insert(L, 1);
    lua_rawset(L, 1);
    return 0;
}

/// The object the next bindTo call binds its argument table to.
std::shared_ptr<Object> g_bindTarget;

/// bindTo(t): binds t to g_bindTarget and returns it.
int BindTo(lua_State* L)
{
    // Drops extra arguments so that the table is on top, where Bind looks for it at -1 and where
    // the return of one value picks it up again.
    lua_settop(L, 1);
    LuaReflect::Bind(L, g_bindTarget, -1);
    return 1;
}

/// The YAML child named name of node.
qx::yaml::ConstNodeRef ChildOf(qx::yaml::ConstNodeRef node, std::string_view name)
{
    // Gives a default node for anything that is not a map, so a walk down nested maps can stop on
    // IsMap instead of indexing a scalar.
    return node.IsMap() ? node[name] : qx::yaml::ConstNodeRef();
}
} // namespace

TEST_CASE("Value types: userdata layout, construction, copies, vectors and unknown keys", "[lua]")
{
    // Catch2 runs the test case again from the top for each section, so each one gets a new state
    // and a new record. Eval returns the script's results as text separated by spaces, an empty
    // string when there are none, and text starting with "error: " when the script raises.
    BridgeFixture f("lua_reflect_values");
    LuaWorkspace& w = f.w;

    SECTION("payloads start at an 8-byte boundary after the header")
    {
        STATIC_REQUIRE(LuaReflect::payloadOffset % 8 == 0);
        STATIC_REQUIRE(LuaReflect::payloadOffset >= sizeof(LuaReflect::SimpleUserData));
        // Repeated because a single aligned address could be chance. Each pass pops its value, so
        // the new one is always at -1.
        for (int i = 0; i < 4; ++i)
        {
            LuaReflect::constructorSimple(f.L, LtRecord::TypeOf());
            auto* data = static_cast<LuaReflect::SimpleUserData*>(lua_touserdata(f.L, -1));
            CHECK(reinterpret_cast<uintptr_t>(data) % 8 == 0);
            CHECK(reinterpret_cast<uintptr_t>(data->GetDataPtr()) % 8 == 0);
            CHECK(data->type == LtRecord::TypeOf());
            CHECK_FALSE(data->isPtr);
            CHECK(LuaReflect::GetUserDataType(f.L, -1) == LtRecord::TypeOf());
            lua_pop(f.L, 1);
        }
    }

    SECTION("Color.new ignores its arguments and gives the default colour")
    {
        CHECK(w.Eval("local c = Color.new(1, 2, 3) return c.r, c.g, c.b, c.a") == "0 0 0 0");
        CHECK(w.Eval("local c = Color.new() c.g = 0.5 return c.g") == "0.5");
        CHECK(w.Eval("return Color.typeName") == "Color");
    }

    SECTION("a nested value field reads as a copy")
    {
        // Fractions such as 0.25 and 0.75 are exact in binary, so they print without rounding
        // digits and can be compared as text.
        f.record.inner.color = Color(0.25f, 0.0f, 0.0f, 1.0f);
        // Two copies are made here: inner out of the record, then color out of that copy. Setting
        // c.r to 0.75 touches the last copy, and the fresh read still gives 0.25.
        CHECK(w.Eval("local c = rec.inner.color c.r = 0.75 return c.r, rec.inner.color.r") == "0.75 0.25");
        CHECK(w.Eval("local i = rec.inner i.count = 9 return i.count, rec.inner.count") == "9 0");
        CHECK(f.record.inner.color.r == 0.25f);
        // Written back as a whole, the copy reaches the engine value.
        CHECK(w.Eval("local i = rec.inner i.count = 9 rec.inner = i return rec.inner.count") == "9");
        CHECK(f.record.inner.count == 9);
    }

    SECTION("a 3-element vector: positions 1..3 read, 0 and 4 are nil, writing 4 raises")
    {
        f.record.values = {10.0f, 20.0f, 30.0f};
        // Positions count from 1, so v[3] is values[2], here 30. Reading outside the range gives
        // nil as a plain table would, while writing outside it is an error because the vector does
        // not grow.
        CHECK(w.Eval("local v = rec.values return v[1], v[3], v[0], v[4]") == "10 30 nil nil");
        CHECK(w.Eval("local v = rec.values v[2] = 5 return v[2]") == "5");
        CHECK(w.Eval("local v = rec.values v[4] = 1") ==
              "error: T:1: Array out of index (size is 3, idx from lua is 4)");
        // Covers both scripts above: v was a copy, so the accepted write of 5 at position 2 did
        // not reach the record, where that element is still 20.
        CHECK(f.record.values == std::vector<float>{10.0f, 20.0f, 30.0f});
    }

    SECTION("keys that name nothing raise")
    {
        CHECK(w.Eval("return rec.k") == "error: T:1: No field with name 'k' in object of type 'LtRecord'");
        CHECK(w.Eval("rec.k = 1") == "error: T:1: No field with name 'k' in object of type 'LtRecord'");
        // A number key is turned into text for the lookup and the message, since a struct has no
        // positions.
        CHECK(w.Eval("return rec[1]") == "error: T:1: No field with name '1' in object of type 'LtRecord'");
        // The metamethods refuse anything but the bridge's own value userdata.
        CHECK(w.Eval("return LtRecord.__index({}, 'number')").find("bad argument #1") != std::string::npos);
    }

    SECTION("value-type methods check self")
    {
        // One closure per method: looked up twice it is the same function.
        CHECK(w.Eval("return rawequal(rec.Sum, rec.Sum), rawequal(rec.Sum, LtRecord.Sum)") == "true true");
        const std::string noSelf = "Calling Sum with no self object! (try to use ':' instead of '.')";
        // Three ways to lack a self: no argument, a bridge value of another type, and something
        // that is no userdata at all.
        for (const char* call : {"return rec.Sum()", "return rec.Sum(Color.new())", "return rec.Sum(42)"})
        {
            INFO(call);
            CHECK(w.Eval(call).find(noSelf) != std::string::npos);
        }
        LtLamp::destroyed = 0;
        f.PushGlobal("lamp", std::make_shared<LtLamp>());
        // Key 0 of an object's table holds its userdata. That is a userdata of the bridge, but of
        // an object rather than an LtRecord, so it must not pass as self.
        CHECK(w.Eval("return rec.Sum(rawget(lamp, 0))").find(noSelf) != std::string::npos);
        // With a self the call is handed over to the method caller.
        CHECK(w.Eval("return rec:Sum()").find(noSelf) == std::string::npos);
    }
}

TEST_CASE("Type objects record their alignment; the bridge refuses values aligned past 8 bytes", "[lua]")
{
    const struct
    {
        const char* what;
        ReflectedTypeBase* type;
        // The expected value comes from the compiler's alignof where possible. LtWide has the
        // literal 16, and void has no alignof, so its type object records 1.
        size_t alignment;
    } cases[] = {
        {"class", LtRecord::TypeOf(), alignof(LtRecord)},
        {"over-aligned class", LtWide::TypeOf(), 16},
        {"object class", LtLamp::TypeOf(), alignof(LtLamp)},
        {"bool", GetReflectedType<bool>(), alignof(bool)},
        {"int32", GetReflectedType<int32_t>(), alignof(int32_t)},
        {"double", GetReflectedType<double>(), alignof(double)},
        {"string", GetReflectedType<std::string>(), alignof(std::string)},
        {"Vector3", GetReflectedType<qx::Vector3>(), alignof(qx::Vector3)},
        {"vector", GetReflectedType<std::vector<float>>(), alignof(std::vector<float>)},
        {"shared pointer", GetReflectedType<std::shared_ptr<LtLamp>>(), alignof(std::shared_ptr<LtLamp>)},
        {"32-bit enum", GetReflectedType<LtMode>(), alignof(LtMode)},
        {"64-bit enum", GetReflectedType<LtLayers>(), alignof(LtLayers)},
        {"void", GetReflectedType<void>(), 1},
    };
    for (const auto& c : cases)
    {
        INFO(c.what);
        CHECK(c.type->AlignOf() == c.alignment);
    }

    BridgeFixture f("lua_reflect_align");
    LuaWorkspace& w = f.w;
    // Taken after the fixture's registrations, so any growth from here on would come from LtWide.
    // Clearing the log does the same for the error counts.
    const size_t listed = LuaReflect::registeredTypesSimpleInLua.size();
    w.log.Clear();
    LuaReflect::Register(f.L, LtWide::TypeOf());
    CHECK(LuaReflect::registeredTypesSimpleInLua.size() == listed);
    CHECK(w.Eval("return LtWide") == "nil");
    CHECK(w.log.Count(LogLevel::Error, "'LtWide': it needs alignment 16") == 1);

    // Pushing a copy, or making one, gives nil instead of a misaligned value.
    LtWide wide;
    wide.tag = 5;
    // A refused push still leaves one value, a nil, so callers can pop as usual. Two refusals
    // therefore raise the top by exactly 2.
    const int top = lua_gettop(f.L);
    LuaReflect::PushCopy(f.L, LtWide::TypeOf(), &wide);
    CHECK(lua_isnil(f.L, -1));
    LuaReflect::constructorSimple(f.L, LtWide::TypeOf());
    CHECK(lua_isnil(f.L, -1));
    CHECK(lua_gettop(f.L) == top + 2);
    lua_settop(f.L, top);
    CHECK(LuaReflect::registeredTypesSimpleInLua.size() == listed);
    // Each refusal logs its own error: one from Register, one from PushCopy and one from
    // constructorSimple.
    CHECK(w.log.Count(LogLevel::Error, "'LtWide': it needs alignment 16") == 3);
}

TEST_CASE("Enums are tables of numbers; registration lists stay stable across reloads", "[lua]")
{
    BridgeFixture f("lua_reflect_enums");
    LuaWorkspace& w = f.w;

    const auto* modeType = static_cast<const ReflectedTypeEnumBase*>(GetReflectedType<LtMode>());
    for (const EnumEntry& entry : modeType->GetEnumEntries())
        CHECK(w.Eval("return LtMode." + std::string(entry.name)) == std::to_string(entry.value));
    // Comparing the number of keys as well shows that the global table contains nothing besides
    // the entries, so a script can loop over it with pairs.
    CHECK(w.Eval("local n = 0 for k, v in pairs(LtMode) do n = n + 1 end return n") ==
          std::to_string(modeType->GetEnumEntries().size()));
    // 64-bit entries are doubles: exact up to 2^53, and 2^63 is a power of two.
    CHECK(w.Eval("return LtLayers.Top == 2^63, LtLayers.Default") == "true 1");

    // A second registration of a type appends to the list and leaves one global.
    const auto countOf = [](const std::vector<ReflectedTypeBase*>& list, ReflectedTypeBase* type) {
        return std::count(list.begin(), list.end(), type);
    };
    // The fixture registered LtRecord once already, so this makes the count 2.
    LuaReflect::Register(f.L, LtRecord::TypeOf());
    CHECK(countOf(LuaReflect::registeredTypesSimpleInLua, LtRecord::TypeOf()) == 2);
    CHECK(w.Eval("return LtRecord.typeName, Color.typeName") == "LtRecord Color");

    // The reload builds a new Lua state, and f.L still has the pointer to the old one. From here
    // on the test must go through w and the static lists, not f.L.
    f.w.lua.ReloadScripts();
    const size_t simpleAfterFirst = LuaReflect::registeredTypesSimpleInLua.size();
    const size_t objectsAfterFirst = LuaReflect::registeredTypesInLua.size();
    // Run-time registrations are repeated by every build, explicit second ones included.
    CHECK(countOf(LuaReflect::registeredTypesSimpleInLua, LtRecord::TypeOf()) == 2);
    CHECK(countOf(LuaReflect::registeredTypesInLua, LtLamp::TypeOf()) == 1);
    // The sizes after the first reload are the baseline. If a rebuild appended to the lists
    // instead of refilling them, three more reloads would show the growth.
    for (int reload = 0; reload < 3; ++reload)
        f.w.lua.ReloadScripts();
    CHECK(LuaReflect::registeredTypesSimpleInLua.size() == simpleAfterFirst);
    CHECK(LuaReflect::registeredTypesInLua.size() == objectsAfterFirst);
    // The run-time types survived as globals of the new state.
    CHECK(w.Eval("return LtMode.Auto, LtRecord.typeName, LtLamp.typeName") == "7 LtRecord LtLamp");
}

TEST_CASE("Conversions between Lua values and reflected fields", "[lua]")
{
    BridgeFixture f("lua_reflect_convert");
    LuaWorkspace& w = f.w;
    LtRecord& r = f.record;

    SECTION("enums cross as numbers at their own width")
    {
        r.mode = LtMode::Auto;
        CHECK(w.Eval("return rec.mode") == "7");
        CHECK(w.Eval("rec.mode = LtMode.On return rec.mode") == "1");
        CHECK(r.mode == LtMode::On);
        // "all" survives a read and a write back, in a value and in an object.
        CHECK(w.Eval("rec.layers = rec.layers return rec.layers == 2^64") == "true");
        CHECK(r.layers == LtLayers::All);
        auto lamp = std::make_shared<LtLamp>();
        f.PushGlobal("lamp", lamp);
        CHECK(w.Eval("lamp.layerMask = lamp.layerMask") == "");
        CHECK(lamp->layerMask == LtLayers::All);
        CHECK(w.Eval("lamp.layerMask = LtLayers.Top") == "");
        CHECK(lamp->layerMask == LtLayers::Top);
        // Past the enum's width a value saturates; NaN gives 0.
        CHECK(w.Eval("rec.mode = 2^40") == "");
        // Compared as unsigned because the clamp is to the 32-bit unsigned range: 2^40 becomes
        // 0xFFFFFFFF, which the int32_t enum holds as -1, not as the largest int32_t.
        CHECK(static_cast<uint32_t>(r.mode) == std::numeric_limits<uint32_t>::max());
        CHECK(w.Eval("rec.mode = 0/0") == "");
        // The field had all bits set before, so Off shows that NaN really wrote 0 and did not just
        // leave the field alone.
        CHECK(r.mode == LtMode::Off);
    }

    SECTION("integers: exact when given directly, saturating or wrapping out of range")
    {
        // 16777217 is 2^24 + 1, the first positive integer a float cannot hold. A detour through
        // float would give 16777216.
        CHECK(w.Eval("rec.number = 16777217") == "");
        CHECK(r.number == 16777217);
        struct Case
        {
            const char* script;
            int32_t number;
        };
        // The cases run in this order on one field. NaN follows the case that leaves the minimum,
        // so its 0 is a real write, and -7.9 gives -7 because the fraction is cut off toward zero.
        for (const Case& c : {Case{"rec.number = 1e20", std::numeric_limits<int32_t>::max()},
                              Case{"rec.number = -1e20", std::numeric_limits<int32_t>::min()},
                              Case{"rec.number = 0/0", 0}, Case{"rec.number = -7.9", -7}})
        {
            INFO(c.script);
            CHECK(w.Eval(c.script) == "");
            CHECK(r.number == c.number);
        }
        // A uint32 field reads as a value userdata (no fields) while a number writes it.
        r.bits = 3;
        CHECK(w.Eval("return type(rec.bits)") == "userdata");
        // 4294967301 is 2^32 + 5, so wrapping at 32 bits leaves 5. In the same way -1 becomes 2^32
        // - 1. A value as large as 1e30 saturates instead.
        CHECK(w.Eval("rec.bits = 4294967301") == "");
        CHECK(r.bits == 5u);
        CHECK(w.Eval("rec.bits = -1") == "");
        CHECK(r.bits == 0xFFFFFFFFu);
        CHECK(w.Eval("rec.bits = 1e30") == "");
        CHECK(r.bits == 0xFFFFFFFFu);
    }

    SECTION("tables go through the text form: numbers keep their double, strings stay strings")
    {
        // The count is again 2^24 + 1, to show that no float is involved. The label '007' would
        // become 7 if the text form lost the difference between a string and a number.
        CHECK(w.Eval("rec.inner = {count = 16777217, label = '007', color = {r = 0.5}}") == "");
        CHECK(r.inner.count == 16777217);
        CHECK(r.inner.label == "007");
        CHECK(r.inner.color.r == 0.5f);
        CHECK(w.Eval("rec.values = {1.5, 2, 3}") == "");
        CHECK(r.values == std::vector<float>{1.5f, 2.0f, 3.0f});
        // Number keys below 1 (key 0 of an object table) have no position and are skipped.
        CHECK(w.Eval("rec.values = {[0] = 9, [-1] = 8, 4}") == "");
        CHECK(r.values == std::vector<float>{4.0f});
        // A numeric string still feeds a numeric field.
        CHECK(w.Eval("rec.inner = {count = '12'}") == "");
        CHECK(r.inner.count == 12);
    }

    SECTION("Vector3 fields: native vectors out, vectors and Vector3 values in")
    {
        r.pos = qx::Vector3{1.0f, 2.0f, 3.0f};
        // The metatable differs from the Vector3 table because the read gives a native vector, not
        // the bridge's userdata; x, y and z work on both.
        CHECK(w.Eval("local p = rec.pos return p.x, p.y, p.z, rawequal(getmetatable(p), Vector3)") == "1 2 3 false");
        CHECK(w.Eval("rec.pos = vector(4, 5, 6)") == "");
        CHECK(r.pos.y == 5.0f);
        CHECK(w.Eval("local v = Vector3.new() v.x = 7 rec.pos = v") == "");
        CHECK(r.pos.x == 7.0f);
        // y was 5 from the write before. It is 0 now because the whole vector is replaced, with
        // the defaults that Vector3.new gave it.
        CHECK(r.pos.y == 0.0f);
    }

    SECTION("shared pointers: an object table, nil, and refusals")
    {
        auto lamp = std::make_shared<LtLamp>();
        f.PushGlobal("lamp", lamp);
        f.PushGlobal("crate", std::make_shared<LtCrate>());
        // The read gives back the very table that was assigned, since an object has one table
        // while it is in the cache.
        CHECK(w.Eval("rec.lamp = lamp return rawequal(rec.lamp, lamp)") == "true");
        CHECK(r.lamp == lamp);
        CHECK(w.Eval("rec.lamp = nil") == "");
        CHECK(r.lamp == nullptr);
        // An object is recognised by the userdata under key 0. An empty table has none, hence the
        // nullptr in the message.
        CHECK(w.Eval("rec.lamp = {}").find(
                  "Failed to deserialize value of Cpp type 'shared_ptr<LtLamp>' from Lua object of type 'table' "
                  "(userdata is nullptr)") != std::string::npos);
        // Set again after the nil above, so that the last check can show that refused assignments
        // leave the old pointer in place.
        r.lamp = lamp;
        const std::string crateRefused = w.Eval("rec.lamp = crate");
        CHECK(crateRefused.find("Expected lua object of type") != std::string::npos);
        CHECK(crateRefused.find("LtCrate") != std::string::npos);
        // A table whose key 0 is a value userdata is no object either.
        CHECK(w.Eval("rec.lamp = {[0] = Color.new()}").find("Expected lua object of type") != std::string::npos);
        CHECK(r.lamp == lamp);
    }

    SECTION("userdata of the wrong type are refused, cdata are ignored")
    {
        CHECK(w.Eval("rec.v4 = Color.new()").find("Expected lua object of type Vector4 but got Color") !=
              std::string::npos);
        f.PushGlobal("lamp", std::make_shared<LtLamp>());
        CHECK(w.Eval("rec.tint = rawget(lamp, 0)").find("Expected lua object of type Color but got LtLamp") !=
              std::string::npos);
        // The script gets past its first statement, so a number is accepted for a string field.
        // The error comes from the second, where 'x' cannot be read as an integer.
        CHECK(w.Eval("rec.text = 5 rec.number = 'x'").find(
                  "Failed to deserialize value of Cpp type 'int32_t' from Lua object of type 'string'") !=
              std::string::npos);
        r.number = 5;
        r.tint = Color(0.5f, 0.5f, 0.5f, 1.0f);
        // 1LL and 2i are LuaJIT literals that create cdata. The assignments raise nothing and
        // leave the fields as they were, and a cdata inside a table is dropped, so inner.count
        // stays 0.
        CHECK(w.Eval("rec.number = 1LL rec.tint = 2i rec.inner = {count = 3LL}") == "");
        CHECK(r.number == 5);
        CHECK(r.tint.r == 0.5f);
        CHECK(r.inner.count == 0);
    }

    SECTION("a table 17 levels deep converts 16")
    {
        // Level i stores v = i and links to the next table through n. The result is shared because
        // it is fetched below from the main state, outside the script that made it.
        REQUIRE(w.Eval("local deep = {} local t = deep for i = 1, 17 do t.v = i t.n = {} t = t.n end "
                       "share('deep', deep)") == "");
        lua_getglobal(f.L, "deep");
        TextSerializerContext context;
        context.yamlTree = std::make_shared<qx::yaml::Tree>();
        TextSerializer root = context.GetRoot();
        LuaReflect::DeserializeFromLuaToContext(f.L, -1, root, LuaReflect::maxTableDepth);
        lua_pop(f.L, 1);
        qx::yaml::ConstNodeRef node = root.GetYamlNode();
        int maps = 0;
        // Levels 1 to 15 carry their own number in v. The sixteenth is still written as a map, but
        // the depth limit is used up there: its v reads as empty and its n is no map, which ends
        // the walk at 16.
        while (node.IsMap())
        {
            ++maps;
            const qx::yaml::ConstNodeRef value = ChildOf(node, "v");
            if (maps < 16)
                CHECK(value.Val() == std::to_string(maps));
            else
                CHECK(value.Val().empty());
            node = ChildOf(node, "n");
        }
        CHECK(maps == 16);
    }

    SECTION("MergeToLua writes a value's text form into a table")
    {
        Color tint(0.25f, 0.5f, 1.0f, 1.0f);
        // The table already has an entry, so the check below can tell a merge from a replacement.
        // MergeToLua leaves the table on top, ready for lua_setglobal.
        lua_newtable(f.L);
        lua_pushstring(f.L, "kept");
        lua_setfield(f.L, -2, "other");
        LuaReflect::MergeToLua(f.L, Color::TypeOf(), &tint, -1, "tint");
        lua_setglobal(f.L, "merged");
        CHECK(w.Eval("return merged.tint.r, merged.tint.b, merged.other") == "0.25 1 kept");
    }
}

TEST_CASE("Engine objects: one table per object, fields, binding and lifetime", "[lua]")
{
    BridgeFixture f("lua_reflect_objects");
    LuaWorkspace& w = f.w;
    lua_pushcfunction(f.L, BindTo);
    lua_setglobal(f.L, "bindTo");
    LtLamp::destroyed = 0;

    SECTION("the same object pushed twice is one table")
    {
        auto lamp = std::make_shared<LtLamp>();
        f.PushGlobal("a", lamp);
        f.PushGlobal("b", lamp);
        // note is no reflected field, so it stays in the table itself; seeing it through b shows
        // that both names refer to one table.
        CHECK(w.Eval("a.note = 'hi' return rawequal(a, b), b.note") == "true hi");
        CHECK(LuaReflect::TryGetRef(f.L, lamp) != nullptr);
        // Looking up an object that was never pushed returns null.
        CHECK(LuaReflect::TryGetRef(f.L, std::make_shared<LtLamp>()) == nullptr);
        // Fields: reflected names reach the object, others and integer keys stay in the table.
        CHECK(w.Eval("a.intensity = 3 return a.intensity, rawget(a, 'intensity')") == "3 nil");
        CHECK(lamp->intensity == 3.0f);
        CHECK(w.Eval("a[1] = 'x' return rawget(a, 1), a.missing") == "x nil");
        CHECK(w.Eval("a.pos = vector(1, 2, 3) return b.pos.z") == "3");
        // Methods are plain entries; self is checked against the type.
        CHECK(w.Eval("return type(rawget(a, 'Brighten'))") == "function");
        // A number is no self at all and gives the message about the colon. An engine object of
        // another class gets as far as the type check and gives a bad argument error.
        CHECK(w.Eval("return a.Brighten(5)").find("Calling Brighten with no self object!") != std::string::npos);
        f.PushGlobal("crate", std::make_shared<LtCrate>());
        CHECK(w.Eval("return a.Brighten(crate)").find("bad argument") != std::string::npos);
        CHECK(w.Eval("return a:Brighten(5)").find("Calling Brighten with no self object!") == std::string::npos);
    }

    SECTION("an entry whose weak pointer names another control block is dead")
    {
        // The cache is keyed by address: an entry left for an address that a new object now
        // occupies must not hand the new object the old table.
        auto stale = std::make_shared<LtLamp>();
        f.PushGlobal("old", stale);
        auto fresh = std::make_shared<LtLamp>();
        fresh->intensity = 6.0f;
        // Puts the entry of one object under the address of another. Both objects are alive, so
        // testing the weak pointer for expiry would accept the entry; the owner has to be compared
        // too. Intensity 6 against 1 then tells which object each table reaches.
        f.w.lua.sharedPointersInLua[fresh.get()] = f.w.lua.sharedPointersInLua.at(stale.get());
        f.PushGlobal("new", fresh);
        CHECK(w.Eval("return rawequal(old, new), new.intensity, old.intensity") == "false 6 1");
        // The push must also have replaced the planted entry, or the next lookup of fresh would
        // meet the wrong owner again.
        CHECK(f.w.lua.sharedPointersInLua.at(fresh.get()).ref == LuaReflect::TryGetRef(f.L, fresh));
    }

    SECTION("binding: methods overwrite script fields, class tables, cycles, second bindings")
    {
        g_bindTarget = std::make_shared<LtLamp>();
        auto* lamp = static_cast<LtLamp*>(g_bindTarget.get());
        CHECK(w.Eval("local t = bindTo({Brighten = 5, own = 1}) return type(t.Brighten), t.own") == "function 1");

        g_bindTarget = std::make_shared<LtLamp>();
        lamp = static_cast<LtLamp*>(g_bindTarget.get());
        // The class table brings its own __index, so a read of intensity looks in C and finds
        // nothing. The write still goes to the lamp, which has 8 afterwards, and leaves no raw
        // entry in the table.
        CHECK(w.Eval("local C = {} C.__index = C local i = bindTo(setmetatable({}, C)) i.intensity = 8 "
                     "return i.intensity, rawget(i, 'intensity')") == "nil nil");
        CHECK(lamp->intensity == 8.0f);

        g_bindTarget = std::make_shared<LtLamp>();
        // a and b are each other's metatables, so following the chain never reaches an end. Bind
        // has to limit its steps and raise an error, or it would loop forever.
        CHECK(w.Eval("local a, b = {}, {} setmetatable(a, b) setmetatable(b, a) bindTo(setmetatable({}, a))")
                  .find("metatable chain too long") != std::string::npos);

        // A second binding of one table is refused and changes nothing.
        const std::shared_ptr<Object> first = std::make_shared<LtLamp>();
        const std::shared_ptr<Object> second = std::make_shared<LtLamp>();
        g_bindTarget = first;
        REQUIRE(w.Eval("share('bound', bindTo({}))") == "");
        g_bindTarget = second;
        CHECK(w.Eval("bindTo(bound)").find("already bound") != std::string::npos);
        // The refusal must come before anything is cached for second; otherwise a later push of it
        // would hand out the table that belongs to first.
        CHECK(LuaReflect::TryGetRef(f.L, second) == nullptr);
        LuaReflect::Push(f.L, first);
        lua_getglobal(f.L, "bound");
        CHECK(lua_rawequal(f.L, -1, -2) == 1);
        lua_pop(f.L, 2);
        g_bindTarget.reset();
    }

    SECTION("an object made by new and held by a local dies after sweep and collect")
    {
        // The local goes out of scope at the end of the block, but that alone destroys nothing:
        // the object lives until the cache entry is swept and the collector has run.
        CHECK(w.Eval("do local l = LtLamp.new() l.intensity = 2 end") == "");
        CHECK(LtLamp::destroyed == 0);
        f.SweepAndCollect();
        CHECK(LtLamp::destroyed == 1);
        CHECK(f.w.lua.sharedPointersInLua.empty());
    }

    SECTION("an object the engine dropped survives while a script holds it")
    {
        auto lamp = std::make_shared<LtLamp>();
        lamp->intensity = 4.0f;
        f.PushGlobal("held", lamp);
        f.SweepAndCollect();
        // The engine still has its own pointer here, so the sweep keeps the entry and a later push
        // would find the same table.
        CHECK(f.w.lua.sharedPointersInLua.size() == 1);
        lamp.reset();
        f.SweepAndCollect();
        CHECK(LtLamp::destroyed == 0);
        // With the engine's pointer gone, the sweep drops the entry. The object lives on through
        // the userdata in its table, which the global keeps reachable, so the read below still
        // works.
        CHECK(f.w.lua.sharedPointersInLua.empty());
        CHECK(w.Eval("return held.intensity") == "4");
        CHECK(w.Eval("share('held', nil)") == "");
        f.SweepAndCollect();
        CHECK(LtLamp::destroyed == 1);
    }
}

TEST_CASE("Raw-pointer values are not destroyed when the state closes; owned copies are", "[lua]")
{
    LtCounted::destroyed = 0;
    {
        // Lives in the outer scope so that it outlasts the state. The counts then separate the two
        // values: 1 for the owned copy when the state closes, 2 once system itself ends.
        LtCounted system;
        {
            LuaWorkspace w("lua_reflect_rawptr");
            REQUIRE(w.Start());
            LuaReflect::Register(w.lua.L, LtCounted::TypeOf());
            LuaReflect::PushRawPointer(w.lua.L, LtCounted::TypeOf(), &system);
            lua_setglobal(w.lua.L, "Fixture");
            CHECK(w.Eval("Fixture.name = 'engine' owned = LtCounted.new() owned.name = 'copy' return Fixture.name") ==
                  "engine");
            CHECK(system.name == "engine");
            w.lua.TermLua();
            CHECK(LtCounted::destroyed == 1);
        }
        // The workspace's destructor runs after the explicit TermLua and must not destroy anything
        // a second time.
        CHECK(LtCounted::destroyed == 1);
        CHECK(system.name == "engine");
    }
    CHECK(LtCounted::destroyed == 2);
}

// Catch2 leaves out tests tagged [!benchmark] unless they are asked for. Both globals below name
// the same object, and the plain C function gives the cost of a bare call to compare with.
TEST_CASE("Bridge reads beside a plain C function, and pushes of fresh objects", "[lua][!benchmark]")
{
    BridgeFixture f("lua_reflect_bench");
    auto lamp = std::make_shared<LtLamp>();
    lamp->intensity = 2.0f;
    f.PushGlobal("light", lamp);
    f.PushGlobal("tr", lamp);
    lua_pushcfunction(f.L, [](lua_State* L) {
        lua_pushnumber(L, 2.0);
        return 1;
    });
    lua_setglobal(f.L, "raw");

    constexpr int kIterations = 100000;
    // Each script returns its sum, so a failed read would show up in the result.
    const auto loop = [&](const char* body) {
        return std::string("local s = 0 for i = 1, ") + std::to_string(kIterations) + " do " + body + " end return s";
    };
    const std::string floatLoop = loop("s = s + light.intensity");
    const std::string vectorLoop = loop("s = s + tr.pos.x");
    const std::string rawLoop = loop("s = s + raw()");
    // Runs each script once before the timing, so that an error message is not what gets measured.
    // 100000 reads of 2 add up to 200000, and the default pos.x adds up to 0.
    REQUIRE(f.w.Eval(floatLoop) == std::to_string(2 * kIterations));
    REQUIRE(f.w.Eval(rawLoop) == std::to_string(2 * kIterations));
    REQUIRE(f.w.Eval(vectorLoop) == "0");

    BENCHMARK("light.intensity, 10^5 reads")
    {
        return f.w.Eval(floatLoop);
    };
    BENCHMARK("tr.pos (Vector3 to vector), 10^5 reads")
    {
        return f.w.Eval(vectorLoop);
    };
    BENCHMARK("plain lua_CFunction returning a number, 10^5 calls")
    {
        return f.w.Eval(rawLoop);
    };
    std::vector<std::shared_ptr<Object>> objects;
    BENCHMARK_ADVANCED("Push of 10,000 fresh objects")(Catch::Benchmark::Chronometer meter)
    {
        // Only the code inside measure is timed, so making and releasing the objects stays out of
        // the result. The objects are new because one that is already cached would cost a lookup
        // instead of a new table.
        objects.clear();
        for (int i = 0; i < 10000; ++i)
            objects.push_back(std::make_shared<LtLamp>());
        meter.measure([&] {
            for (const std::shared_ptr<Object>& object : objects)
            {
                LuaReflect::Push(f.L, object);
                // Without the pop the stack would grow by 10,000 entries, far beyond the slots Lua
                // guarantees.
                lua_pop(f.L, 1);
            }
        });
        // The engine's pointers must go before the sweep, since entries of objects still held by
        // the engine are kept. In the other order the cache would grow from run to run.
        objects.clear();
        f.SweepAndCollect();
    };
}
