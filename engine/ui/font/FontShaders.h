#pragma once
// The font programs' shader binaries, compiled from engine/ui/font/shaders by the build's own
// shader compiler and embedded in the engine: "vs_font_basic" and "fs_font_basic", and the
// stages of the seven distance-field programs ("vs_font_distance_field_outline", ...).

#include <cstdint>
#include <string_view>

/// One embedded shader binary.
struct EmbeddedFontShader
{
    const char* name;
    const uint8_t* data;
    uint32_t size;
};

/// The embedded binary of that name; null when there is none.
const EmbeddedFontShader* findFontShader(std::string_view name);
