// The "convert_texture" command.

#include "app/TextureConvertSystem.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "reflection/Reflection.h"
#include "render/Texture.h"
#include "render/TextureCConvert.h"
#include "serialization/TextSerializer.h"

#include <image/image.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

static SystemRegistrator<TextureConvertSystem> textureConvertSystemRegistrator("TextureConvertSystem");

REFLECT_BEGIN(TextureConvertSystem)
REFLECT_END()

namespace
{
struct ImageDeleter
{
    void operator()(image::ImageContainer* img) const { image::imageFree(img); }
};
using ImagePtr = std::unique_ptr<image::ImageContainer, ImageDeleter>;

#define QX_VIEW(v) static_cast<int>((v).size()), (v).data()

/// Reads a whole file; false with the command's message when it cannot.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& outBytes)
{
    const std::string name(path);
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
    {
        LOG_ERROR("command input file '%.*s' not found", QX_VIEW(path));
        return false;
    }
    outBytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        outBytes.insert(outBytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        LOG_ERROR("command error while reading input file '%.*s'", QX_VIEW(path));
        return false;
    }
    if (outBytes.empty())
    {
        LOG_ERROR("empty input file '%.*s'", QX_VIEW(path));
        return false;
    }
    return true;
}

/// The output is written to a file beside it and renamed over it once complete, so a failed
/// write leaves no partial file and the source survives when it is also the output.
class PendingOutput
{
public:
    explicit PendingOutput(std::string_view path) : m_path(path), m_temporary(m_path + ".tmp" + std::to_string(getpid()))
    {
        m_file = std::fopen(m_temporary.c_str(), "wb");
    }
    ~PendingOutput()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_done)
            std::remove(m_temporary.c_str());
    }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    /// Writes the bytes and moves the file into place.
    bool Commit(const std::vector<uint8_t>& bytes)
    {
        const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!written || !closed || std::rename(m_temporary.c_str(), m_path.c_str()) != 0)
            return false;
        m_done = true;
        return true;
    }

private:
    std::string m_path;
    std::string m_temporary;
    FILE* m_file = nullptr;
    bool m_done = false;
};
} // namespace

void TextureConvertSystem::Handler::Handle(std::string_view, const std::vector<std::string_view>& args)
{
    if (args.size() < 2)
    {
        LOG_ERROR("not enough args");
        return;
    }
    TextureMeta meta;
    meta.hasMips = false;
    std::string lowered(args[0]);
    qx::string_utils::ToLowerInplace(lowered);
    if (lowered.find("normal") != std::string::npos)
    {
        meta.isNormalMap = true;
        meta.isSrgbIn = false;
        meta.isSrgbOut = false;
    }
    const ReflectedTypeBase* type = TextureMeta::TypeOf();
    for (size_t i = 2; i < args.size();)
    {
        const ReflectedField* found = nullptr;
        for (const ReflectedField& field : type->fields)
            if (field.name == args[i])
            {
                found = &field;
                break;
            }
        if (!found)
        {
            ++i;
            continue;
        }
        if (i + 1 >= args.size())
            break;
        TextSerializer::DeserializeFromString(found->type, found->GetPtr(&meta), args[i + 1]);
        i += 2;
    }
    Convert(args[0], args[1], meta);
}

bool TextureConvertSystem::Handler::Convert(std::string_view inFile, std::string_view outFile, const TextureMeta& meta)
{
    std::vector<uint8_t> source;
    if (!ReadWholeFile(inFile, source))
        return false;
    LOG("converting texture '%.*s' to '%.*s'", QX_VIEW(inFile), QX_VIEW(outFile));

    texturec::Options options = TextureConvertOptions(meta, TextureOptionsConfig{});
    image::Allocator* allocator = image::getDefaultAllocator();
    image::Error error;
    ImagePtr converted(textureCConvert(allocator, source.data(), uint32_t(source.size()), options, &error));
    if (!converted)
    {
        if (!meta.isCubemap)
        {
            LOG_ERROR("texturec error: %s", error.getMessage().c_str());
            return false;
        }
        image::Error equirectError;
        options.equirect = true;
        converted.reset(textureCConvert(allocator, source.data(), uint32_t(source.size()), options, &equirectError));
        if (!converted)
        {
            image::Error stripError;
            options.equirect = false;
            options.strip = true;
            converted.reset(textureCConvert(allocator, source.data(), uint32_t(source.size()), options, &stripError));
            if (!converted)
            {
                LOG_ERROR("texturec error: %s", equirectError.getMessage().c_str());
                LOG_ERROR("texturec error: %s", stripError.getMessage().c_str());
                return false;
            }
        }
    }

    PendingOutput output(outFile);
    if (!output.IsOpen())
    {
        LOG_ERROR("command failed to open output file '%.*s'", QX_VIEW(outFile));
        return false;
    }
    std::vector<uint8_t> bytes;
    bool encoded = false;
    const std::string_view extension = AssetDatabase::GetFileExtension(outFile);
    if (extension == "dds")
        encoded = image::imageWriteDds(bytes, *converted, nullptr);
    else
    {
        if (extension != "png")
            LOG_ERROR("expected either png or dds file format for out file '%.*s'. Writing as png", QX_VIEW(outFile));
        if (converted->format != image::TextureFormat::RGBA8)
        {
            ImagePtr rgba8(image::imageConvert(allocator, image::TextureFormat::RGBA8, *converted, false));
            if (!rgba8)
            {
                LOG_ERROR("failed to convert to rgba8 for png");
                return false;
            }
            converted = std::move(rgba8);
        }
        uint8_t* texels = static_cast<uint8_t*>(converted->data);
        const size_t count = size_t(converted->width) * converted->height;
        bool nearlyOpaque = true;
        for (size_t i = 0; i < count && nearlyOpaque; ++i)
            nearlyOpaque = texels[i * 4 + 3] >= 254;
        if (nearlyOpaque)
            for (size_t i = 0; i < count; ++i)
                texels[i * 4 + 3] = 255;
        encoded = image::imageWritePng(bytes, converted->width, converted->height, converted->width * 4, texels, image::TextureFormat::RGBA8,
                                       false, nullptr);
    }
    if (!encoded || !output.Commit(bytes))
    {
        LOG_ERROR("command failed to write out file '%.*s'", QX_VIEW(outFile));
        return false;
    }
    LOG("texture converted");
    return true;
}

bool TextureConvertSystem::Init()
{
    Cmd* cmd = Cmd::Get();
    if (!cmd)
    {
        LOG_ERROR("No command system: 'convert_texture' is not available");
        return true;
    }
    cmd->AddHandler("convert_texture", std::make_shared<Handler>());
    return true;
}
