// The "Render Info" window: the device's caps as text and tables, its frame statistics as a
// history, resource bars and per-view timings.

#include "editor/RenderInfoWindow.h"

#include "render/ImGuiGlue.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cstdio>

namespace
{
// Turns the device's caps and frame statistics into ImGui widgets, redone on each draw. Draw
// fetches both structures, puts default ones in place of null pointers and hands them to
// DrawContents, which lays out the collapsible sections. Small helpers format sizes, vendor names
// and fractions, and resourceBar builds its line on top of bar. The frame-time ring is the only
// state the drawing code changes from one frame to the next, and it takes a sample only when the
// Stats section is open. ImGui's push and pop calls must stay paired on each path through the
// code.
struct CapabilityLabel
{
    // Display text only; the test for support uses bits alone.
    const char* name;
    uint64_t bits;
};

// The rows appear in the window in this order. A capability without an entry here is not listed,
// even when its bit is set in caps.supported.
constexpr CapabilityLabel kCapabilities[] = {
    {"BGFX_CAPS_ALPHA_TO_COVERAGE", gfx::GFX_CAPS_ALPHA_TO_COVERAGE},
    {"BGFX_CAPS_BLEND_INDEPENDENT", gfx::GFX_CAPS_BLEND_INDEPENDENT},
    {"BGFX_CAPS_COMPUTE", gfx::GFX_CAPS_COMPUTE},
    {"BGFX_CAPS_CONSERVATIVE_RASTER", gfx::GFX_CAPS_CONSERVATIVE_RASTER},
    {"BGFX_CAPS_DRAW_INDIRECT", gfx::GFX_CAPS_DRAW_INDIRECT},
    {"BGFX_CAPS_FRAGMENT_DEPTH", gfx::GFX_CAPS_FRAGMENT_DEPTH},
    {"BGFX_CAPS_FRAGMENT_ORDERING", gfx::GFX_CAPS_FRAGMENT_ORDERING},
    {"BGFX_CAPS_GRAPHICS_DEBUGGER", gfx::GFX_CAPS_GRAPHICS_DEBUGGER},
    {"BGFX_CAPS_HDR10", gfx::GFX_CAPS_HDR10},
    {"BGFX_CAPS_HIDPI", gfx::GFX_CAPS_HIDPI},
    {"BGFX_CAPS_IMAGE_RW", gfx::GFX_CAPS_IMAGE_RW},
    {"BGFX_CAPS_INDEX32", gfx::GFX_CAPS_INDEX32},
    {"BGFX_CAPS_INSTANCING", gfx::GFX_CAPS_INSTANCING},
    {"BGFX_CAPS_OCCLUSION_QUERY", gfx::GFX_CAPS_OCCLUSION_QUERY},
    {"BGFX_CAPS_RENDERER_MULTITHREADED", gfx::GFX_CAPS_RENDERER_MULTITHREADED},
    {"BGFX_CAPS_SWAP_CHAIN", gfx::GFX_CAPS_SWAP_CHAIN},
    {"BGFX_CAPS_TEXTURE_2D_ARRAY", gfx::GFX_CAPS_TEXTURE_2D_ARRAY},
    {"BGFX_CAPS_TEXTURE_3D", gfx::GFX_CAPS_TEXTURE_3D},
    {"BGFX_CAPS_TEXTURE_BLIT", gfx::GFX_CAPS_TEXTURE_BLIT},
    {"BGFX_CAPS_TRANSPARENT_BACKBUFFER", gfx::GFX_CAPS_TRANSPARENT_BACKBUFFER},
    {"BGFX_CAPS_TEXTURE_COMPARE_ALL", gfx::GFX_CAPS_TEXTURE_COMPARE_ALL},
    {"BGFX_CAPS_TEXTURE_COMPARE_LEQUAL", gfx::GFX_CAPS_TEXTURE_COMPARE_LEQUAL},
    {"BGFX_CAPS_TEXTURE_CUBE_ARRAY", gfx::GFX_CAPS_TEXTURE_CUBE_ARRAY},
    {"BGFX_CAPS_TEXTURE_DIRECT_ACCESS", gfx::GFX_CAPS_TEXTURE_DIRECT_ACCESS},
    {"BGFX_CAPS_TEXTURE_READ_BACK", gfx::GFX_CAPS_TEXTURE_READ_BACK},
    {"BGFX_CAPS_VERTEX_ATTRIB_HALF", gfx::GFX_CAPS_VERTEX_ATTRIB_HALF},
    {"BGFX_CAPS_VERTEX_ATTRIB_UINT10", gfx::GFX_CAPS_VERTEX_ATTRIB_UINT10},
    {"BGFX_CAPS_VERTEX_ID", gfx::GFX_CAPS_VERTEX_ID},
    {"BGFX_CAPS_PRIMITIVE_ID", gfx::GFX_CAPS_PRIMITIVE_ID},
    {"BGFX_CAPS_VIEWPORT_LAYER_ARRAY", gfx::GFX_CAPS_VIEWPORT_LAYER_ARRAY},
};

/// The glyph of codepoint as UTF-8 when the current font has it, else fallback.
const char* Icon(ImWchar codepoint, const char* utf8, const char* fallback)
{
    // The lookup without fallback returns null for a missing glyph, where the ordinary lookup
    // would return the font's replacement glyph and hide the absence. The codepoint and the UTF-8
    // bytes must describe the same character: 0xF063 is EF 81 A3. The result is one of the two
    // pointers passed in, so both must outlive its use.
    ImFont* font = ImGui::GetFont();
    return font && font->FindGlyphNoFallback(codepoint) ? utf8 : fallback;
}

/// A byte count in powers of two ("512 B", "1.50 KiB", "3.00 GiB").
void SizeText(char (&out)[32], int64_t bytes)
{
    // The loop's limit of 5 is the last index of this table, so larger values stay in PiB instead
    // of reading past its end.
    static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = double(bytes);
    int unit = 0;
    // Comparing the magnitude scales negative counts too. 1536 is divided once and prints as "1.50
    // KiB"; exactly 1024 already becomes "1.00 KiB", while 1023 stays in bytes.
    while (std::abs(value) >= 1024.0 && unit < 5)
    {
        value /= 1024.0;
        ++unit;
    }
    // Unscaled counts print from the original integer, so they show no decimals.
    if (unit == 0)
        std::snprintf(out, sizeof(out), "%" PRId64 " B", bytes);
    else
        std::snprintf(out, sizeof(out), "%.2f %s", value, kUnits[unit]);
}

void DeviceLine(uint16_t deviceId, uint16_t vendorId)
{
    // Four hex digits cover the whole 16-bit range, and leading zeros are kept: vendor 0x106B
    // prints as "106b" and 0x0001 as "0001".
    ImGui::Text("Device id: %04x. Vendor id: %04x. Vendor name: %s", deviceId, vendorId,
                RenderInfoWindow::VendorName(vendorId));
}

void PushMonoFont()
{
    // A font is pushed even when there is no monospaced one, so the caller's PopFont is needed in
    // both cases.
    ImFont* mono = ImGuiGlue::GetMonoFont();
    ImGui::PushFont(mono ? mono : ImGui::GetFont());
}

/// The width of a timing bar: 3 px per millisecond, from 1 to 90 px.
float TimingWidth(double milliseconds) { return std::clamp(float(milliseconds * 3.0), 1.0f, 90.0f); }
} // namespace

void RenderInfoWindow::SampleData::PushSample(float value)
{
    // The new value overwrites the oldest one. After the step below, m_offset points at the sample
    // that is now oldest, which is where the histogram starts reading.
    m_values[m_offset] = value;
    m_offset = (m_offset + 1) % kNumSamples;
    // The extremes start at opposite ends of the float range so that the first sample replaces
    // both. A full pass is needed because the overwritten value may have been the old minimum or
    // maximum. A first push of 16 into a new ring gives minimum 0, maximum 16 and mean 0.16.
    float minimum = FLT_MAX, maximum = -FLT_MAX, sum = 0.0f;
    for (const float sample : m_values)
    {
        minimum = std::min(minimum, sample);
        maximum = std::max(maximum, sample);
        sum += sample;
    }
    m_min = minimum;
    m_max = maximum;
    m_avg = sum / float(kNumSamples);
}

const char* RenderInfoWindow::VendorName(uint16_t vendorId)
{
    // Each branch returns a string literal, so callers can pass the result straight to %s and keep
    // the pointer without owning it.
    switch (vendorId)
    {
    case 0x0000: return "Auto";
    case 0x0001: return "Software";
    case 0x1002: return "AMD";
    case 0x106B: return "Apple";
    case 0x13B5: return "Arm";
    case 0x1414: return "Microsoft";
    case 0x8086: return "Intel";
    case 0x10DE: return "nVidia";
    default: return "Unknown";
    }
}

std::string RenderInfoWindow::HeaderLines(const gfx::Caps& caps)
{
    // snprintf cuts the text to this buffer and terminates it, so a long renderer name shortens
    // the end of the header instead of overrunning. The four lines are separated by newlines, with
    // none after the last.
    char text[512];
    std::snprintf(text, sizeof(text),
                  "rendererType: %s\nhomogeneousDepth: %s\noriginBottomLeft: %s\nDevice id: %04x. Vendor id: %04x. Vendor name: %s",
                  gfx::getRendererName(caps.rendererType), caps.homogeneousDepth ? "true" : "false",
                  caps.originBottomLeft ? "true" : "false", caps.deviceId, caps.vendorId, VendorName(caps.vendorId));
    return text;
}

float RenderInfoWindow::ResourceFraction(uint32_t num, uint32_t max)
{
    // The zero test avoids a division by zero. The result is not clamped: 1024 of 4096 gives 0.25,
    // and 150 of 100 gives 1.5.
    return max == 0 ? 0.0f : float(num) / float(max);
}

float RenderInfoWindow::ResourceBarWidth(uint32_t num, uint32_t max, float maxWidth)
{
    // 1024 of 4096 at a maxWidth of 90 gives 22.5 px. The floor of 1 px matters because ImGui
    // reads a button width of 0 as a request to size the button from its label.
    return std::max(1.0f, ResourceFraction(num, max) * maxWidth);
}

bool RenderInfoWindow::bar(const char* name, float width, float maxWidth, float height, const ImVec4& color)
{
    // Both buttons below have fixed ids, so the name passed in is what tells one bar from another
    // within the caller's id scope.
    ImGui::PushID(name);
    // Only hovering brightens the bar, by a tenth. The active colour equals the normal one, so
    // pressing the mouse does not look like a button press.
    const ImVec4 hoveredColor(color.x * 1.1f, color.y * 1.1f, color.z * 1.1f, color.w * 1.1f);
    ImGui::PushStyleColor(ImGuiCol_Button, color);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hoveredColor);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, color);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    // With no horizontal spacing the coloured and the invisible part touch and act as one strip;
    // the vertical spacing keeps its current value.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    ImGui::Button("##button", ImVec2(width, height));
    // IsItemHovered refers to the last item submitted, so this must be read before the invisible
    // button takes that place.
    bool hovered = ImGui::IsItemHovered();
    ImGui::SameLine();
    // Fills the rest of maxWidth, so that short bars have the same hover area and whatever follows
    // on the line stays aligned: a 30 px bar of 90 gets 60 px more. ImGui does not accept a
    // zero-sized invisible button, hence at least 1 px even when the bar is full.
    ImGui::InvisibleButton("##invisible_button", ImVec2(std::max(1.0f, maxWidth - width), height));
    hovered = ImGui::IsItemHovered() || hovered;
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
    ImGui::PopID();
    return hovered;
}

void RenderInfoWindow::resourceBar(const char* name, const char* tooltip, uint32_t num, uint32_t max, float maxWidth, float height)
{
    // The bar below has the same name on each line, so this scope keeps the ids of different
    // resources apart.
    ImGui::PushID(name);
    ImGui::Text("%s: %4u / %4u", name, num, max);
    bool hovered = ImGui::IsItemHovered();
    const float fraction = ResourceFraction(num, max);
    ImGui::SameLine();
    // The call to bar stands on the left of the || so that it runs, and draws, even when the text
    // is already hovered.
    hovered = bar("Resource", ResourceBarWidth(num, max, maxWidth), maxWidth, height, kResourceColor) || hovered;
    ImGui::SameLine();
    ImGui::Text("%5.2f%%", fraction * 100.0f);
    // The tooltip answers to the text and the bar; the percentage is submitted after the last
    // hover test and does not trigger it.
    if (hovered)
        ImGui::SetTooltip("%s %5.2f%%", tooltip, fraction * 100.0f);
    ImGui::PopID();
}

void RenderInfoWindow::Draw()
{
    // These stand in when the device gives no caps or stats. Being static, they are built once and
    // outlive the references passed to DrawContents.
    static const gfx::Caps kNoCaps;
    static const gfx::Stats kNoStats;
    const gfx::Caps* caps = gfx::getCaps();
    const gfx::Stats* stats = gfx::getStats();
    DrawContents(caps ? *caps : kNoCaps, stats ? *stats : kNoStats);
}

void RenderInfoWindow::DrawContents(const gfx::Caps& caps, const gfx::Stats& stats)
{
    ImGui::SetNextWindowSize(ImVec2(500.0f, 600.0f), ImGuiCond_FirstUseEver);
    // Begin returns false when the window is collapsed or fully clipped, but End is still
    // required. Nothing below runs then, so the frame-time history takes no sample.
    if (!ImGui::Begin("Render Info"))
    {
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted(HeaderLines(caps).c_str());

    if (ImGui::TreeNode("texture support"))
    {
        // Ten columns: the format name, then three flags each for 2D, 3D and cube textures.
        if (ImGui::BeginTable("textures", 10, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit))
        {
            ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_NoHide);
            for (const char* column : {"2D", "sRGB", "emul", "3D", "sRGB", "emul", "Cube", "sRGB", "emul"})
                ImGui::TableSetupColumn(column);
            ImGui::TableHeadersRow();
            // Indexed by bit number, so this order, the column order above and the low nine bits
            // of caps.formats must agree.
            static constexpr char kMarks[9] = {'+', 's', '*', '+', 's', '*', '+', 's', '*'};
            for (int format = 0; format < int(gfx::TextureFormat::Count); ++format)
            {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(gfx::getName(gfx::TextureFormat::Enum(format)));
                for (int bit = 0; bit < 9; ++bit)
                {
                    ImGui::TableNextColumn();
                    // A format value of 0x011 has bits 0 and 4 set and shows '+' under 2D and 's'
                    // under the sRGB column of 3D. An unset bit draws a blank.
                    const char mark[2] = {(caps.formats[format] & (1u << bit)) ? kMarks[bit] : ' ', '\0'};
                    ImGui::TextUnformatted(mark);
                }
            }
            ImGui::EndTable();
        }
        ImGui::TreePop();
    }

    if (ImGui::TreeNode("GPUs"))
    {
        // The bound of 4 limits the index into caps.gpu whatever numGPUs reports.
        for (int i = 0; i < std::min<int>(caps.numGPUs, 4); ++i)
            DeviceLine(caps.gpu[i].deviceId, caps.gpu[i].vendorId);
        ImGui::TreePop();
    }

    if (ImGui::TreeNode("Capabilities"))
    {
        for (const CapabilityLabel& capability : kCapabilities)
            ImGui::Text("\t[%c] %s", (caps.supported & capability.bits) ? '+' : ' ', capability.name);
        ImGui::TreePop();
    }

    if (ImGui::TreeNode("Limits"))
    {
        const gfx::Caps::Limits& l = caps.limits;
        const std::pair<const char*, uint32_t> limits[] = {
            {"maxDrawCalls", l.maxDrawCalls},
            {"maxBlits", l.maxBlits},
            {"maxTextureSize", l.maxTextureSize},
            {"maxTextureLayers", l.maxTextureLayers},
            {"maxViews", l.maxViews},
            {"maxFrameBuffers", l.maxFrameBuffers},
            {"maxFBAttachments", l.maxFBAttachments},
            {"maxPrograms", l.maxPrograms},
            {"maxShaders", l.maxShaders},
            {"maxTextures", l.maxTextures},
            {"maxTextureSamplers", l.maxTextureSamplers},
            {"maxComputeBindings", l.maxComputeBindings},
            {"maxVertexLayouts", l.maxVertexLayouts},
            {"maxVertexStreams", l.maxVertexStreams},
            {"maxIndexBuffers", l.maxIndexBuffers},
            {"maxVertexBuffers", l.maxVertexBuffers},
            {"maxDynamicIndexBuffers", l.maxDynamicIndexBuffers},
            {"maxDynamicVertexBuffers", l.maxDynamicVertexBuffers},
            {"maxUniforms", l.maxUniforms},
            {"maxOcclusionQueries", l.maxOcclusionQueries},
            {"maxEncoders", l.maxEncoders},
            {"minResourceCbSize", l.minResourceCbSize},
            {"maxTransientVbSize", l.maxTransientVbSize},
            {"maxTransientIbSize", l.maxTransientIbSize},
        };
        // The names are padded to 23 characters, the length of maxDynamicVertexBuffers, so the
        // colons line up in a monospaced font. A longer name needs a wider field.
        for (const auto& [name, value] : limits)
            ImGui::Text("%-23s: %d", name, int(value));
        ImGui::TreePop();
    }

    if (ImGui::TreeNode("Stats"))
    {
        // Milliseconds per timer tick, with the frequency raised to at least 1 so that an
        // unreported one cannot divide by zero. At 10,000,000 ticks per second a tick is 0.0001
        // ms, and 160,000 ticks make 16 ms. CPU and GPU clocks have separate frequencies, so the
        // factors must not be swapped.
        const double toCpuMs = 1000.0 / double(std::max<int64_t>(stats.cpuTimerFreq, 1));
        const double toGpuMs = 1000.0 / double(std::max<int64_t>(stats.gpuTimerFreq, 1));
        // One sample is taken per draw with this section open, so the history pauses while it is
        // closed.
        s_frameTime.PushSample(float(double(stats.cpuTimeFrame) * toCpuMs));

        char caption[256];
        // The frame rate comes from the mean time, not from a mean of rates: 16 ms gives 62.5 FPS.
        // A mean of zero shows 0 instead of dividing by it.
        std::snprintf(caption, sizeof(caption), "%s%.3fms, %s%.3fms\nAvg: %.3fms, %.1f FPS",
                      Icon(0xF063, "\xef\x81\xa3", "min "), s_frameTime.m_min, Icon(0xF062, "\xef\x81\xa2", "max "),
                      s_frameTime.m_max, s_frameTime.m_avg, s_frameTime.m_avg > 0.0f ? 1000.0f / s_frameTime.m_avg : 0.0f);
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ImVec4(0.0f, 0.5f, 0.15f, 1.0f));
        // Passing m_offset makes the plot run from the oldest sample to the newest. The vertical
        // scale is fixed at 0 to 60 ms, so bar heights stay comparable between frames.
        ImGui::PlotHistogram("Frame", s_frameTime.m_values, SampleData::kNumSamples, s_frameTime.m_offset, caption, 0.0f,
                             60.0f, ImVec2(0.0f, 45.0f));
        ImGui::PopStyleColor();

        ImGui::Text("Submit CPU %0.3f, GPU %0.3f (L: %d)", double(stats.cpuTimeEnd - stats.cpuTimeBegin) * toCpuMs,
                    double(stats.gpuTimeEnd - stats.gpuTimeBegin) * toGpuMs, int(stats.maxGpuLatency));
        // This value marks memory use as unreported, and the line is then left out.
        if (stats.gpuMemoryUsed != -INT64_MAX)
        {
            // Two buffers are needed because both texts are read by the one Text call.
            char used[32], max[32];
            SizeText(used, stats.gpuMemoryUsed);
            SizeText(max, stats.gpuMemoryMax);
            ImGui::Text("GPU mem: %s / %s", used, max);
        }

        char header[64];
        std::snprintf(header, sizeof(header), "%sResources", Icon(0xF12E, "\xef\x84\xae ", ""));
        if (ImGui::CollapsingHeader(header))
        {
            const gfx::Caps::Limits& l = caps.limits;
            // The resource labels are padded with leading spaces to three characters, which aligns
            // the bars only in a monospaced font. The row height is measured after this push
            // because it depends on the current font.
            PushMonoFont();
            ImGui::TextUnformatted("Res: Num  / Max");
            const float height = ImGui::GetTextLineHeightWithSpacing();
            constexpr float maxWidth = 90.0f;
            resourceBar("DIB", "Dynamic index buffers", stats.numDynamicIndexBuffers, l.maxDynamicIndexBuffers, maxWidth, height);
            resourceBar("DVB", "Dynamic vertex buffers", stats.numDynamicVertexBuffers, l.maxDynamicVertexBuffers, maxWidth, height);
            resourceBar(" FB", "Frame buffers", stats.numFrameBuffers, l.maxFrameBuffers, maxWidth, height);
            resourceBar(" IB", "Index buffers", stats.numIndexBuffers, l.maxIndexBuffers, maxWidth, height);
            resourceBar(" OQ", "Occlusion queries", stats.numOcclusionQueries, l.maxOcclusionQueries, maxWidth, height);
            resourceBar("  P", "Programs", stats.numPrograms, l.maxPrograms, maxWidth, height);
            resourceBar("  S", "Shaders", stats.numShaders, l.maxShaders, maxWidth, height);
            resourceBar("  T", "Textures", stats.numTextures, l.maxTextures, maxWidth, height);
            resourceBar("  U", "Uniforms", stats.numUniforms, l.maxUniforms, maxWidth, height);
            resourceBar(" VB", "Vertex buffers", stats.numVertexBuffers, l.maxVertexBuffers, maxWidth, height);
            resourceBar(" VL", "Vertex layouts", stats.numVertexLayouts, l.maxVertexLayouts, maxWidth, height);
            ImGui::PopFont();
        }

        // The buffer can be reused because ImGui has finished with the previous header's text by
        // now.
        std::snprintf(header, sizeof(header), "%sProfiler", Icon(0xF017, "\xef\x80\x97 ", ""));
        if (ImGui::CollapsingHeader(header))
        {
            if (stats.numViews == 0 || !stats.viewStats)
                ImGui::TextUnformatted("Profiler is not enabled.");
            else if (ImGui::BeginChild("##view_profiler", ImVec2(0.0f, 0.0f)))
            {
                PushMonoFont();
                const ImVec4 cpuColor(0.5f, 1.0f, 0.5f, 1.0f), gpuColor(0.5f, 0.5f, 1.0f, 1.0f);
                const float itemHeight = ImGui::GetTextLineHeightWithSpacing();
                const float rowHeight = ImGui::GetFrameHeightWithSpacing();
                constexpr float maxWidth = 90.0f;
                // A null encoder array counts as no encoders, so the loop below does not index it.
                const int encoders = stats.encoderStats ? stats.numEncoders : 0;
                if (ImGui::BeginListBox("Encoders", ImVec2(ImGui::GetWindowWidth(), float(encoders) * rowHeight)))
                {
                    ImGuiListClipper clipper;
                    // The clipper submits only the visible rows and works out the rest from
                    // itemHeight, so the rows must share one height.
                    clipper.Begin(encoders, itemHeight);
                    while (clipper.Step())
                        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                        {
                            const gfx::EncoderStats& encoder = stats.encoderStats[i];
                            ImGui::PushID(i);
                            ImGui::Text("%3d", i);
                            ImGui::SameLine(64.0f);
                            const double ms = double(encoder.cpuTimeEnd - encoder.cpuTimeBegin) * toCpuMs;
                            // The width is clamped to 90 px, the same as maxWidth, so the coloured
                            // part does not outgrow its strip: 10 ms gives 30 px, and 30 ms or
                            // more fills it. The tooltip still shows the real time.
                            if (bar("CPU", TimingWidth(ms), maxWidth, itemHeight, cpuColor))
                                ImGui::SetTooltip("Encoder %d, CPU: %f [ms]", i, ms);
                            ImGui::PopID();
                        }
                    ImGui::EndListBox();
                }
                ImGui::Separator();
                if (ImGui::BeginListBox("Views", ImVec2(ImGui::GetWindowWidth(), float(stats.numViews) * rowHeight)))
                {
                    ImGuiListClipper clipper;
                    clipper.Begin(stats.numViews, itemHeight);
                    while (clipper.Step())
                        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                        {
                            const gfx::ViewStats& view = stats.viewStats[i];
                            // The view number and the name together form the id scope, as the CPU
                            // and GPU bars have the same names in each row. Both scopes are popped
                            // at the end of the row.
                            ImGui::PushID(int(view.view));
                            ImGui::PushID(view.name);
                            ImGui::Text("%3d %3d %s", i, int(view.view), view.name);
                            // A fixed position starts the bars at the same x in each row, whatever
                            // the length of the text before them.
                            ImGui::SameLine(64.0f);
                            const double cpuMs = double(view.cpuTimeEnd - view.cpuTimeBegin) * toCpuMs;
                            const double gpuMs = double(view.gpuTimeEnd - view.gpuTimeBegin) * toGpuMs;
                            if (bar("CPU", TimingWidth(cpuMs), maxWidth, itemHeight, cpuColor))
                                ImGui::SetTooltip("View %d \"%s\", CPU: %f [ms]", i, view.name, cpuMs);
                            ImGui::SameLine();
                            if (bar("GPU", TimingWidth(gpuMs), maxWidth, itemHeight, gpuColor))
                                ImGui::SetTooltip("View: %d \"%s\", GPU: %f [ms]", i, view.name, gpuMs);
                            ImGui::PopID();
                            ImGui::PopID();
                        }
                    ImGui::EndListBox();
                }
                ImGui::PopFont();
            }
            // ImGui requires EndChild whether or not BeginChild returned true, so this repeats the
            // test that led to BeginChild instead of using its result.
            if (stats.numViews != 0 && stats.viewStats)
                ImGui::EndChild();
        }
        ImGui::TreePop();
    }
    ImGui::End();
}
