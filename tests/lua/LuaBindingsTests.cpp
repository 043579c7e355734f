// The annotation file: the worked examples against golden files, the entry forms of the
// edge cases, and where the file may and may not be written.

#include "LuaTestSupport.h"

#include "lua/LuaReflect.h"
#include "lua/LuaSettings.h"
#include "reflection/Reflection.h"
#include "reflection/ReflectedTypeEnum.h"
#include "scene/Component.h"
#include "scene/GameObject.h"
#include "serialization/Object.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lua_bindings_test
{
// Has neither fields nor methods; it serves as the element type of LbShapes::lamps, where a vector
// of shared pointers has to come out as the plain array form LbLamp[].
class LbLamp : public Object
{
    REFLECTED_CLASS(LbLamp, Object)
};

struct LbEmpty
{
    REFLECTED_STRUCT(LbEmpty)
};

// Gathers the member forms that one table row below compares as exact text. That text lists the
// fields and functions in the order of their registration, so moving a REFLECT line means changing
// the expected string too.
struct LbShapes
{
    REFLECTED_STRUCT(LbShapes)

    static float Scale(float factor, int32_t) { return factor; }
    void Mix(bool, std::string, double) {}
    // Shares its name with GameObject's method on purpose: here the argument must stay a plain
    // string, which shows that the name alone does not bring the generic form.
    std::string AddComponent(std::string_view name) const { return std::string(name); }

    std::vector<std::shared_ptr<LbLamp>> lamps;
    // An 8-bit integer keeps its C++ type name in the annotation, while the int64_t field of
    // LbBehaviour becomes integer.
    uint8_t small = 0;
    std::vector<std::string> names;
};

class LbBehaviour : public Component
{
    REFLECTED_CLASS(LbBehaviour, Component)

public:
    int64_t ticks = 0;
};

REFLECT_BEGIN_UNREGISTERED(LbLamp)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LbEmpty)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LbShapes)
REFLECT_FIELD(lamps);
REFLECT_FIELD(small);
REFLECT_FIELD(names);
// Names the first argument only. The second falls back to a letter by position, so the signature
// reads (factor, b).
REFLECT_FUNCTION("Scale", &LbShapes::Scale, "factor");
// An empty name counts as no name, and the third name is left out altogether. The letters follow
// the argument's position and not the number of unnamed ones, which gives (a, label, c).
REFLECT_METHOD(Mix, "", "label");
REFLECT_METHOD(AddComponent);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LbBehaviour)
REFLECT_FIELD(ticks);
REFLECT_END()

/// An enum type with entries no C++ enumerator could be named.
class LbNamesEnum : public ReflectedTypeEnumBase
{
public:
    LbNamesEnum(const char* name, std::vector<EnumEntry> inEntries)
        : ReflectedTypeEnumBase(name, 8)
        , entries(std::move(inEntries))
    {
    }
    // The span looks into the member vector, so the enum object has to outlive the text building
    // and its entries must not change meanwhile.
    std::span<const EnumEntry> GetEnumEntries() const override { return entries; }
    std::vector<EnumEntry> entries;
};
} // namespace lua_bindings_test

using namespace lua_bindings_test;
using lua_test::LuaWorkspace;

namespace
{
/// The annotation text of the given registrations alone (no header, no functions), with
/// the bridge's lists restored afterwards.
std::string TypeEntries(LuaSystem& lua, std::vector<ReflectedTypeBase*> simple, std::vector<ReflectedTypeBase*> objects)
{
    // BuildLuaBindings works from these lists, so the real ones are moved aside and put back after
    // the one call. The first two are static in LuaReflect and shared beyond this system.
    std::vector<ReflectedTypeBase*> savedSimple = std::move(LuaReflect::registeredTypesSimpleInLua);
    std::vector<ReflectedTypeBase*> savedObjects = std::move(LuaReflect::registeredTypesInLua);
    std::vector<ReflectedMethod> savedFunctions = std::move(lua.registeredFunctions);
    LuaReflect::registeredTypesSimpleInLua = std::move(simple);
    LuaReflect::registeredTypesInLua = std::move(objects);
    // A moved-from vector is valid but its content is unspecified; clearing it guarantees that no
    // function gets into the text.
    lua.registeredFunctions.clear();
    std::string text = lua.BuildLuaBindings();
    // Restoring comes before the REQUIRE below, because a failed REQUIRE leaves the function by an
    // exception and would otherwise keep the test's lists installed.
    LuaReflect::registeredTypesSimpleInLua = std::move(savedSimple);
    LuaReflect::registeredTypesInLua = std::move(savedObjects);
    lua.registeredFunctions = std::move(savedFunctions);
    // The fixed header and the empty line after the (no) functions.
    const std::string prefix = "---@meta\n\n---@param x number\n---@param y number\n---@param z number\n"
                               "---@return Vector3\nfunction vector(x, y, z) end\n\n\n";
    // rfind with position 0 can match only at the start, so this is a "begins with" test. It has
    // to stop the test on failure, since substr throws when the text is shorter than the prefix.
    REQUIRE(text.rfind(prefix, 0) == 0);
    return text.substr(prefix.size());
}

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Golden(const char* name)
{
    return ReadFile(std::filesystem::path(QX_TEST_DATA_DIR) / "lua" / "bindings" / name);
}
} // namespace

TEST_CASE("Annotation file: the worked examples match their golden files", "[lua]")
{
    LuaWorkspace w("lua_bindings_golden");
    REQUIRE(w.Start());

    // "Instantiate" is the one function the system publishes itself.
    const std::string text = w.lua.BuildLuaBindings();
    // The published functions follow directly after the header's vector stub, so the end of this
    // marker is where the first of them starts.
    const std::string functionsStart = "function vector(x, y, z) end\n\n";
    const size_t start = text.find(functionsStart);
    REQUIRE(start != std::string::npos);
    // Takes one character more than the golden text, so that the empty line after the function is
    // checked as well.
    CHECK(text.substr(start + functionsStart.size(), Golden("Instantiate.lua").size() + 1) ==
          Golden("Instantiate.lua") + "\n");

    CHECK(TypeEntries(w.lua, {}, {LuaSettings::TypeOf()}) == Golden("LuaSettings.lua"));
    LbNamesEnum mode("Mode", {{0, "Idle"}, {1, "2D"}});
    CHECK(TypeEntries(w.lua, {&mode}, {}) == Golden("Mode.lua"));
}

TEST_CASE("Annotation file: type names, entry forms and enum keys", "[lua]")
{
    LuaWorkspace w("lua_bindings_edges");
    REQUIRE(w.Start());
    LuaSystem& lua = w.lua;

    // Apart from the last two, the entries vary the name: leading underscore, leading digit,
    // punctuation, space, backslash and bytes outside ASCII. The last two vary the value, which is
    // held unsigned but written as signed 64-bit, so all bits set comes out as -1.
    LbNamesEnum keys("Keys", {{0, ""},
                              {1, "_under_9"},
                              {2, "9lives"},
                              {3, "a:b"},
                              {4, "two words"},
                              {5, "back\\slash"},
                              {6, "caf\xC3\xA9"},
                              {uint64_t(1) << 63, "Top"},
                              {~uint64_t(0), "All"}});
    const struct
    {
        const char* what;
        std::vector<ReflectedTypeBase*> simple;
        std::vector<ReflectedTypeBase*> objects;
        // Written without the fixed header, which TypeEntries has already cut off.
        std::string expected;
        /// The text is the expected one (0), begins with it (1) or holds it (2).
        int match = 0;
    } cases[] = {
        {"numbers, strings, bools and void have no entry",
         {GetReflectedType<float>(), GetReflectedType<double>(), GetReflectedType<int32_t>(),
          GetReflectedType<uint32_t>(), GetReflectedType<int64_t>(), GetReflectedType<uint64_t>(),
          GetReflectedType<std::string>(), GetReflectedType<std::string_view>(), GetReflectedType<bool>(),
          GetReflectedType<void>()},
         {},
         ""},
        {"an empty class", {LbEmpty::TypeOf()}, {}, "---@class LbEmpty\nLbEmpty = {}\n\n\n"},
        {"a small integer type gets a class", {GetReflectedType<uint8_t>()}, {}, "---@class uint8_t\nuint8_t = {}\n\n\n"},
        {"a type listed twice is written twice",
         {LbEmpty::TypeOf(), LbEmpty::TypeOf()},
         {},
         "---@class LbEmpty\nLbEmpty = {}\n\n\n---@class LbEmpty\nLbEmpty = {}\n\n\n"},
        {"fields, static and member methods, unnamed arguments, the generic form only on GameObject",
         {LbShapes::TypeOf()},
         {},
         "---@class LbShapes\n"
         "---@field lamps LbLamp[]\n"
         "---@field small uint8_t\n"
         "---@field names string[]\n"
         "LbShapes = {}\n\n"
         "---@param factor number\n---@param b integer\n---@return number\nfunction LbShapes.Scale(factor, b) end\n\n"
         "---@param a boolean\n---@param label string\n---@param c number\nfunction LbShapes:Mix(a, label, c) end\n\n"
         "---@param a string\n---@return string\nfunction LbShapes:AddComponent(a) end\n\n"
         "\n"},
        {"Component is NativeComponent, also as a parent",
         {},
         {LbBehaviour::TypeOf()},
         "---@class LbBehaviour : NativeComponent\n---@field ticks integer\n", 1},
        {"GameObject's AddComponent and GetComponent take a type name", {}, {GameObject::TypeOf()},
         "---@generic T\n---@param type `T`\n---@return T\nfunction GameObject:AddComponent(type) end\n\n"
         "---@generic T\n---@param type `T`\n---@return T\nfunction GameObject:GetComponent(type) end\n\n", 2},
        {"enum keys: identifiers plain, the others bracketed with backslashes doubled; 2^63 is negative",
         {&keys},
         {},
         "---@enum Keys\nKeys = {\n"
         "\t = 0,\n\t_under_9 = 1,\n\t[\"9lives\"] = 2,\n\t[\"a:b\"] = 3,\n\t[\"two words\"] = 4,\n"
         "\t[\"back\\\\slash\"] = 5,\n\t[\"caf\xC3\xA9\"] = 6,\n\tTop = -9223372036854775808,\n\tAll = -1,\n}\n\n"},
    };
    for (const auto& c : cases)
    {
        // All rows share the same few CHECK lines, so this text is what tells a failing row from
        // the others.
        INFO(c.what);
        const std::string text = TypeEntries(lua, c.simple, c.objects);
        if (c.match == 0)
            CHECK(text == c.expected);
        else if (c.match == 1)
            CHECK(text.rfind(c.expected, 0) == 0);
        else
            CHECK(text.find(c.expected) != std::string::npos);
    }
    // The component's inherited methods follow with the owner's own name.
    CHECK(TypeEntries(lua, {}, {LbBehaviour::TypeOf()}).find("function LbBehaviour:IsEnabled() end\n") !=
          std::string::npos);
}

TEST_CASE("Annotation file: where it is written, refused and reported", "[lua]")
{
    LuaWorkspace w("lua_bindings_paths");
    REQUIRE(w.Start());
    // The generator does not create folders, as the "missing/out.lua" check below shows, so the
    // target folder is made here.
    std::filesystem::create_directories("temp");
    // Drops what starting up logged, so the counts below cover the section alone. Catch runs the
    // whole test case again for each section, which gives every one a fresh workspace and log.
    w.log.Clear();

    SECTION("an empty path logs the text and writes no file")
    {
        // Success is reported although no file is written; the text goes to the log instead.
        CHECK(w.lua.GenerateLuaBindings(""));
        CHECK(w.log.Count(LogLevel::Info, "---@meta\n") == 1);
        CHECK_FALSE(std::filesystem::exists("temp/luaBindings.lua"));
    }
    SECTION("a written file holds the whole text; a rewrite replaces it")
    {
        CHECK(w.lua.GenerateLuaBindings("temp/out.lua"));
        // Compares with a second build, so the text has to be the same from one call to the next.
        CHECK(ReadFile("temp/out.lua") == w.lua.BuildLuaBindings());
        CHECK(w.log.CountExact("lua bindings wrote to 'temp/out.lua'") == 1);
        CHECK(w.lua.GenerateLuaBindings("temp/out.lua"));
        CHECK(ReadFile("temp/out.lua") == w.lua.BuildLuaBindings());
        // Nothing under the ".writing" name may remain beside the target once the calls have
        // succeeded.
        CHECK_FALSE(std::filesystem::exists("temp/out.lua.writing"));
    }
    SECTION("a missing folder, a full device, absolute paths and '..' give one error and false")
    {
        CHECK_FALSE(w.lua.GenerateLuaBindings("missing/out.lua"));
        CHECK(w.log.CountExact("Failed to open file to write lua bindings to 'missing/out.lua'") == 1);
        // Opening /dev/full works but writing to it fails for lack of space, so this reaches the
        // write error and not the open error tested above.
        std::filesystem::create_symlink("/dev/full", "temp/full.lua");
        CHECK_FALSE(w.lua.GenerateLuaBindings("temp/full.lua"));
        CHECK(w.log.CountExact("Failed to write lua bindings to 'temp/full.lua'") == 1);
        // The link must survive: a failed write neither removes the existing target nor puts
        // another file in its place.
        CHECK(std::filesystem::is_symlink("temp/full.lua"));
        // The first path climbs out directly, the second enters temp and then climbs two levels,
        // and the third is absolute.
        for (const char* path : {"../escape.lua", "temp/../../escape.lua", "/tmp/escape.lua"})
        {
            INFO(path);
            CHECK_FALSE(w.lua.GenerateLuaBindings(path));
        }
        CHECK(w.log.Count(LogLevel::Error, "Refused to write lua bindings to") == 3);
        CHECK(w.log.Count(LogLevel::Info, "lua bindings wrote to") == 0);
        // One failed open, one failed write and three refusals make 5, so no failure is reported
        // twice.
        CHECK(w.log.Count(LogLevel::Error) == 5);
    }
    SECTION("the settings button writes temp/luaBindings.lua; scripts reach the generator")
    {
        LuaSettings settings;
        // The settings object is handed no system, yet the file must hold the text of the
        // workspace's own one.
        settings.GenerateLuaBindings();
        CHECK(ReadFile("temp/luaBindings.lua") == w.lua.BuildLuaBindings());
        // Published as the system manager does, the generator is a method of the global.
        LuaReflect::Register(w.lua.L, LuaSystem::TypeOf());
        w.lua.RegisterRawGlobalObject("LuaSystem", w.lua.GetType(), &w.lua);
        CHECK(w.Eval("return LuaSystem:GenerateLuaBindings('temp/script.lua')") == "true");
        // A script gets the same refusal as C++ code, and sees it as a false result and not as a
        // raised error.
        CHECK(w.Eval("return LuaSystem:GenerateLuaBindings('../script.lua')") == "false");
        CHECK(std::filesystem::exists("temp/script.lua"));
    }
}
