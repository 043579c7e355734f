// DXGI codes of the formats our DDS reader and writer handle.

#include "DdsFormats.h"

namespace image
{
namespace
{
using TF = TextureFormat;
// The rows ascend by code, each code appears once, and so does each pair of format and srgb flag,
// so both lookups below have at most one exact answer. Every format with an sRGB row also has a
// plain row, which the fallback in FindDxgiByFormat relies on. Keep these properties when adding
// rows.
constexpr DxgiFormat kDxgi[] = {
    {2, TF::RGBA32F, false},  {3, TF::RGBA32U, false},  {4, TF::RGBA32I, false},  {10, TF::RGBA16F, false},
    {11, TF::RGBA16, false},  {12, TF::RGBA16U, false}, {13, TF::RGBA16S, false}, {14, TF::RGBA16I, false},
    {16, TF::RG32F, false},   {17, TF::RG32U, false},   {18, TF::RG32I, false},   {24, TF::RGB10A2, false},
    {26, TF::RG11B10F, false}, {28, TF::RGBA8, false},  {29, TF::RGBA8, true},    {30, TF::RGBA8U, false},
    {31, TF::RGBA8S, false},  {32, TF::RGBA8I, false},  {34, TF::RG16F, false},   {35, TF::RG16, false},
    {36, TF::RG16U, false},   {37, TF::RG16S, false},   {38, TF::RG16I, false},   {40, TF::D32F, false},
    {41, TF::R32F, false},    {42, TF::R32U, false},    {43, TF::R32I, false},    {45, TF::D24S8, false},
    {49, TF::RG8, false},     {50, TF::RG8U, false},    {51, TF::RG8S, false},    {52, TF::RG8I, false},
    {54, TF::R16F, false},    {55, TF::D16, false},     {56, TF::R16, false},     {57, TF::R16U, false},
    {58, TF::R16S, false},    {59, TF::R16I, false},    {61, TF::R8, false},      {62, TF::R8U, false},
    {63, TF::R8S, false},     {64, TF::R8I, false},     {65, TF::A8, false},      {66, TF::R1, false},
    {67, TF::RGB9E5F, false}, {71, TF::BC1, false},     {72, TF::BC1, true},      {74, TF::BC2, false},
    {75, TF::BC2, true},      {77, TF::BC3, false},     {78, TF::BC3, true},      {80, TF::BC4, false},
    {83, TF::BC5, false},     {85, TF::R5G6B5, false},  {86, TF::BGR5A1, false},  {87, TF::BGRA8, false},
    {91, TF::BGRA8, true},    {95, TF::BC6H, false},    {98, TF::BC7, false},     {99, TF::BC7, true},
    {115, TF::BGRA4, false},  {134, TF::ASTC4x4, false}, {135, TF::ASTC4x4, true}, {138, TF::ASTC5x4, false},
    {139, TF::ASTC5x4, true}, {142, TF::ASTC5x5, false}, {143, TF::ASTC5x5, true}, {146, TF::ASTC6x5, false},
    {147, TF::ASTC6x5, true}, {150, TF::ASTC6x6, false}, {151, TF::ASTC6x6, true}, {154, TF::ASTC8x5, false},
    {155, TF::ASTC8x5, true}, {158, TF::ASTC8x6, false}, {159, TF::ASTC8x6, true}, {162, TF::ASTC8x8, false},
    {163, TF::ASTC8x8, true}, {166, TF::ASTC10x5, false}, {167, TF::ASTC10x5, true}, {170, TF::ASTC10x6, false},
    {171, TF::ASTC10x6, true}, {174, TF::ASTC10x8, false}, {175, TF::ASTC10x8, true}, {178, TF::ASTC10x10, false},
    {179, TF::ASTC10x10, true}, {182, TF::ASTC12x10, false}, {183, TF::ASTC12x10, true}, {186, TF::ASTC12x12, false},
    {187, TF::ASTC12x12, true},
};
} // namespace

// Returns a pointer into the static table, so the entry lives as long as the program and the
// caller must not free it.
const DxgiFormat* FindDxgiByCode(uint32_t code)
{
    for (const DxgiFormat& entry : kDxgi)
        if (entry.code == code)
            return &entry;
    // A code without a row, such as 0, ends here, so callers have to test the result before
    // reading format or srgb.
    return nullptr;
}

// One pass serves both the exact match and the fallback: RGBA8 with srgb set passes code 28 and
// returns 29, while R8 with srgb set finds no sRGB row and gets the plain code 61.
const DxgiFormat* FindDxgiByFormat(TextureFormat::Enum format, bool srgb)
{
    const DxgiFormat* plain = nullptr;
    for (const DxgiFormat& entry : kDxgi)
    {
        if (entry.format != format)
            continue;
        if (entry.srgb == srgb)
            return &entry;
        // Reached just when an sRGB variant was asked for and this row is the plain one, so a
        // linear request cannot end up with an sRGB code.
        if (!entry.srgb)
            plain = &entry;
    }
    // Still null when the format has no row at all.
    return plain;
}
} // namespace image
