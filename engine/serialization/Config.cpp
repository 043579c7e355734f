// The configuration and settings trees, the command-line overrides and the write-back of
// the settings at termination.

#include "serialization/Config.h"

#include "core/Logging.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <SDL_rwops.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kDefaultConfigPath = "config.yaml";
constexpr const char* kDefaultSettingsPath = "settings.yaml";

/// One of the two documents: its tree, the file it came from (for messages), the line each
/// node of the file starts on, and the root keys the command line set.
struct Document
{
    qx::yaml::Tree tree;
    std::string file;
    std::vector<uint32_t> lines;
    std::vector<std::string> commandLineKeys;

    void Reset()
    {
        tree = qx::yaml::Tree();
        file.clear();
        lines.clear();
        commandLineKeys.clear();
    }
};

Document& ConfigDocument()
{
    static Document document;
    return document;
}

Document& SettingsDocument()
{
    static Document document;
    return document;
}

enum class ReadResult
{
    Parsed,
    Missing,
    Malformed,
};

/// Reads a YAML file (or the embedded text) into a fresh tree and the lines of its nodes. A
/// missing file warns; a malformed one has had its error reported. Both leave an empty map.
ReadResult ReadYaml(qx::yaml::Tree& out, std::vector<uint32_t>* lines, std::string_view fileName, const uint8_t* embeddedData,
                    size_t embeddedDataSize)
{
    if (embeddedDataSize != 0 && embeddedData)
    {
        qx::yaml::Tree tree;
        const bool parsed =
            qx::yaml::Parse(tree, std::string_view(reinterpret_cast<const char*>(embeddedData), embeddedDataSize), fileName, lines);
        out = std::move(tree);
        return parsed ? ReadResult::Parsed : ReadResult::Malformed;
    }

    const std::string path(fileName);
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "r");
    if (!file)
    {
        LOG_WARNING("Failed to find '%s'", path.c_str());
        out = qx::yaml::Tree();
        return ReadResult::Missing;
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
        return ReadResult::Malformed;
    }
    qx::yaml::Tree tree;
    const bool parsed = qx::yaml::Parse(tree, text, fileName, lines);
    out = std::move(tree);
    return parsed ? ReadResult::Parsed : ReadResult::Malformed;
}

/// Reads one of the two documents; a document whose top level is not a map of keys counts as
/// malformed (reported at its first line) and is read as an empty map.
ReadResult ReadDocument(Document& document, std::string_view fileName, const uint8_t* embeddedData, size_t embeddedDataSize)
{
    document.Reset();
    document.file = std::string(fileName);
    const ReadResult result = ReadYaml(document.tree, &document.lines, fileName, embeddedData, embeddedDataSize);
    if (result != ReadResult::Parsed || document.tree.Root().IsMap())
        return result;
    qx::yaml::ParseError error;
    error.message = "expected a map of keys at the top level";
    error.file = document.file;
    error.line = document.lines.empty() ? 1 : document.lines[0];
    qx::yaml::ReportError(error);
    document.tree = qx::yaml::Tree();
    document.lines.clear();
    return ReadResult::Malformed;
}

/// Points out the plain values of the document that run over several lines: in a
/// configuration that is nearly always a list item indented too far, which YAML joins to the
/// line before it ("assets - build/assets"), not a value anyone meant.
void WarnOfFoldedValues(const Document& document)
{
    std::vector<qx::yaml::ConstNodeRef> pending = {document.tree.Root()};
    while (!pending.empty())
    {
        const qx::yaml::ConstNodeRef node = pending.back();
        pending.pop_back();
        for (const qx::yaml::ConstNodeRef child : node)
            pending.push_back(child);
        if (!node.IsFolded())
            continue;
        const uint32_t line = node.Id() < document.lines.size() ? document.lines[node.Id()] : 0;
        LOG_WARNING("%s:%u: the value '%.*s' runs over several lines, joined into one: is a list item indented too far?",
                    document.file.c_str(), line, static_cast<int>(node.Val().size()), node.Val().data());
    }
}

bool IsCommandLineKey(const Document& document, std::string_view name)
{
    for (const std::string& key : document.commandLineKeys)
        if (key == name)
            return true;
    return false;
}

/// Reads the root key name of the document into *value through type; false when absent. A
/// value that does not convert is reported at its file, line and key.
bool TryGet(Document& document, std::string_view name, void* value, ReflectedTypeBase* type)
{
    qx::yaml::NodeRef root = document.tree.Root();
    if (!root.IsMap())
        return false;
    qx::yaml::NodeRef node = root[name];
    if (!node.IsValid())
        return false;
    if (!type || !value)
        return true;
    const bool fromCommandLine = IsCommandLineKey(document, name);
    const size_t line = !fromCommandLine && node.Id() < document.lines.size() ? document.lines[node.Id()] : 0;
    const qx::yaml::ErrorPlace place(fromCommandLine ? std::string_view() : std::string_view(document.file), line, name);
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

/// Sets a configuration key from the command line. A value written as a YAML flow sequence
/// ("[a, b]") is read as that sequence, so list keys can be given too; any other value is one
/// scalar text.
void SetFromCommandLine(Document& document, std::string_view name, std::string_view value)
{
    qx::yaml::NodeRef node = GetOrAddKey(document.tree, name);
    document.commandLineKeys.emplace_back(name);
    if (!value.empty() && value.front() == '[')
    {
        qx::yaml::Tree parsed;
        if (qx::yaml::Parse(parsed, value, "command line") && parsed.Root().IsSeq())
        {
            node.CopyFrom(parsed.Root());
            return;
        }
    }
    node.SetVal(value);
}

/// True for an argument that reads as key=value: a key of letters, digits and '_', then '='.
bool IsAssignment(std::string_view argument)
{
    const size_t equals = argument.find('=');
    if (equals == 0 || equals == std::string_view::npos)
        return false;
    for (const char c : argument.substr(0, equals))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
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
    return ReadYaml(out, nullptr, fileName, embeddedData, embeddedDataSize) == ReadResult::Parsed;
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

    const ReadResult configRead =
        ReadDocument(ConfigDocument(), configPath, embeddedConfig, embeddedConfigSize);
    if (configRead == ReadResult::Parsed)
        WarnOfFoldedValues(ConfigDocument());
    const ReadResult settingsRead =
        ReadDocument(SettingsDocument(), m_settingsPath, embeddedSettings, embeddedSettingsSize);

    // key=value assignments, up to the first option; later ones are only pointed out.
    size_t firstOption = arguments.size();
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string_view argument = arguments[i];
        if (argument.empty())
            continue;
        if (argument.front() == '-')
        {
            firstOption = i;
            break;
        }
        const size_t equals = argument.find('=');
        if (equals == std::string_view::npos)
            continue;
        SetFromCommandLine(ConfigDocument(), argument.substr(0, equals), argument.substr(equals + 1));
    }
    for (size_t i = firstOption + 1; i < arguments.size(); ++i)
    {
        // The values of the configuration options are theirs, whatever they hold.
        if (arguments[i] == "--setcfg")
            i += 2;
        else if (arguments[i] == "--config_path" || arguments[i] == "--settings_path")
            i += 1;
        else if (IsAssignment(arguments[i]))
            LOG_WARNING("'%.*s' stands after the option '%.*s' and is not applied: key=value goes before the first "
                        "option, --setcfg key value anywhere",
                        static_cast<int>(arguments[i].size()), arguments[i].data(),
                        static_cast<int>(arguments[firstOption].size()), arguments[firstOption].data());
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
        SetFromCommandLine(ConfigDocument(), arguments[i + 1], arguments[i + 2]);
        i += 2;
    }

    enableSettinsSave = CfgGet("enableSettingsSave", false);

    // Writing back a file that did not read would replace what the user wrote with the few
    // keys this run sets: such a file is left alone.
    m_settingsUnreadable = settingsRead == ReadResult::Malformed;
    if (m_settingsUnreadable && enableSettinsSave)
        LOG_ERROR("Settings file '%s' did not parse: the settings are not saved this run", m_settingsPath.c_str());

    if (configRead == ReadResult::Malformed)
    {
        LOG_ERROR("Configuration '%s' did not parse: start-up stops", configPath.c_str());
        return false;
    }
    return true;
}

void Config::Term()
{
    if (enableSettinsSave && !m_settingsUnreadable)
    {
        // The settings go back to the file they were read from.
        if (!qx::yaml::EmitToFile(SettingsDocument().tree.Root(), m_settingsPath))
            LOG_WARNING("Failed to write settings to '%s'", m_settingsPath.c_str());
    }
    ConfigDocument().Reset();
    SettingsDocument().Reset();
    enableSettinsSave = false;
    m_settingsUnreadable = false;
}

bool CfgTryGet(std::string_view name, void* value, ReflectedTypeBase* type)
{
    return TryGet(ConfigDocument(), name, value, type);
}

bool SettingsTryGet(std::string_view name, void* value, ReflectedTypeBase* type)
{
    return TryGet(SettingsDocument(), name, value, type);
}

void SettingsSet(std::string_view name, const void* value, ReflectedTypeBase* type)
{
    if (!type || !value)
    {
        LOG_ERROR("SettingsSet: no value or type for '%.*s'", static_cast<int>(name.size()), name.data());
        return;
    }
    TextSerializerContext context;
    TextSerializer serializer(&context, GetOrAddKey(SettingsDocument().tree, name));
    serializer.ClearValue();
    type->Serialize(serializer, value);
}

bool CfgGetNode(qx::yaml::NodeRef& out, std::string_view name)
{
    qx::yaml::NodeRef root = ConfigDocument().tree.Root();
    out = root.IsMap() ? root[name] : qx::yaml::NodeRef();
    return out.IsValid();
}
