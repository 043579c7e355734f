#pragma once
// Fixtures of the texture importer tests: PNG pictures written from a fill function, a
// Recording (or OpenGL) device for one test, and a workspace with "game" mounted as the
// assets and "library" as the library, whose database imports images with the texture
// importer. The database can be started again on the same folders (a later engine run) and
// the configuration changed in between (conversion on or off).

#include "assets/AssetDatabase.h"
#include "assets/AssetTestSupport.h"
#include "render/Texture.h"
#include "render/TextureCConvert.h"
#include "render/TextureImporter.h"
#include "serialization/SerializationInfoStorage.h"

#include <catch2/catch.hpp>
#include <gfx/gfx.h>
#include <image/image.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace texture_test
{
namespace fs = std::filesystem;

/// Writes (x, y) into rgba (four bytes).
using FillFn = std::function<void(uint32_t x, uint32_t y, uint8_t* rgba)>;

/// The RGBA8 texels of a width x height picture.
inline std::vector<uint8_t> Pixels(uint32_t width, uint32_t height, const FillFn& fill)
{
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            fill(x, y, texels.data() + (size_t(y) * width + x) * 4);
    return texels;
}

/// The PNG bytes of the picture.
inline std::vector<uint8_t> Png(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels)
{
    std::vector<uint8_t> bytes;
    image::Error error;
    REQUIRE(image::imageWritePng(bytes, width, height, width * 4, texels.data(), image::TextureFormat::RGBA8, false, &error));
    return bytes;
}

/// An opaque picture whose texels differ from their neighbours.
inline std::vector<uint8_t> Gradient(uint32_t width, uint32_t height)
{
    return Pixels(width, height, [&](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = uint8_t(x * 255 / std::max<uint32_t>(1, width - 1));
        t[1] = uint8_t(y * 255 / std::max<uint32_t>(1, height - 1));
        t[2] = uint8_t((x + y) * 7);
        t[3] = 255;
    });
}

/// A render device for one test, shut down on every exit path.
struct Device
{
    explicit Device(gfx::RendererType::Enum type = gfx::RendererType::Noop, bool recording = true)
    {
        gfx::Init init;
        init.type = type;
        init.recording = recording && type == gfx::RendererType::Noop;
        init.resolution.width = 64;
        init.resolution.height = 64;
        ok = gfx::init(init);
    }
    ~Device() { gfx::shutdown(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    bool ok = false;
};

/// Counts the device layer's error lines while it lives (double destructions among them).
class DeviceErrors
{
public:
    DeviceErrors() { gfx::setLogHandler(&DeviceErrors::Receive, this); }
    ~DeviceErrors() { gfx::setLogHandler(nullptr); }
    DeviceErrors(const DeviceErrors&) = delete;
    DeviceErrors& operator=(const DeviceErrors&) = delete;
    int Count() const { return static_cast<int>(lines.size()); }
    std::vector<std::string> lines;

private:
    static void Receive(gfx::LogLevel level, const char* text, void* user)
    {
        if (level >= gfx::LogLevel::Error)
            static_cast<DeviceErrors*>(user)->lines.emplace_back(text ? text : "");
    }
};

/// Live textures of the device after the deferred destructions of one frame.
inline uint16_t LiveTextures()
{
    gfx::frame();
    return gfx::getStats()->numTextures;
}

/// The registry of the texture workspaces: Texture with its importer.
inline SerializationInfoStorage& TextureTypes()
{
    static SerializationInfoStorage types;
    if (types.GetAllTypes().empty())
        types.Register(Texture::TypeOf(), std::make_shared<TextureImporter>());
    return types;
}

/// The configuration text of a workspace: the mounts, and conversion when allowed.
inline std::string ConfigText(bool conversion)
{
    return std::string("mountAssets: [game]\nmountLibraries: [library]\n") + (conversion ? "assetConvertionEnabled: true\n" : "");
}

class Workspace
{
public:
    explicit Workspace(std::string_view name, bool conversion = true, AssetDatabaseConfig config = {})
        : workspace(name, ConfigText(conversion))
    {
        fs::create_directories("game");
        Start(config);
    }
    ~Workspace() { Stop(); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    /// A new database on the same folders (what a later run of the engine sees).
    void Restart(AssetDatabaseConfig config = {})
    {
        Stop();
        Start(config);
    }
    /// Turns conversion on or off (read by every import from now on).
    void SetConversion(bool conversion) { workspace.SetConfig(ConfigText(conversion)); }

    /// Writes bytes as the asset file path with the modification time seconds (since the
    /// epoch), and makes the database read that time anew.
    void Write(const std::string& path, const std::vector<uint8_t>& bytes, int64_t seconds = 1700000000)
    {
        assets_test::WriteFile("game/" + path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        SetTime(path, seconds);
    }
    void WriteText(const std::string& path, std::string_view text, int64_t seconds = 1700000000)
    {
        Write(path, std::vector<uint8_t>(text.begin(), text.end()), seconds);
    }
    /// Sets the modification time of an asset file and forgets the cached one.
    void SetTime(const std::string& path, int64_t seconds)
    {
        const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
        fs::last_write_time("game/" + path, time);
        database->fileModificationDates.erase(path);
    }

    std::shared_ptr<Texture> Load(const std::string& address) { return database->Load<Texture>(address); }

    /// Runs the importer on the asset file path, as a reload does.
    bool Import(const std::string& path)
    {
        AssetDatabase_BinaryImporterHandle handle(database.get(), path);
        return database->GetAssetImporter("png")->ImportAll(handle);
    }

    /// The freshness record stored for the texture subpath of path; false when none is readable.
    bool Record(const std::string& path, TextureLibraryMeta& out, std::string_view subpath = "") const
    {
        AssetDatabase_BinaryImporterHandle handle(database.get(), path);
        return handle.ReadMeta(true, &out, TextureLibraryMeta::TypeOf(), std::string(subpath) + "meta");
    }
    /// The bytes of a library file of path (empty when missing).
    static std::vector<uint8_t> LibraryFile(const std::string& path, const std::string& id)
    {
        return assets_test::ReadFileBytes("library/" + path + "/" + id);
    }

    assets_test::ScratchWorkspace workspace;
    std::unique_ptr<AssetDatabase> database;
    assets_test::LogCapture log;

private:
    void Start(const AssetDatabaseConfig& config)
    {
        database = std::make_unique<AssetDatabase>(config);
        database->SetTypeRegistry(&TextureTypes());
        REQUIRE(database->Init());
    }
    void Stop()
    {
        if (!database)
            return;
        database->Term();
        database.reset();
    }
};

/// Counts the converter's runs from its construction on.
struct ConversionCounter
{
    uint64_t start = texturec::GetConversionCount();
    uint64_t Count() const { return texturec::GetConversionCount() - start; }
};
} // namespace texture_test
