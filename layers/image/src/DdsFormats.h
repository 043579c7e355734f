#pragma once
// The DXGI format codes of the DDS DX10 header that the reader and the writer know.

#include "image/image.h"

namespace image
{
struct DxgiFormat
{
    uint32_t code;
    TextureFormat::Enum format;
    bool srgb;
};

/// The entry of a DXGI code, or null.
const DxgiFormat* FindDxgiByCode(uint32_t code);
/// The entry for a format (the sRGB variant when srgb and one exists), or null.
const DxgiFormat* FindDxgiByFormat(TextureFormat::Enum format, bool srgb);
} // namespace image
