#pragma once
// Shared helpers of the image-layer tests: owned containers, generated pictures, a log
// capture of the layer's lines and small file helpers.

#include <image/image.h>

#include "TestLogCapture.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace imagetest
{
struct ImageDeleter
{
    void operator()(image::ImageContainer* image) const { image::imageFree(image); }
};
using ImagePtr = std::unique_ptr<image::ImageContainer, ImageDeleter>;

/// A smooth RGBA8 picture with some detail: gradients in red and green, a ring in blue and
/// alpha falling off to the right.
inline std::vector<uint8_t> MakePicture(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
            const float fx = float(x) / float(width);
            const float fy = float(y) / float(height);
            const float ring = 0.5f + 0.5f * std::sin(std::hypot(fx - 0.5f, fy - 0.5f) * 12.0f);
            p[0] = uint8_t(fx * 255.0f);
            p[1] = uint8_t(fy * 255.0f);
            p[2] = uint8_t(ring * 255.0f);
            p[3] = uint8_t(255.0f - fx * 128.0f);
        }
    return pixels;
}

/// The PNG bytes of an RGBA8 picture.
inline std::vector<uint8_t> PngBytes(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> png;
    image::imageWritePng(png, width, height, width * 4, rgba.data(), image::TextureFormat::RGBA8, false, nullptr);
    return png;
}

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// Largest absolute difference over the channels named by mask (bit 0 red ... bit 3 alpha).
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, unsigned mask = 0xF)
{
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (mask & (1u << (i % 4)))
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

/// Collects the layer's log lines while alive.
class LogCapture final : public qxtest::BasicLogCapture<image::LogLevel>
{
public:
    LogCapture() { image::setLogHandler(&LogCapture::Receive, this); }
    ~LogCapture() { image::setLogHandler(nullptr); }

private:
    static void Receive(image::LogLevel level, const char* text, void* user) { static_cast<LogCapture*>(user)->Add(level, text); }
};
} // namespace imagetest
