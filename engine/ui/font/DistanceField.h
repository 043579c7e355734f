#pragma once
// The signed distance fields of distance-field fonts. A coverage bitmap (0-255) is split at
// 128 into inside and outside texels; for every texel the exact Euclidean distance to the
// nearest texel of the other kind is computed (a separable squared-distance transform, exact
// on the texel grid), less half a texel so that the edge lies between the two texels. The
// signed distance d (positive inside) is stored as 8 bits: clamp(round(128 + d x 127 / radius),
// 0, 255). The edge is therefore at 128, every inside texel reads above 128 and every outside
// texel below; distances beyond radius saturate at 0 and 255.

#include <cstddef>
#include <cstdint>

/// Bytes of scratch sdfBuildDistanceFieldNoAlloc needs for a width x height image.
size_t sdfScratchSize(uint32_t width, uint32_t height);

/// Writes the distance field of the width x height coverage image img (rows imgStride bytes
/// apart) into out (rows outStride bytes apart); scratch holds sdfScratchSize bytes, aligned
/// for floats. False (nothing written) for a null pointer or a radius not above 0.
bool sdfBuildDistanceFieldNoAlloc(uint8_t* out, uint32_t outStride, float radius, const uint8_t* img, uint32_t width, uint32_t height,
                                  uint32_t imgStride, void* scratch);
