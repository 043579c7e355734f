#pragma once
// Shared helpers of the device-layer tests: a scoped device, a log capture and programs
// built from GLSL text in code.

#include <gfx/gfx.h>

#include "TestLogCapture.h"

#include <string>
#include <utility>
#include <vector>

namespace gfxtest
{
/// Collects the layer's log lines while alive.
class LogCapture final : public qxtest::BasicLogCapture<gfx::LogLevel>
{
public:
    LogCapture() { gfx::setLogHandler(&LogCapture::Receive, this); }
    ~LogCapture() { gfx::setLogHandler(nullptr); }

private:
    static void Receive(gfx::LogLevel level, const char* text, void* user) { static_cast<LogCapture*>(user)->Add(level, text); }
};

/// A device for one test; shut down on every exit path.
struct ScopedDevice
{
    bool ok = false;
    explicit ScopedDevice(gfx::Init init) { ok = gfx::init(init); }
    ~ScopedDevice() { gfx::shutdown(); }
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;
};

inline gfx::Init RecordingInit()
{
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.recording = true;
    init.resolution.width = 64;
    init.resolution.height = 64;
    return init;
}

inline gfx::ShaderHandle MakeShader(gfx::ShaderStage stage, const std::string& glsl, const std::vector<gfx::ShaderUniformDesc>& uniforms = {})
{
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, glsl);
    return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
}

inline gfx::ProgramHandle MakeProgram(const std::string& vs, const std::vector<gfx::ShaderUniformDesc>& vsUniforms, const std::string& fs,
                                      const std::vector<gfx::ShaderUniformDesc>& fsUniforms)
{
    const gfx::ShaderHandle vsh = MakeShader(gfx::ShaderStage::Vertex, vs, vsUniforms);
    const gfx::ShaderHandle fsh = MakeShader(gfx::ShaderStage::Fragment, fs, fsUniforms);
    return gfx::createProgram(vsh, fsh, true);
}

/// Position-and-colour vertex of the test quads.
struct PosColorVertex
{
    float x, y, z;
    uint32_t abgr;
};

inline gfx::VertexLayout PosColorLayout()
{
    gfx::VertexLayout layout;
    layout.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true)
        .end();
    return layout;
}

} // namespace gfxtest
