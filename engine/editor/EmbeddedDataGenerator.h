#pragma once
// EmbeddedDataGenerator: writes the C++ source that embeds a build's documents and archives in
// its executable. From "config.yaml", "settings.yaml", "assets.zip" and "library.zip" of a
// folder ("GameBuild" by default) it writes "embededData.h" there, defining the eight objects
// of core/EmbeddedData.h: per input a byte array ("0x41,0x0a," ... with no other separator)
// and its size. Compiled into the executable, those definitions replace the empty ones.
// The file is replaced only once it is written whole.

#include <string>
#include <string_view>

namespace EmbeddedDataGenerator
{
/// The folder the build leaves its files in.
inline constexpr std::string_view kDefaultFolder = "GameBuild";
/// The name of the generated source inside that folder.
inline constexpr std::string_view kOutputFileName = "embededData.h";

/// The generated source for the four inputs' contents, in the order config, settings,
/// assets, library.
std::string BuildSource(std::string_view config, std::string_view settings, std::string_view assets, std::string_view library);
/// Reads the inputs of folder and writes its "embededData.h". An unreadable input is logged
/// and embedded empty; false when an input could not be read or the output not written.
bool Generate(std::string_view folder = kDefaultFolder);
} // namespace EmbeddedDataGenerator
