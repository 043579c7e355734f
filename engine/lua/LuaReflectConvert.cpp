// The bridge's conversions: the Lua form of a reflected value (PushToLua), writing a Lua value
// into a reflected one (DeserializeFromLua), and the YAML text form in both directions for
// tables (DeserializeFromLuaToContext, MergeToLua).
//
// Numbers out of a target's range are made defined: an int32 saturates, a uint32 takes the
// value modulo 2^32 (saturating past +-2^63 first), an enum saturates at its width, and NaN
// gives 0 everywhere. Numbers inside tables travel as the shortest text that reads back as
// the same double, strings stay strings.

#include "lua/LuaCompat.h"
#include "lua/LuaReflect.h"
#include "lua/LuaReflectInternal.h"
#include "math/Vector3.h"
#include "reflection/GetReflectedType.h"
#include "serialization/Object.h"
#include "serialization/SMath.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

using namespace qx::lua::reflect;

namespace
{
// The accessors below let the conversions pick a case by comparing type pointers, so a match is
// exact: a type that merely converts to float does not count as float.
template <class T>
ReflectedTypeBase* Cached()
{
    return CachedType<T>();
}
ReflectedTypeBase* BoolType()
{
    return Cached<bool>();
}
ReflectedTypeBase* Int32Type()
{
    return Cached<int32_t>();
}
ReflectedTypeBase* UInt32Type()
{
    return Cached<uint32_t>();
}
ReflectedTypeBase* FloatType()
{
    return Cached<float>();
}
ReflectedTypeBase* DoubleType()
{
    return Cached<double>();
}
ReflectedTypeBase* StringType()
{
    return Cached<std::string>();
}
ReflectedTypeBase* StringViewType()
{
    return Cached<std::string_view>();
}
ReflectedTypeBase* Vector3Type()
{
    return Cached<qx::Vector3>();
}

/// The number stored at an enum's width in bytes: saturating at the width's unsigned maximum
/// above, at its signed minimum below (kept as two's complement), NaN as 0.
uint64_t ToEnumBits(lua_Number value, size_t width)
{
    // NaN compares false with everything, so it has to be caught before the range checks; a zero
    // width would leave no bits to fill.
    if (std::isnan(value) || width == 0)
        return 0;
    // Widths above 8 bytes are treated as 8, because the result is a uint64_t.
    const int bits = static_cast<int>(std::min<size_t>(width, 8) * 8);
    if (value >= 0)
    {
        const uint64_t maximum = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << bits) - 1;
        // The limit is tested in floating point before the cast, since casting an out-of-range
        // double is undefined. With width 1, bits is 8 and the limit 256, so 300 gives 255 and 3.7
        // is cut to 3.
        if (value >= std::ldexp(1.0, bits))
            return maximum;
        return static_cast<uint64_t>(value);
    }
    // With width 1 the minimum is -128, so -200 becomes -128 and is returned sign-extended to 64
    // bits. The 64-bit case is separate because the shift formula cannot form its minimum.
    const int64_t minimum = bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (bits - 1));
    const int64_t truncated = SaturateInt64(value);
    return static_cast<uint64_t>(truncated < minimum ? minimum : truncated);
}

/// A fresh YAML document and a cursor on its root.
struct ScratchDocument
{
    // The tree has to exist before GetRoot is asked for the cursor.
    ScratchDocument()
    {
        context.yamlTree = std::make_shared<qx::yaml::Tree>();
        root = context.GetRoot();
    }
    // Declared before root, so that it is built first and destroyed last.
    TextSerializerContext context;
    TextSerializer root;
};

/// Whether the Lua value at idx has a text form: functions, threads, light userdata, cdata
/// and userdata other than vectors and value types have none, and get no node in a table.
bool HasTextForm(lua_State* L, int idx)
{
    switch (lua_type(L, idx))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
    case LUA_TBOOLEAN:
    case LUA_TTABLE:
        return true;
    case LUA_TUSERDATA:
        // A value type passes here whether or not it is registered. DeserializeFromLuaToContext
        // checks registration later, so an unregistered one gets a node but no value.
        return qx::lua::ToVector(L, idx) || LuaReflect::ToSimpleUserData(L, idx);
    default:
        return false;
    }
}

/// The text of a userdata's type for error lines.
const char* UserDataTypeName(lua_State* L, int idx)
{
    if (ReflectedTypeBase* type = LuaReflect::GetUserDataType(L, idx))
        return type->GetName();
    // Userdata without a reflected type falls back to Lua's own type name, "userdata".
    return luaL_typename(L, idx);
}

/// The scalar text as the Lua value it reads as: an integer, a float, a boolean or the text.
void PushScalar(lua_State* L, std::string_view text)
{
    // Each parse must consume the whole text. "12" is an integer; "1e3" stops the integer parse
    // after the 1 and becomes the float 1000; "12abc" fails both and stays text, as does "+5",
    // because from_chars takes no leading plus.
    const char* begin = text.data();
    const char* end = begin + text.size();
    int64_t integer = 0;
    if (auto [ptr, error] = std::from_chars(begin, end, integer); error == std::errc() && ptr == end && !text.empty())
    {
        lua_pushnumber(L, static_cast<lua_Number>(integer));
        return;
    }
    // Integers too large for int64_t also arrive here and are read as doubles.
    double number = 0;
    if (auto [ptr, error] = std::from_chars(begin, end, number); error == std::errc() && ptr == end && !text.empty())
    {
        lua_pushnumber(L, number);
        return;
    }
    if (text == "true" || text == "True" || text == "TRUE")
        lua_pushboolean(L, 1);
    else if (text == "false" || text == "False" || text == "FALSE")
        lua_pushboolean(L, 0);
    else
        lua_pushlstring(L, text.data(), text.size());
}
} // namespace

// Pushes one value and returns 1, so a C function such as __indexShared can return the result
// directly. Types without a case of their own go to PushCopy. The shared pointer case casts to
// Object without a check, so a reflected shared pointer must point at an Object.
int LuaReflect::PushToLua(lua_State* L, ReflectedTypeBase* type, const void* ptr)
{
    if (!ptr || !type)
    {
        lua_pushnil(L);
        return 1;
    }
    // The commonest field types come first: this runs for every field a script reads.
    if (type == FloatType())
        lua_pushnumber(L, *static_cast<const float*>(ptr));
    else if (type == BoolType())
        lua_pushboolean(L, *static_cast<const bool*>(ptr));
    else if (type == Int32Type())
        lua_pushnumber(L, *static_cast<const int32_t*>(ptr));
    else if (type->IsEnum())
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<const ReflectedTypeEnumBase*>(type)->CastToU64(ptr)));
    else if (type == DoubleType())
        lua_pushnumber(L, *static_cast<const double*>(ptr));
    else if (type == StringType())
    {
        // The length is passed along, so zero bytes inside the string survive.
        const auto& text = *static_cast<const std::string*>(ptr);
        lua_pushlstring(L, text.data(), text.size());
    }
    else if (type == Vector3Type())
    {
        const auto& v = *static_cast<const qx::Vector3*>(ptr);
        qx::lua::PushVector(L, v.x, v.y, v.z);
    }
    else if (type->IsSharedPtr())
        Push(L, std::static_pointer_cast<Object>(ReflectedTypeSharedPtrBase::AsUntyped(ptr)));
    else
        PushCopy(L, type, ptr);
    return 1;
}

// This overload may redirect: for a matching value-type userdata, *target is changed to point at
// the userdata's own data and the original storage stays untouched. Callers must read through
// *target afterwards.
void LuaReflect::DeserializeFromLua(lua_State* L, ReflectedTypeBase* type, void** target, int idx)
{
    DeserializeFromLua(L, type, target, idx, true);
}

// This overload writes into the given storage and never redirects, which field assignment in
// __newindexShared relies on. The redirectable pointer would be only the local parameter.
void LuaReflect::DeserializeFromLua(lua_State* L, ReflectedTypeBase* type, void* target, int idx)
{
    DeserializeFromLua(L, type, &target, idx, false);
}

// Both overloads end here, and the Lua type picks the case. Mismatches are not treated alike: a
// number, boolean or vector that does not fit the target leaves it unchanged, while a string, a
// value-type userdata or an object of the wrong type raises a Lua error.
void LuaReflect::DeserializeFromLua(lua_State* L, ReflectedTypeBase* type, void** target, int idx, bool allowRedirect)
{
    if (!type || !target || !*target)
        return;
    // Later pushes would shift a relative index, so it is made absolute: with 5 values on the
    // stack, -2 becomes 4. Pseudo-indices, at or below LUA_REGISTRYINDEX, stay as they are.
    if (idx < 0 && idx > LUA_REGISTRYINDEX)
        idx = lua_gettop(L) + idx + 1;
    void* value = *target;
    switch (lua_type(L, idx))
    {
    case LUA_TNIL:
    case LUA_TTABLE:
        if (type->IsSharedPtr())
        {
            // This is a reference to the target's own pointer, so the reset and the assignment
            // below change the target directly.
            std::shared_ptr<void>& pointer = ReflectedTypeSharedPtrBase::AsUntyped(value);
            if (lua_isnil(L, idx))
            {
                pointer.reset();
                return;
            }
            // The read is raw, so only this table's own key 0 counts and not one found through
            // __index.
            lua_rawgeti(L, idx, 0);
            if (lua_type(L, -1) != LUA_TUSERDATA)
            {
                lua_pop(L, 1);
                luaL_error(L, "Failed to deserialize value of Cpp type '%s' from Lua object of type '%s' (userdata is nullptr)",
                           type->GetName(), luaL_typename(L, idx));
                return;
            }
            std::shared_ptr<Object>* object = ToObjectUserData(L, -1);
            ReflectedTypeBase* element = static_cast<ReflectedTypeSharedPtrBase*>(type)->GetElementType();
            // An empty held pointer passes and makes the target empty. A live object must be
            // assignable to the pointer's element type; when that element type is unknown, no
            // check is made.
            if (!object || (*object && element && !ReflectedTypeBase::IsAssignable(element, (*object)->GetType())))
            {
                const char* got = object && *object ? (*object)->GetType()->GetName() : UserDataTypeName(L, -1);
                luaL_error(L, "Expected lua object of type %s but got %s", type->GetName(), got);
                return;
            }
            // Copied before the pop, because object points into the memory of the userdata on the
            // stack. From here the target shares ownership with the Lua table.
            pointer = *object;
            lua_pop(L, 1);
            return;
        }
        {
            // Tables go through a temporary document, so the type's own Deserialize decides how
            // entries map to its contents. A nil for a type other than a shared pointer also comes
            // this way, and Deserialize then sees a root nothing was written to.
            ScratchDocument document;
            DeserializeFromLuaToContext(L, idx, document.root, maxTableDepth);
            type->Deserialize(document.root, value);
        }
        return;
    case LUA_TBOOLEAN:
        if (type == BoolType())
            *static_cast<bool*>(value) = lua_toboolean(L, idx) != 0;
        return;
    case LUA_TNUMBER:
    {
        const lua_Number number = lua_tonumber(L, idx);
        if (type == Int32Type())
            *static_cast<int32_t*>(value) = ToInt32(number);
        else if (type == UInt32Type())
            *static_cast<uint32_t*>(value) = ToUInt32(number);
        else if (type == FloatType())
            *static_cast<float*>(value) = static_cast<float>(number);
        else if (type == DoubleType())
            *static_cast<double*>(value) = number;
        else if (type->IsEnum())
            static_cast<const ReflectedTypeEnumBase*>(type)->CastFromU64(value, ToEnumBits(number, type->SizeOf()));
        return;
    }
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, idx, &length);
        // A std::string target takes a copy, but a string_view points into Lua's own string memory
        // and is valid only while Lua keeps that string alive.
        if (type == StringType())
            static_cast<std::string*>(value)->assign(text, length);
        else if (type == StringViewType())
            *static_cast<std::string_view*>(value) = std::string_view(text, length);
        else
            luaL_error(L, "Failed to deserialize value of Cpp type '%s' from Lua object of type 'string'", type->GetName());
        return;
    }
    case LUA_TUSERDATA:
    {
        // Vectors are tested first, as they are not handled as SimpleUserData here.
        if (const float* v = qx::lua::ToVector(L, idx))
        {
            if (type == Vector3Type())
                *static_cast<qx::Vector3*>(value) = qx::Vector3{v[0], v[1], v[2]};
            return;
        }
        SimpleUserData* data = ToSimpleUserData(L, idx);
        // The types must be identical; a derived value type is not accepted for its base.
        if (!data || data->type != type)
        {
            luaL_error(L, "Expected lua object of type %s but got %s", type->GetName(),
                       data ? data->type->GetName() : UserDataTypeName(L, idx));
            return;
        }
        if (allowRedirect)
            *target = data->GetDataPtr();
        else
            type->CopyAssign(value, data->GetDataPtr());
        return;
    }
    default:
        // Light userdata, functions, threads and cdata write nothing.
        return;
    }
}

// Writes the Lua value at idx into the node behind serializer, calling itself for table entries
// with maxDepth reduced by one. That limit also ends the walk through a table that contains
// itself: at depth 0 nothing more is written.
void LuaReflect::DeserializeFromLuaToContext(lua_State* L, int idx, TextSerializer& serializer, int maxDepth)
{
    if (maxDepth < 1)
        return;
    if (idx < 0 && idx > LUA_REGISTRYINDEX)
        idx = lua_gettop(L) + idx + 1;
    switch (lua_type(L, idx))
    {
    case LUA_TNUMBER:
        serializer << static_cast<double>(lua_tonumber(L, idx));
        return;
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, idx, &length);
        serializer << std::string_view(text, length);
        return;
    }
    case LUA_TBOOLEAN:
    {
        const bool flag = lua_toboolean(L, idx) != 0;
        BoolType()->Serialize(serializer, &flag);
        return;
    }
    case LUA_TUSERDATA:
        if (const float* v = qx::lua::ToVector(L, idx))
        {
            const qx::Vector3 vector{v[0], v[1], v[2]};
            Vector3Type()->Serialize(serializer, &vector);
        }
        else if (SimpleUserData* data = ToSimpleUserData(L, idx))
        {
            // Only value types registered with the bridge are written; for others the node is left
            // without a value.
            if (registeredTypesSimpleMetaRefInLua.count(data->type))
                data->type->Serialize(serializer, data->GetDataPtr());
        }
        return;
    case LUA_TTABLE:
        // Set before the loop, so an empty table is typed too.
        serializer.SetType(TextSerializerType::Map);
        lua_pushnil(L);
        while (lua_next(L, idx) != 0)
        {
            // Only the value is popped here and at the end of the loop, because lua_next needs the
            // key on top to find the next entry.
            if (!HasTextForm(L, -1))
            {
                lua_pop(L, 1);
                continue;
            }
            // Keys are converted from a copy: converting the key itself would break lua_next.
            lua_pushvalue(L, -2);
            TextSerializer child;
            bool hasChild = true;
            if (lua_type(L, -1) == LUA_TNUMBER)
            {
                const lua_Number key = lua_tonumber(L, -1);
                if (key >= 1)
                {
                    // Lua positions start at 1 and children at 0, so key 1 is child 0. A key past
                    // the end appends, which closes gaps: with one child present, key 5 becomes
                    // the second child.
                    const size_t position = static_cast<size_t>(key - 1);
                    child = position < serializer.Size() ? serializer.Child(static_cast<int>(position))
                                                         : serializer.AppendArrayChild();
                }
                else
                    hasChild = false; // key 0 of an object table, or any other number without a position
            }
            else
            {
                size_t length = 0;
                // The key text is used before anything is popped. The first pop removes that text
                // and the one after the branch removes the key copy, which puts the entry's value
                // back at -1 for the recursive call.
                const char* key = qx::lua::ToLString(L, -1, &length);
                child = serializer.Child(std::string_view(key, length));
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
            if (hasChild)
                DeserializeFromLuaToContext(L, -1, child, maxDepth - 1);
            lua_pop(L, 1);
        }
        return;
    default:
        // nil, functions, threads, light userdata and cdata write nothing.
        return;
    }
}

// Merges a node into the Lua value at idx: into its field when fieldName is given, else into
// element arrayIndex unless that is -1, else into the slot itself. Entries the node does not
// mention are kept.
void LuaReflect::MergeToLua(lua_State* L, const TextSerializer& serializer, int idx, const char* fieldName, int arrayIndex)
{
    if (idx < 0 && idx > LUA_REGISTRYINDEX)
        idx = lua_gettop(L) + idx + 1;
    const qx::yaml::NodeRef node = serializer.GetYamlNode();
    if (!node.IsValid())
        return;
    const bool named = fieldName && *fieldName;
    const bool indexed = arrayIndex != -1;
    if (node.IsMap() || node.IsSeq())
    {
        if (named || indexed)
        {
            // The named read can run metamethods, while the indexed one is raw.
            if (named)
                lua_getfield(L, idx, fieldName);
            else
                lua_rawgeti(L, idx, arrayIndex);
            // Anything other than a table is replaced by a new one. The table is pushed twice
            // because storing it pops one copy, and the other is the target of the merge below.
            if (!lua_istable(L, -1))
            {
                lua_pop(L, 1);
                lua_newtable(L);
                lua_pushvalue(L, -1);
                if (named)
                    lua_setfield(L, idx, fieldName);
                else
                    lua_rawseti(L, idx, arrayIndex);
            }
            MergeToLua(L, serializer, lua_gettop(L), nullptr, -1);
            lua_pop(L, 1);
            return;
        }
        if (!lua_istable(L, idx))
        {
            lua_newtable(L);
            lua_replace(L, idx);
        }
        // Sequence elements land from index 1 and later ones stay: merging [7, 8] into {1, 2, 3}
        // gives {7, 8, 3}. For maps the position is counted but not used.
        int position = 1;
        for (qx::yaml::NodeRef child = node.FirstChild(); child.IsValid(); child = child.NextSibling(), ++position)
        {
            const TextSerializer childSerializer(serializer.context, child);
            if (node.IsSeq())
                MergeToLua(L, childSerializer, idx, nullptr, position);
            else
                MergeToLua(L, childSerializer, idx, std::string(child.Key()).c_str(), -1);
        }
        return;
    }
    const std::string_view text = node.Val();
    // An empty plain scalar leaves the Lua value as it was, whereas a quoted empty one writes an
    // empty string.
    if (text.empty() && !node.IsValQuoted())
        return;
    if (named || indexed)
    {
        // Key and value are pushed for lua_settable, which can run __newindex. On a bound object
        // table, a name the table does not yet hold thus reaches the reflected field.
        if (named)
            lua_pushstring(L, fieldName);
        else
            lua_pushnumber(L, arrayIndex);
        PushScalar(L, text);
        lua_settable(L, idx);
        return;
    }
    PushScalar(L, text);
    lua_replace(L, idx);
}

// Merges a reflected value by serializing it to a temporary document and merging that, so tables
// already in Lua are updated in place rather than replaced.
void LuaReflect::MergeToLua(lua_State* L, ReflectedTypeBase* type, const void* ptr, int idx, const char* fieldName)
{
    if (!type || !ptr)
        return;
    if (idx < 0 && idx > LUA_REGISTRYINDEX)
        idx = lua_gettop(L) + idx + 1;
    // Must live until the merge is done, since the nodes being read belong to its tree.
    ScratchDocument document;
    type->Serialize(document.root, ptr);
    MergeToLua(L, document.root, idx, fieldName, -1);
}
