#pragma once
// Whole-file writes that never leave a file half written: the new bytes go to a temporary
// file beside the target and replace it only once complete, so a full disk or a missing
// folder leaves the previous file as it was. The one implementation is the YAML layer's
// (EmitToFile writes the same way, and a layer cannot reach the engine); this is the
// engine's name for it. Nothing here logs: each caller words its own failure.

#include <qx/yaml/Yaml.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace qx::file_utils
{
using qx::yaml::FileWriteResult;
using qx::yaml::HiddenTemporaryPath;
using qx::yaml::IsHiddenTemporaryName;
using qx::yaml::FileWriteStep;
using qx::yaml::TemporaryFileName;

/// Replaces the file at path by text (see qx::yaml::WriteFileReplacing).
inline FileWriteResult WriteFileReplacing(std::string_view path, std::string_view text,
                                          TemporaryFileName naming = TemporaryFileName::Fixed)
{
    return qx::yaml::WriteFileReplacing(path, text, naming);
}

/// Replaces the file at path by bytes (see qx::yaml::WriteFileReplacing).
inline FileWriteResult WriteFileReplacing(std::string_view path, std::span<const uint8_t> bytes,
                                          TemporaryFileName naming = TemporaryFileName::Fixed)
{
    return qx::yaml::WriteFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                        naming);
}
} // namespace qx::file_utils
