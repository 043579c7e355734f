// The annotation file: everything the engine publishes to scripts (the vector constructor,
// the published functions, every registered value type, enum and object type) written in the
// Lua language server's annotation comments, so that a script editor completes names and
// checks types. Nothing in the engine reads it back.
//
//     ---@class LuaSettings : SettingsBase
//     ---@field optimize boolean
//     LuaSettings = {}
//
//     function LuaSettings:GenerateLuaBindings() end

#include "core/Logging.h"
#include "lua/LuaReflect.h"
#include "lua/LuaSystem.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypeEnum.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectedTypeStdVector.h"
#include "scene/Component.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace
{
constexpr std::string_view kHeader = "---@meta\n"
                                     "\n"
                                     "---@param x number\n"
                                     "---@param y number\n"
                                     "---@param z number\n"
                                     "---@return Vector3\n"
                                     "function vector(x, y, z) end\n"
                                     "\n";

bool IsStringType(const ReflectedTypeBase* type)
{
    return type == GetReflectedType<std::string>() || type == GetReflectedType<std::string_view>();
}

/// The types every script already knows as numbers, strings and booleans: no entry of their own.
bool IsBuiltinType(const ReflectedTypeBase* type)
{
    return type == GetReflectedType<float>() || type == GetReflectedType<double>() ||
           type == GetReflectedType<int32_t>() || type == GetReflectedType<uint32_t>() ||
           type == GetReflectedType<int64_t>() || type == GetReflectedType<uint64_t>() || IsStringType(type) ||
           type == GetReflectedType<bool>() || type == GetReflectedType<void>();
}

std::string GetLuaNameForType(const ReflectedTypeBase* type)
{
    if (!type)
        return "void";
    if (type->IsSharedPtr())
        return GetLuaNameForType(static_cast<const ReflectedTypeSharedPtrBase*>(type)->GetElementType());
    if (type->IsQxVector())
        return GetLuaNameForType(static_cast<const ReflectedTypeStdVectorBase*>(type)->GetElementType()) + "[]";
    if (IsStringType(type))
        return "string";
    if (type == GetReflectedType<float>() || type == GetReflectedType<double>())
        return "number";
    if (type == GetReflectedType<int32_t>() || type == GetReflectedType<uint32_t>() ||
        type == GetReflectedType<int64_t>() || type == GetReflectedType<uint64_t>())
        return "integer";
    if (type == GetReflectedType<bool>())
        return "boolean";
    if (type == Component::TypeOf())
        return "NativeComponent";
    return type->GetName();
}

std::string ArgumentName(const ReflectedMethod& method, int i)
{
    if (method.args[i].name && *method.args[i].name)
        return method.args[i].name;
    return std::string(1, static_cast<char>('a' + i));
}

void AppendMethod(std::string& text, const ReflectedMethod& method, const std::string& owner)
{
    const std::string_view name = method.name;
    // AddComponent and GetComponent of GameObject name a component type: the result is that type.
    if (owner == "GameObject" && (name == "AddComponent" || name == "GetComponent") && method.argsCount > 0 &&
        IsStringType(method.args[0].type))
    {
        text += "---@generic T\n---@param type `T`\n---@return T\n";
        text += "function GameObject:" + std::string(name) + "(type) end\n\n";
        return;
    }
    std::string parameters;
    for (int i = 0; i < method.argsCount; ++i)
    {
        const std::string argument = ArgumentName(method, i);
        text += "---@param " + argument + " " + GetLuaNameForType(method.args[i].type) + "\n";
        parameters += (i > 0 ? ", " : "") + argument;
    }
    if (method.returnType && method.returnType != GetReflectedType<void>())
        text += "---@return " + GetLuaNameForType(method.returnType) + "\n";
    text += "function ";
    if (!owner.empty())
        text += owner + (method.objectType == GetReflectedType<void>() ? "." : ":");
    text += std::string(name) + "(" + parameters + ") end\n\n";
}

/// An enum key as written: the name when it is an identifier (or empty), else ["name"].
std::string EnumKey(std::string_view name)
{
    bool identifier = true;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool letter = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            identifier = false;
    }
    if (identifier)
        return std::string(name);
    std::string key = "[\"";
    for (const char c : name)
    {
        if (c == '\\')
            key += '\\';
        key += c;
    }
    return key + "\"]";
}

void AppendType(std::string& text, ReflectedTypeBase* type)
{
    if (IsBuiltinType(type))
        return;
    const std::string name = GetLuaNameForType(type);
    if (type->IsEnum())
    {
        text += "---@enum " + name + "\n" + name + " = {\n";
        for (const EnumEntry& entry : static_cast<const ReflectedTypeEnumBase*>(type)->GetEnumEntries())
        {
            char value[32];
            std::snprintf(value, sizeof(value), "%lld", static_cast<long long>(entry.value));
            text += "\t" + EnumKey(entry.name) + " = " + value + ",\n";
        }
        text += "}\n\n";
        return;
    }
    text += "---@class " + name;
    if (const ReflectedTypeBase* parent = type->GetParentType())
        if (const std::string parentName = GetLuaNameForType(parent); !parentName.empty())
            text += " : " + parentName;
    text += "\n";
    for (const ReflectedField& field : type->fields)
        text += "---@field " + field.name + " " + GetLuaNameForType(field.type) + "\n";
    text += name + " = {}\n\n";
    for (const ReflectedMethod& method : type->methods)
        AppendMethod(text, method, name);
    text += "\n";
}

/// A path the generator may write: relative, and no ".." part.
bool IsPathAllowed(std::string_view path)
{
    const std::filesystem::path asPath(path);
    if (asPath.is_absolute() || asPath.has_root_directory())
        return false;
    for (const std::filesystem::path& part : asPath)
        if (part == "..")
            return false;
    return true;
}

/// Writes text to file name; false when it cannot be opened (opened set false) or written.
bool WriteAll(const std::string& name, const std::string& text, bool& opened)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    opened = file != nullptr;
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}
} // namespace

std::string LuaSystem::BuildLuaBindings() const
{
    std::string text(kHeader);
    for (const ReflectedMethod& method : registeredFunctions)
        AppendMethod(text, method, {});
    text += "\n";
    for (ReflectedTypeBase* type : LuaReflect::registeredTypesSimpleInLua)
        AppendType(text, type);
    for (ReflectedTypeBase* type : LuaReflect::registeredTypesInLua)
        AppendType(text, type);
    return text;
}

bool LuaSystem::GenerateLuaBindings(std::string_view path)
{
    const std::string text = BuildLuaBindings();
    const std::string target(path);
    if (target.empty())
    {
        LOG("%s", text.c_str());
        return true;
    }
    // Scripts and the console reach this method: it writes only below the working folder.
    if (!IsPathAllowed(target))
    {
        LOG_ERROR("Refused to write lua bindings to '%s': the path must be relative and without '..'", target.c_str());
        return false;
    }
    // A new file replaces the old one only when complete; a device or pipe is written directly.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    const bool direct = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    const std::string written = direct ? target : target + ".writing";
    bool opened = false;
    bool ok = WriteAll(written, text, opened);
    if (!opened)
    {
        LOG_ERROR("Failed to open file to write lua bindings to '%s'", target.c_str());
        return false;
    }
    if (ok && !direct)
    {
        std::filesystem::rename(written, target, error);
        ok = !error;
    }
    if (!ok)
    {
        if (!direct)
            std::filesystem::remove(written, error);
        LOG_ERROR("Failed to write lua bindings to '%s'", target.c_str());
        return false;
    }
    LOG("lua bindings wrote to '%s'", target.c_str());
    return true;
}
