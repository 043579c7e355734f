#pragma once
// RenderInfoWindow: the read-only editor window "Render Info" with what the render device
// reports: renderer, device and vendor, texture-format support, GPUs, capability bits, limits,
// a history of frame times, resource use against the limits and per-encoder and per-view CPU
// and GPU times. Every figure comes from gfx::getCaps() and gfx::getStats(); the window adds
// no measurement of its own. The editor UI owns one and registers it; it is closed by default,
// has no hotkey and is drawn also while the editor is hidden.

#include "core/EditorWindow.h"

#include <gfx/gfx.h>

#include <imgui.h>

#include <cstdint>
#include <string>

class RenderInfoWindow final : public IEditorWindow
{
public:
    /// A ring of the last frame times in milliseconds and their minimum, maximum and mean.
    struct SampleData
    {
        static constexpr int32_t kNumSamples = 100;

        /// Writes value at the ring's offset, moves the offset on and recomputes the figures
        /// over all samples (the zeros of a new ring count until it has gone round once).
        void PushSample(float value);

        int32_t m_offset = 0;
        float m_values[kNumSamples] = {};
        float m_min = 0.0f;
        float m_max = 0.0f;
        float m_avg = 0.0f;
    };

    /// The colour of resource bars.
    static inline const ImVec4 kResourceColor = ImVec4(0.5f, 0.5f, 0.5f, 1.0f);

    void Draw() override;
    const char* GetName() const override { return "Render Info"; }
    bool ShownByDefault() const override { return false; }
    bool AllowedToDrawInFullScreen() const override { return true; }

    /// The window's contents for these caps and stats (Draw passes the device's).
    void DrawContents(const gfx::Caps& caps, const gfx::Stats& stats);

    /// The name of a PCI vendor id ("Software" for 0x0001, "Unknown" for ids not listed).
    static const char* VendorName(uint16_t vendorId);
    /// The header lines: renderer type, depth and origin conventions, device and vendor.
    static std::string HeaderLines(const gfx::Caps& caps);
    /// num / max, 0 when max is 0 (a limit the device does not report).
    static float ResourceFraction(uint32_t num, uint32_t max);
    /// The width of a resource bar of maxWidth showing num of max: at least 1 px.
    static float ResourceBarWidth(uint32_t num, uint32_t max, float maxWidth);

    /// A horizontal bar of width inside maxWidth; true while the mouse is over it.
    static bool bar(const char* name, float width, float maxWidth, float height, const ImVec4& color);
    /// One line of resource use: "name: num / max", its bar and the percentage.
    static void resourceBar(const char* name, const char* tooltip, uint32_t num, uint32_t max, float maxWidth, float height);

    SampleData s_frameTime;
};
