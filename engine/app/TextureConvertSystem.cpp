// The "convert_texture" command.

#include "app/TextureConvertSystem.h"

#include "assets/AssetDatabase.h"
#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "reflection/Reflection.h"
#include "render/Texture.h"
#include "render/TextureCConvert.h"
#include "serialization/TextSerializer.h"

#include <image/image.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>

static SystemRegistrator<TextureConvertSystem> textureConvertSystemRegistrator("TextureConvertSystem");

REFLECT_BEGIN(TextureConvertSystem)
REFLECT_END()

namespace
{
// Images are released through imageFree, not delete. unique_ptr does not call its deleter for
// null, so a failed conversion needs no special case.
struct ImageDeleter
{
    void operator()(image::ImageContainer* img) const { image::imageFree(img); }
};
using ImagePtr = std::unique_ptr<image::ImageContainer, ImageDeleter>;

// Expands to the two arguments "%.*s" takes, an int length and a pointer, because a string_view
// need not end in a zero. The argument is evaluated twice, so it must have no side effects.
#define QX_VIEW(v) static_cast<int>((v).size()), (v).data()

/// Reads a whole file; false with the command's message when it cannot.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& outBytes)
{
    // fopen needs a terminated string, which a view does not promise.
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
    // Reads until fread returns 0: a file of 150000 bytes arrives as 65536, 65536 and 18928. Both
    // the end of the file and an error give 0, so ferror has to tell them apart afterwards, before
    // fclose ends the stream.
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        outBytes.insert(outBytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        LOG_ERROR("command error while reading input file '%.*s'", QX_VIEW(path));
        return false;
    }
    // An empty file opens and reads without error, so it is refused here and the converter does
    // not get a source of zero bytes.
    if (outBytes.empty())
    {
        LOG_ERROR("empty input file '%.*s'", QX_VIEW(path));
        return false;
    }
    return true;
}

} // namespace

// Expects the input path, the output path, then pairs of setting name and value. Defaults are
// filled in first and the pairs applied over them, so an explicit setting overrides what the path
// implied.
bool TextureConvertSystem::Handler::Handle(std::string_view, const std::vector<std::string_view>& args)
{
    if (args.size() < 2)
    {
        LOG_ERROR("not enough args");
        return false;
    }
    TextureMeta meta;
    meta.hasMips = false;
    // The whole path is searched, without regard to case, so "Normals/brick.png" counts as a
    // normal map because of its folder alone.
    std::string lowered(args[0]);
    qx::string_utils::ToLowerInplace(lowered);
    if (lowered.find("normal") != std::string::npos)
    {
        meta.isNormalMap = true;
        meta.isSrgbIn = false;
        meta.isSrgbOut = false;
    }
    // A setting that is not taken would convert something other than what was asked for, so
    // an unknown name, a missing value or a value that does not read stops the command.
    const ReflectedTypeBase* type = TextureMeta::TypeOf();
    // Steps over name and value together. With five arguments, i = 2 reads the pair 2 and 3, then
    // i = 4 finds a name without a value and stops the command.
    for (size_t i = 2; i < args.size(); i += 2)
    {
        const ReflectedField* found = nullptr;
        // Names must match a reflected field of TextureMeta exactly, including case.
        for (const ReflectedField& field : type->fields)
            if (field.name == args[i])
            {
                found = &field;
                break;
            }
        if (!found)
        {
            std::string names;
            for (const ReflectedField& field : type->fields)
                names += (names.empty() ? "" : ", ") + std::string(field.name);
            LOG_ERROR("unknown texture setting '%.*s'; the settings are %s", QX_VIEW(args[i]), names.c_str());
            return false;
        }
        if (i + 1 >= args.size())
        {
            LOG_ERROR("texture setting '%.*s' has no value", QX_VIEW(args[i]));
            return false;
        }
        // The value is written straight into meta through the field's address. Earlier pairs may
        // already be applied when one fails, which does no harm since meta is local and Convert is
        // not reached.
        if (!TextSerializer::DeserializeFromString(found->type, found->GetPtr(&meta), args[i + 1]))
        {
            LOG_ERROR("texture setting '%.*s' cannot be '%.*s'", QX_VIEW(args[i]), QX_VIEW(args[i + 1]));
            return false;
        }
    }
    return Convert(args[0], args[1], meta);
}

// Works in memory until the encoded bytes are complete, so a failure in reading, converting or
// encoding leaves the output file untouched.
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
        // Only a cubemap has other source layouts to try: first the options as given, then
        // equirect, then strip. Any other texture fails on the first error.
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
            // The two layouts are tried one at a time, so equirect is switched off before strip is
            // switched on.
            options.equirect = false;
            options.strip = true;
            converted.reset(textureCConvert(allocator, source.data(), uint32_t(source.size()), options, &stripError));
            if (!converted)
            {
                // Each attempt has its own error object, so the messages of both fallback layouts
                // can be reported together.
                LOG_ERROR("texturec error: %s", equirectError.getMessage().c_str());
                LOG_ERROR("texturec error: %s", stripError.getMessage().c_str());
                return false;
            }
        }
    }

    std::vector<uint8_t> bytes;
    bool encoded = false;
    const std::string_view extension = AssetDatabase::GetFileExtension(outFile);
    if (extension == "dds")
        encoded = image::imageWriteDds(bytes, *converted, nullptr);
    else
    {
        // This does not stop the command: "out.tga" is written under that name with PNG contents.
        if (extension != "png")
            LOG_ERROR("expected either png or dds file format for out file '%.*s'. Writing as png", QX_VIEW(outFile));
        // The alpha loops and the row pitch below assume four bytes per texel, so any other format
        // is converted first.
        if (converted->format != image::TextureFormat::RGBA8)
        {
            ImagePtr rgba8(image::imageConvert(allocator, image::TextureFormat::RGBA8, *converted, false));
            if (!rgba8)
            {
                LOG_ERROR("failed to convert to rgba8 for png");
                return false;
            }
            // The assignment frees the previous image, so pointers into it must be taken after
            // this point.
            converted = std::move(rgba8);
        }
        uint8_t* texels = static_cast<uint8_t*>(converted->data);
        // Widened to size_t before multiplying, so the product is not formed in a narrower type.
        // It covers one width by height surface, the same one handed to the PNG writer.
        const size_t count = size_t(converted->width) * converted->height;
        // Alpha of 254 counts as opaque: values 255, 254, 255 all become 255, while a single 253
        // ends the scan and leaves every alpha as it was. This applies to PNG output only.
        bool nearlyOpaque = true;
        for (size_t i = 0; i < count && nearlyOpaque; ++i)
            nearlyOpaque = texels[i * 4 + 3] >= 254;
        if (nearlyOpaque)
            for (size_t i = 0; i < count; ++i)
                texels[i * 4 + 3] = 255;
        encoded = image::imageWritePng(bytes, converted->width, converted->height, converted->width * 4, texels, image::TextureFormat::RGBA8,
                                       false, nullptr);
    }
    if (!encoded)
    {
        LOG_ERROR("command failed to write out file '%.*s'", QX_VIEW(outFile));
        return false;
    }
    // The output goes to a temporary file beside it, renamed over it once complete: a failed
    // write leaves no partial file, and an input that is also the output survives a failure.
    const qx::file_utils::FileWriteResult written =
        qx::file_utils::WriteFileReplacing(outFile, std::span<const uint8_t>(bytes), qx::file_utils::TemporaryFileName::Unique);
    if (written.failedAt == qx::file_utils::FileWriteStep::Open)
    {
        LOG_ERROR("command failed to open output file '%.*s'", QX_VIEW(outFile));
        return false;
    }
    // Failing to open was reported above, so this covers the steps after it.
    if (!written)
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
        // Returns true because SystemsManager::Init stops the whole start at the first false, and
        // a missing command is not worth that.
        return true;
    }
    cmd->AddHandler("convert_texture", std::make_shared<Handler>());
    return true;
}
