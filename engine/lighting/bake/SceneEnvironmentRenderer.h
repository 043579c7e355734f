#pragma once
// SceneEnvironmentRenderer: the editor side of the lighting bake that renders probes and writes
// baked images. RenderReflectionProbe renders a cube (six 90° views of the static scene) at
// every enabled position of a probe placement, lets two convolution shaders reduce each cube on
// the GPU to an 8 × 8 irradiance tile and an 8 × 8 visibility tile, reads everything back and
// returns the tiles of all probes packed into two images, optionally the cube faces themselves,
// and the spherical harmonics of the average cube. It blocks the main thread and submits device
// frames itself. SaveImage stores an image as a DDS file and has the asset database reload it.
//
//     const std::shared_ptr<GIVolumeRenderingResult> result = RenderReflectionProbe(scene, placement, false, true, {});
//     if (result)
//         SaveImage(result->irradianceImage, "assets/irradiance.dds");

#include "lighting/bake/SphericalHarmonics.h"
#include "math/Vector2Int.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

class Scene;
struct ProbePlacement;

namespace image
{
struct ImageContainer;
}

/// What one probe-rendering run gives back; owns its three images.
struct GIVolumeRenderingResult
{
    GIVolumeRenderingResult() = default;
    ~GIVolumeRenderingResult();
    GIVolumeRenderingResult(const GIVolumeRenderingResult&) = delete;
    GIVolumeRenderingResult& operator=(const GIVolumeRenderingResult&) = delete;

    /// The harmonics of the average cube of the rendered probes, or of the fallback probe.
    SphericalHarmonics fallbackHarmonics;
    /// The scale the stored irradiance colours were divided by.
    float irradianceMultiplier = 1.0f;
    /// The cube faces of the last rendered bulk (gamma), when asked for.
    image::ImageContainer* reflectionImage = nullptr;
    /// The 8 × 8 irradiance tiles of all probes (RGBA32F, gamma), tile t at (t mod P, t div P).
    image::ImageContainer* irradianceImage = nullptr;
    /// The 8 × 8 visibility tiles of all probes (RG32F: mean distance and mean square, in cells).
    image::ImageContainer* visibilityImage = nullptr;
};

/// Where a long probe rendering reports how far it got; the lighting bake's progress window.
class IProbeRenderProgress
{
public:
    virtual ~IProbeRenderProgress() = default;
    /// The fraction done, 0 to 1.
    virtual void SetProgress(float fraction) = 0;
    /// The status line.
    virtual void SetText(std::string_view text) = 0;
    /// The user asked to stop: no further bulk of probes is rendered.
    virtual bool IsCancelled() const = 0;
};

/// The progress window probe renderings report to while it lives (empty: no reports).
std::weak_ptr<IProbeRenderProgress>& ProbeRenderProgressWindow();

/// The call that ends a device frame while probes render: gfx::frame, unless a test installs
/// its own to watch the frames or hold the read-backs back; null restores gfx::frame.
void SetProbeRenderFrameFunction(uint32_t (*frameFunction)());

/// Renders the static scene around every enabled position of placement (see above). The face
/// resolution is the render settings' probe resolution unless inResolution is given, clamped
/// so that six faces fit the device's largest texture. Empty, with one error, when the renderer,
/// the device's read-back or the convolution shaders are missing, or a read-back never arrives.
std::shared_ptr<GIVolumeRenderingResult> RenderReflectionProbe(const std::shared_ptr<Scene>& scene, const ProbePlacement& placement,
                                                               bool makeReflectionImage, bool conservativeRaster,
                                                               std::optional<qx::Vector2Int> inResolution);

/// Writes image as a DDS file at systemPath (beside it first, then moved over it) and tells the
/// asset database to reload it. False, with one error and the old file untouched, on failure.
bool SaveImage(const image::ImageContainer* image, std::string_view systemPath);

/// One image and the file it goes to.
struct ImageFile
{
    const image::ImageContainer* image = nullptr;
    std::string_view systemPath;
};

/// SaveImage for several files at once: every file is written beside its target first, and the
/// targets are replaced (and reloaded) only when all of them are written. False, with one error
/// naming the path and no target touched, when one cannot be encoded or written.
bool SaveImages(std::span<const ImageFile> files);
