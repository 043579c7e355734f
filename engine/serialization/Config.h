#pragma once
// Configuration: the two YAML documents that steer a run. "config.yaml" holds the settings of
// the run (libraries, mounts, headless, first scene, switches); it is read at start-up, may be
// overridden from the command line and is never written back. "settings.yaml" holds what the
// program itself changes (window placement, editor window states, log filters); it is read at
// start-up and, when enabled, written back at termination.
//
// Both documents live in memory as YAML trees for the whole run. Every key is a top-level key
// of the root mapping, read by name and converted to a typed value through the text form of
// the value's reflected type:
//     const bool headless = CfgGet("headless", false);
//     const std::string scene = CfgGet("scene", "");
//     SettingsSet("screenWidth", 800);

#include "core/EmbeddedData.h"
#include "reflection/GetReflectedType.h"

#include <qx/yaml/Yaml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class ReflectedTypeBase;

/// The engine's configuration object: reads both documents and applies the command line.
class Config
{
public:
    /// Reads "config.yaml" and "settings.yaml" (or the files named by "--config_path" and
    /// "--settings_path", or the embedded documents), then applies the command-line
    /// assignments (key=value before the first option; a later one is warned about) and
    /// "--setcfg key value". False when the configuration does not parse (its error is
    /// reported); a settings file that does not parse is read as empty and never written back.
    bool Init(int argc, const char** argv);
    /// Writes the settings back to the file they were read from when enabled (unless that file
    /// did not parse), then empties both trees.
    void Term();

    /// Whether Term writes the settings back; the value of "enableSettingsSave" after Init.
    bool enableSettinsSave = false;

    /// The documents Init parses instead of the files when their size is not 0: the ones
    /// embedded in the executable, unless replaced before Init.
    const uint8_t* embeddedConfig = qx::embedded_data::config;
    size_t embeddedConfigSize = qx::embedded_data::configSize;
    const uint8_t* embeddedSettings = qx::embedded_data::settings;
    size_t embeddedSettingsSize = qx::embedded_data::settingsSize;

private:
    std::string m_settingsPath;
    /// The settings file did not parse: it is never written back.
    bool m_settingsUnreadable = false;
};

/// Reads the top-level configuration key name into *value through type's text form; false
/// (and *value untouched) when the key is absent. True says only that the key exists.
bool CfgTryGet(std::string_view name, void* value, ReflectedTypeBase* type);
/// The same on the settings tree.
bool SettingsTryGet(std::string_view name, void* value, ReflectedTypeBase* type);
/// Writes *value through type's text form into the settings tree under name, replacing any previous value.
void SettingsSet(std::string_view name, const void* value, ReflectedTypeBase* type);
/// Gives the raw node of a configuration key in out; false (out invalid) when the key is absent.
bool CfgGetNode(qx::yaml::NodeRef& out, std::string_view name);

/// Reads a whole YAML file into out. A missing file logs "Failed to find '...'" and gives an
/// empty mapping; a malformed one reports the parse error and gives an empty mapping. False
/// in both cases.
bool RymlParseFile(qx::yaml::Tree& out, std::string_view fileName);
/// The same, parsing embeddedData instead of opening the file when embeddedDataSize is not 0
/// (fileName then names the text in messages only).
bool RymlParseFile(qx::yaml::Tree& out, std::string_view fileName, const uint8_t* embeddedData, size_t embeddedDataSize);

/// The configuration value name read as T, or defaultValue when the key is absent or its text does not fit T.
template <class T>
    requires(!std::is_array_v<T>)
T CfgGet(std::string_view name, const T& defaultValue)
{
    T value = defaultValue;
    CfgTryGet(name, &value, GetReflectedType<T>());
    return value;
}

/// The configuration string name, or the literal defaultValue when the key is absent.
template <size_t N>
std::string CfgGet(std::string_view name, const char (&defaultValue)[N])
{
    return CfgGet<std::string>(name, std::string(defaultValue));
}

/// The settings value name read as T, or defaultValue when the key is absent or its text does not fit T.
template <class T>
    requires(!std::is_array_v<T>)
T SettingsTryGet(std::string_view name, const T& defaultValue)
{
    T value = defaultValue;
    SettingsTryGet(name, &value, GetReflectedType<T>());
    return value;
}

/// The settings string name, or the literal defaultValue when the key is absent.
template <size_t N>
std::string SettingsTryGet(std::string_view name, const char (&defaultValue)[N])
{
    return SettingsTryGet<std::string>(name, std::string(defaultValue));
}

/// Stores value under name in the settings tree.
template <class T>
    requires(!std::is_array_v<T> && !std::is_pointer_v<T>)
void SettingsSet(std::string_view name, const T& value)
{
    SettingsSet(name, &value, GetReflectedType<T>());
}

/// Stores a string literal under name in the settings tree.
template <size_t N>
void SettingsSet(std::string_view name, const char (&value)[N])
{
    SettingsSet<std::string>(name, std::string(value));
}
