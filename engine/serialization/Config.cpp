// The configuration and settings trees, the command-line overrides and the write-back of
// the settings at termination.

#include "serialization/Config.h"

#include "core/Logging.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <SDL_rwops.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kDefaultConfigPath = "config.yaml";
constexpr const char* kDefaultSettingsPath = "settings.yaml";

qx::yaml::Tree& ConfigTree()
{
    static qx::yaml::Tree tree;
    return tree;
}

qx::yaml::Tree& SettingsTree()
{
    static qx::yaml::Tree tree;
    return tree;
}

/// Reads the root key name of tree into *value through type; false when absent.
bool TryGet(qx::yaml::Tree& tree, std::string_view name, void* value, ReflectedTypeBase* type)
{
    qx::yaml::NodeRef root = tree.Root();
    if (!root.IsMap())
        return false;
    qx::yaml::NodeRef node = root[name];
    if (!node.IsValid())
        return false;
    if (!type || !value)
        return true;
    TextSerializerContext context;
    const TextSerializer serializer(&context, node);
    type->Deserialize(serializer, value);
    return true;
}

/// The root key name of tree, created (as an empty scalar) when absent.
qx::yaml::NodeRef GetOrAddKey(qx::yaml::Tree& tree, std::string_view name)
{
    qx::yaml::NodeRef root = tree.Root();
    if (!root.IsMap())
        root.SetType(qx::yaml::NodeType::Map);
    qx::yaml::NodeRef node = root[name];
    if (!node.IsValid())
        node = root.AppendChild(name);
    return node;
}

/// The command line as views; null arguments count as empty ones.
std::vector<std::string_view> Arguments(int argc, const char** argv)
{
    std::vector<std::string_view> arguments;
    if (!argv || argc <= 0)
        return arguments;
    arguments.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i] ? std::string_view(argv[i]) : std::string_view());
    return arguments;
}
} // namespace

bool RymlParseFile(qx::yaml::Tree& out, std::string_view fileName, const uint8_t* embeddedData, size_t embeddedDataSize)
{
    if (embeddedDataSize != 0 && embeddedData)
    {
        qx::yaml::Tree tree;
        const bool parsed =
            qx::yaml::Parse(tree, std::string_view(reinterpret_cast<const char*>(embeddedData), embeddedDataSize), fileName);
        out = std::move(tree);
        return parsed;
    }

    const std::string path(fileName);
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "r");
    if (!file)
    {
        LOG_WARNING("Failed to find '%s'", path.c_str());
        out = qx::yaml::Tree();
        return false;
    }
    const Sint64 size = SDL_RWsize(file);
    std::string text;
    bool readAll = size >= 0;
    if (readAll && size > 0)
    {
        text.resize(static_cast<size_t>(size));
        readAll = SDL_RWread(file, text.data(), 1, text.size()) == text.size();
    }
    SDL_RWclose(file);
    if (!readAll)
    {
        LOG_WARNING("Failed to read '%s'", path.c_str());
        out = qx::yaml::Tree();
        return false;
    }
    qx::yaml::Tree tree;
    const bool parsed = qx::yaml::Parse(tree, text, fileName);
    out = std::move(tree);
    return parsed;
}

bool RymlParseFile(qx::yaml::Tree& out, std::string_view fileName)
{
    return RymlParseFile(out, fileName, nullptr, 0);
}

bool Config::Init(int argc, const char** argv)
{
    const std::vector<std::string_view> arguments = Arguments(argc, argv);

    std::string configPath = kDefaultConfigPath;
    m_settingsPath = kDefaultSettingsPath;
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
    {
        if (arguments[i] == "--config_path")
            configPath = std::string(arguments[i + 1]);
        else if (arguments[i] == "--settings_path")
            m_settingsPath = std::string(arguments[i + 1]);
    }

    RymlParseFile(ConfigTree(), configPath, embeddedConfig, embeddedConfigSize);
    RymlParseFile(SettingsTree(), m_settingsPath, embeddedSettings, embeddedSettingsSize);

    // key=value assignments, up to the first option.
    for (const std::string_view argument : arguments)
    {
        if (argument.empty())
            continue;
        if (argument.front() == '-')
            break;
        const size_t equals = argument.find('=');
        if (equals == std::string_view::npos)
            continue;
        GetOrAddKey(ConfigTree(), argument.substr(0, equals)).SetVal(argument.substr(equals + 1));
    }

    // "--setcfg key value" anywhere, after the assignments so that it wins.
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] != "--setcfg")
            continue;
        if (i + 2 >= arguments.size())
        {
            LOG_ERROR("expected at least 2 parameters after --setcfg");
            break;
        }
        GetOrAddKey(ConfigTree(), arguments[i + 1]).SetVal(arguments[i + 2]);
        i += 2;
    }

    enableSettinsSave = CfgGet("enableSettingsSave", false);
    return true;
}

void Config::Term()
{
    if (enableSettinsSave)
    {
        // The settings go back to the file they were read from.
        if (!qx::yaml::EmitToFile(SettingsTree().Root(), m_settingsPath))
            LOG_WARNING("Failed to write settings to '%s'", m_settingsPath.c_str());
    }
    ConfigTree() = qx::yaml::Tree();
    SettingsTree() = qx::yaml::Tree();
    enableSettinsSave = false;
}

bool CfgTryGet(std::string_view name, void* value, ReflectedTypeBase* type)
{
    return TryGet(ConfigTree(), name, value, type);
}

bool SettingsTryGet(std::string_view name, void* value, ReflectedTypeBase* type)
{
    return TryGet(SettingsTree(), name, value, type);
}

void SettingsSet(std::string_view name, const void* value, ReflectedTypeBase* type)
{
    if (!type || !value)
    {
        LOG_ERROR("SettingsSet: no value or type for '%.*s'", static_cast<int>(name.size()), name.data());
        return;
    }
    TextSerializerContext context;
    TextSerializer serializer(&context, GetOrAddKey(SettingsTree(), name));
    serializer.ClearValue();
    type->Serialize(serializer, value);
}

bool CfgGetNode(qx::yaml::NodeRef& out, std::string_view name)
{
    qx::yaml::NodeRef root = ConfigTree().Root();
    out = root.IsMap() ? root[name] : qx::yaml::NodeRef();
    return out.IsValid();
}
