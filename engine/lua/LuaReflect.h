#pragma once
// LuaReflect: the bridge between the reflection system and Lua. Every reflected type is a Lua
// global, registered when the state is built:
// - value types (math types, colours, records, systems, reflected vectors) through Register:
//   a userdata holding a copy of a value or a pointer to one the engine owns, behind a
//   metatable that reads and writes the reflected fields by name, indexes vectors by position
//   and carries the methods; the global's "new" makes a default value;
// - enums through RegisterEnum: a table from entry name to number;
// - types derived from Object through RegisterShared: every engine object has one Lua table
//   (key 0 holds a userdata with a strong pointer to it, the method closures are plain
//   entries, scripts add their own fields), found again through the system's weak cache.
//
// Single values cross both ways through PushToLua and DeserializeFromLua; a table given for a
// structured value is written into a YAML tree and read by the type's own text reader, so any
// type that loads from an asset also takes a Lua table with the same keys.
//
//     LuaReflect::PushToLua(L, field.type, field.GetPtr(object));        // read a field
//     LuaReflect::DeserializeFromLua(L, field.type, field.GetPtr(object), -1); // write it
//
// Methods are called through call_function (LuaReflectCall.cpp), or through a fast FFI wrapper
// when the state has fast calls and the signature has only bools and numbers.

#include <map>
#include <memory>
#include <string>
#include <vector>

class LuaObjectRef;
class Object;
class ReflectedMethod;
class ReflectedTypeBase;
class TextSerializer;
struct lua_State;

class LuaReflect
{
public:
    /// The header of every value userdata; the payload starts payloadOffset bytes after it.
    struct SimpleUserData
    {
        ReflectedTypeBase* type = nullptr;
        /// The payload is one pointer to a value owned elsewhere, not the value itself.
        bool isPtr = false;

        /// The payload's address.
        void* GetPayload() { return reinterpret_cast<char*>(this) + payloadOffset; }
        /// The value's address: the payload, or the pointer it holds.
        void* GetDataPtr() { return isPtr ? *static_cast<void**>(GetPayload()) : GetPayload(); }
    };
    /// Where the payload starts: past the header, at the alignment every userdata has.
    static constexpr size_t payloadAlignment = 8;
    static constexpr size_t payloadOffset = (sizeof(SimpleUserData) + payloadAlignment - 1) & ~(payloadAlignment - 1);
    /// The deepest nesting a table conversion writes.
    static constexpr int maxTableDepth = 16;
    /// The longest metatable chain Bind walks.
    static constexpr int maxMetatableChain = 64;

    // Value types and enums ------------------------------------------------------------------

    /// Registers a value type (neither an Object nor an enum): its metatable and global. A type
    /// aligned past payloadAlignment cannot live in a userdata and is refused with an error line.
    static void Register(lua_State* L, ReflectedTypeBase* type);
    /// Registers an enum type: a global table of entry names and numbers.
    static void RegisterEnum(lua_State* L, ReflectedTypeBase* type);
    /// Forgets a registered value type; the state keeps its global.
    static void Unregister(lua_State* L, ReflectedTypeBase* type);
    /// Pushes the type's metatable (or enum table), or nil when none exists yet.
    static void PushMetaTable(lua_State* L, ReflectedTypeBase* type);
    /// Pushes a new owned userdata holding a default value of type (nil for a refused type).
    static int constructorSimple(lua_State* L, ReflectedTypeBase* type);
    /// Pushes an owned userdata holding a copy of the value at ptr; nil for null or a refused type.
    static void PushCopy(lua_State* L, ReflectedTypeBase* type, const void* ptr);
    /// Pushes a userdata that refers to the value at ptr without owning it; nil for null.
    static void PushRawPointer(lua_State* L, ReflectedTypeBase* type, void* ptr);
    /// The reflected type of a bridge userdata (value or object) at idx, or null.
    static ReflectedTypeBase* GetUserDataType(lua_State* L, int idx);
    /// The type a type's global table stands for, or null (enum tables give null).
    static ReflectedTypeBase* GetNativeTypeFromLuaType(lua_State* L, int idx);
    /// The header of the value userdata at idx, or null for anything else (object userdata included).
    static SimpleUserData* ToSimpleUserData(lua_State* L, int idx);

    // Engine objects ---------------------------------------------------------------------------

    /// Registers a type derived from Object: its metatable and global.
    static void RegisterShared(lua_State* L, ReflectedTypeBase* type);
    /// Forgets a registered object type; the state keeps its global.
    static void UnregisterShared(lua_State* L, ReflectedTypeBase* type);
    /// Pushes the object's one table (made on first push); nil for null.
    static void Push(lua_State* L, const std::shared_ptr<Object>& object);
    /// Binds the table on top of the stack to object as a type instance, or returns the
    /// existing reference when the object has a table already. The table stays on top.
    static std::shared_ptr<LuaObjectRef> Bind(lua_State* L, const std::shared_ptr<Object>& object,
                                              ReflectedTypeBase* type, int index);
    /// Bind with the object's own type.
    static std::shared_ptr<LuaObjectRef> Bind(lua_State* L, const std::shared_ptr<Object>& object, int index);
    /// The reference to the object's table, empty when it has none; never creates one.
    static std::shared_ptr<LuaObjectRef> TryGetRef(lua_State* L, const std::shared_ptr<Object>& object);
    /// The object held by the key-0 userdata at idx, or null for anything else.
    static std::shared_ptr<Object>* ToObjectUserData(lua_State* L, int idx);
    /// Makes a default object of type and pushes its table.
    static int constructorShared(lua_State* L, ReflectedTypeBase* type);

    // Conversions ------------------------------------------------------------------------------

    /// Pushes the Lua form of the value at ptr; returns 1.
    static int PushToLua(lua_State* L, ReflectedTypeBase* type, const void* ptr);
    /// Writes the Lua value at idx into *target; a value userdata of exactly type redirects
    /// *target to its own value instead of copying (method arguments).
    static void DeserializeFromLua(lua_State* L, ReflectedTypeBase* type, void** target, int idx);
    /// Writes the Lua value at idx into target.
    static void DeserializeFromLua(lua_State* L, ReflectedTypeBase* type, void* target, int idx);
    /// Writes the Lua value at idx into the serializer's node, at most maxDepth levels deep.
    static void DeserializeFromLuaToContext(lua_State* L, int idx, TextSerializer& serializer, int maxDepth);
    /// Writes a YAML node into the table at idx under fieldName or arrayIndex, or in place of
    /// the value at idx when neither is given.
    static void MergeToLua(lua_State* L, const TextSerializer& serializer, int idx, const char* fieldName,
                           int arrayIndex);
    /// Writes the value at ptr through its text form into Lua as MergeToLua does.
    static void MergeToLua(lua_State* L, ReflectedTypeBase* type, const void* ptr, int idx, const char* fieldName);

    /// Forgets what the bridge remembers of the current state (before it is closed).
    static void ForgetState();

    /// Runs method with self and the Lua arguments after it; returns the result count.
    static int call_function(lua_State* L, const ReflectedMethod& method, void* self);
    /// call_function without a self: published free functions and static functions.
    static int CallFunctionFromLua(lua_State* L, const ReflectedMethod& method);
    /// call_function on the method at index of type's method list.
    static int call_method(lua_State* L, int index, void* self, ReflectedTypeBase* type);
    /// Opens the state's fast calls (the FFI in a private chunk); the methods registered
    /// afterwards whose arguments and result are bools and numbers get fast wrappers.
    static void EnableFastCalls(lua_State* L);
    /// With the C closure of a free function on top, replaces it by its fast wrapper when the
    /// state has fast calls and the signature qualifies.
    static void WrapFreeFunction(lua_State* L, const ReflectedMethod& method);

    /// The script object type of a module, made from its value at idx.
    static std::shared_ptr<ReflectedTypeBase> GenerateReflectedTypeForLuaObject(lua_State* L, int idx,
                                                                                const char* moduleName);

    /// The value types registered, in order.
    static inline std::vector<ReflectedTypeBase*> registeredTypesSimpleInLua;
    /// The object types registered, in order.
    static inline std::vector<ReflectedTypeBase*> registeredTypesInLua;
    /// The metatable of each registered value type in the current state.
    static inline std::map<ReflectedTypeBase*, std::shared_ptr<LuaObjectRef>> registeredTypesSimpleMetaRefInLua;

private:
    static void DeserializeFromLua(lua_State* L, ReflectedTypeBase* type, void** target, int idx, bool allowRedirect);
};
