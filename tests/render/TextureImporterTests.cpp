// The texture importer on the Recording device: what a plain PNG becomes, library blobs and
// their freshness records (converted once, again after a meta edit, another version or a
// forced run), conversion switched off, damaged blobs, the platform rules, options and format
// fallbacks, the alpha scan, sublocations, bad wrap modes, hot reloads that keep the object
// and release the old texture once, skipped mips, CPU sampling and sprites.

#include "TextureTestSupport.h"

#include "core/BinaryBuffer.h"
#include "core/Compression.h"
#include "render/Render.h"
#include "serialization/DbgVars.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace texture_test;
using ITF = image::TextureFormat;

namespace
{
// The checks below compare the sampler half of the flags exactly and test GFX_TEXTURE_SRGB on its
// own. That works because the sRGB flag lies outside these low 32 bits.
constexpr uint64_t kSamplerMask = 0xFFFFFFFFull;
constexpr uint64_t kAnisotropic = gfx::GFX_SAMPLER_MIN_ANISOTROPIC | gfx::GFX_SAMPLER_MAG_ANISOTROPIC;

/// The device's record of the texture's GPU texture (fails the test when there is none).
const gfx::RecordedTexture& Recorded(const Texture& texture)
{
    // REQUIRE ends the test case when the handle has no record, so the reference returned below
    // never comes from a null pointer. A texture gets a new handle on reload, so call this again
    // after an import rather than keeping the old reference.
    const gfx::RecordedTexture* recorded = gfx::getRecordedTexture(texture.handle);
    REQUIRE(recorded != nullptr);
    return *recorded;
}

/// The payload (description and data) of a library blob.
std::vector<uint8_t> Payload(const std::vector<uint8_t>& blob)
{
    // Tests compare what this returns rather than the compressed bytes, so they depend on the
    // description and texel data, not on how the compressor packed them.
    BinaryBuffer in;
    in.buffer = blob;
    BinaryBuffer out;
    REQUIRE(Compression::Decompress(in, out));
    return out.buffer;
}

/// A library blob of payload.
std::vector<uint8_t> Blob(const std::vector<uint8_t>& payload)
{
    // The inverse of Payload. A payload damaged by hand and packed here still decompresses, so the
    // importer has to find the fault in the description or the data instead of stopping at the
    // compression layer.
    BinaryBuffer in;
    in.buffer = payload;
    BinaryBuffer out;
    REQUIRE(Compression::Compress(in, out));
    return out.buffer;
}

/// A meta file text of the given "key: value" lines.
std::string Meta(std::string_view lines)
{
    // The lines are nested under the type's key, so the caller supplies the two leading spaces and
    // the closing newline of each one, as in "  formatEnum: BC3\n".
    return "TextureMeta:\n" + std::string(lines);
}

/// Resets the skipped-mips switch when the test ends.
struct SkippedMips
{
    // The switch is a global, so it must go back even when a REQUIRE leaves the test early; the
    // destructor does that. It sets 0 and not the former value, so two of these must not be
    // nested.
    explicit SkippedMips(int value) { dbg_skippedTextureMips = value; }
    ~SkippedMips() { dbg_skippedTextureMips = 0; }
};
} // namespace

TEST_CASE("The texture unit registers its types in order and the importer for five extensions", "[render]")
{
    const auto& types = GameLibraryStaticStorage::Get().registeredTypes;
    // Gives the index in registration order, or types.size() when the type is missing. The loop
    // below therefore requires an index under the size before it compares neighbours.
    auto position = [&](ReflectedTypeBase* type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    const std::vector<ReflectedTypeBase*> order = {GetReflectedType<TextureWrapMode>(), GetReflectedType<TextureSamplingMode>(),
                                                   GetReflectedType<TextureFormat>(), TextureMeta::TypeOf(),
                                                   TextureLibraryMeta::TypeOf(), Texture::TypeOf(), Sprite::TypeOf()};
    // Only neighbours are compared, which is enough for the whole order: if each type stands
    // before the next, the first stands before the last. Types registered in between do not
    // matter.
    for (size_t i = 0; i < order.size(); ++i)
    {
        CAPTURE(order[i]->GetName());
        REQUIRE(position(order[i]) < static_cast<long>(types.size()));
        if (i > 0)
            CHECK(position(order[i - 1]) < position(order[i]));
    }

    // The storage starts empty and is filled by the registrators alone, so the look-ups that
    // follow show what registration itself provides.
    SerializationInfoStorage storage;
    for (ImporterRegistratorBase* registrator : GameLibraryStaticStorage::Get().importerRegistrators)
        registrator->Register(storage);
    const std::shared_ptr<AssetImporter> importer = storage.GetBinaryImporter(Texture::TypeOf());
    REQUIRE(dynamic_cast<TextureImporter*>(importer.get()) != nullptr);
    CHECK(importer->GetListOfAcceptableFileExtentions() == std::vector<std::string>{"dds", "png", "tga", "exr", "hdr"});
    // Looking up an extension must give the very object that the look-up by type gave, not a
    // second importer of the same class.
    for (const char* extension : {"dds", "png", "tga", "exr", "hdr"})
        CHECK(storage.GetBinaryImporter(extension) == importer);
    CHECK(importer->GetMetaType() == TextureMeta::TypeOf());
    std::vector<AssetImporter::ObjectInfo> infos;
    // The handle has no database behind it, so the list of objects has to come without asking one.
    // A picture yields one object, and its local id is the part after the "$" in an asset id such
    // as "wall.png$texture".
    importer->GetListOfObjectInfos(infos, AssetDatabase_BinaryImporterHandle(nullptr, "a.png"));
    REQUIRE(infos.size() == 1);
    CHECK(infos[0].type == Texture::TypeOf());
    CHECK(infos[0].localId == "texture");

    // Texture binds GetSize only; Sprite has its three fields and four methods.
    REQUIRE(Texture::TypeOf()->methods.size() == 1);
    // The REQUIRE on the count comes first because this indexes the first method directly.
    CHECK(std::string_view(Texture::TypeOf()->methods[0].name) == "GetSize");
    std::vector<std::string> spriteMethods;
    for (const auto& method : Sprite::TypeOf()->methods)
        spriteMethods.emplace_back(method.name);
    // The vectors are compared whole, so a method bound in another order fails as surely as a
    // missing one.
    CHECK(spriteMethods == std::vector<std::string>{"GetSize", "GetWidth", "GetHeight", "ToImguiId"});
    CHECK(Sprite::TypeOf()->fields.size() == 3);
    CHECK(Texture::TypeOf()->fields.empty());

    // One owner per GPU texture: a texture is moved, never copied.
    STATIC_REQUIRE_FALSE(std::is_copy_constructible_v<Texture>);
    STATIC_REQUIRE_FALSE(std::is_copy_assignable_v<Texture>);
    STATIC_REQUIRE(std::is_move_assignable_v<Texture>);
}

TEST_CASE("A PNG without a meta becomes an sRGB RGBA8 texture with mips, converted once into the library", "[render]")
{
    // Declared before the workspace and the textures. Locals are destroyed in reverse order, so
    // the device outlives both.
    Device device;
    REQUIRE(device.ok);
    Workspace w("texture_wall");
    // The explicit write time is what the library record must repeat as changeDate further down.
    w.Write("wall.png", Png(64, 32, Gradient(64, 32)), 1700000123);
    // Counts conversions from its own construction on, so where it is declared decides which
    // imports it sees. Here it stands before the first load.
    ConversionCounter conversions;

    const std::shared_ptr<Texture> texture = w.Load("wall.png");
    REQUIRE(texture != nullptr);
    CHECK(w.database->GetAssetUID(texture) == "wall.png$texture");
    CHECK(conversions.Count() == 1);
    CHECK(texture->format == TextureFormat::RGBA8);
    CHECK(texture->GetSize() == qx::Vector2Int(64, 32));
    // The chain runs until both sides are 1: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1, 1x1, which makes 7
    // levels. The longer side decides the count.
    CHECK(texture->GetMipCount() == 7);
    CHECK_FALSE(texture->isLinear);
    CHECK_FALSE(texture->hasAlpha);
    CHECK_FALSE(texture->IsCubemap());
    CHECK(texture->rawRGBA32F == nullptr);

    const gfx::RecordedTexture& recorded = Recorded(*texture);
    CHECK(recorded.width == 64);
    CHECK(recorded.height == 32);
    CHECK(recorded.numMips == 7);
    CHECK(recorded.format == gfx::TextureFormat::RGBA8);
    CHECK((recorded.flags & kSamplerMask) == kAnisotropic); // Repeat adds no wrap flags
    CHECK((recorded.flags & gfx::GFX_TEXTURE_SRGB) != 0);
    // The debug name is the asset path followed directly by the local id, with no separator.
    CHECK(recorded.name == "wall.pngtexture");

    // The library: the blob (description, then data) and the record {15, source time, meta time}.
    const std::vector<uint8_t> payload = Payload(Workspace::LibraryFile("wall.png", "texture"));
    REQUIRE(payload.size() >= image::kDescriptionSize);
    image::ImageContainer desc;
    REQUIRE(image::readDescription(payload.data(), desc));
    CHECK(desc.format == ITF::RGBA8);
    CHECK(desc.width == 64);
    CHECK(desc.numMips == 7);
    CHECK(desc.srgb);
    // The data must fill the rest of the payload exactly. For 64x32 the seven levels hold 2731
    // texels, so at 4 bytes each the data takes 10924 bytes.
    CHECK(payload.size() == image::kDescriptionSize + desc.size);
    TextureLibraryMeta record;
    REQUIRE(w.Record("wall.png", record));
    // Raising the importer's version means changing this number and the other checks for 15 in
    // these tests. The stale-record section also needs a number that differs from the current one.
    CHECK(record.importerVersion == 15);
    CHECK(record.changeDate == 1700000123u);
    CHECK(record.metaChangeDate == 0u); // no ".meta" file
    CHECK(w.log.Count(LogLevel::Info, "converting texture 'wall.png'") == 1);
    CHECK(w.log.Count(LogLevel::Info, "texture converted 'wall.png'") == 1);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Library blobs are used while fresh and converted again when the record goes stale", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    Workspace w("texture_fresh");
    // No time is given, so the helper's default of 1700000000 applies; the last section reads it
    // back from the record.
    w.Write("wall.png", Png(16, 16, Gradient(16, 16)));
    // Catch runs the test case from the top for each section, so every section starts with one
    // finished conversion and a fresh record.
    REQUIRE(w.Load("wall.png") != nullptr);

    SECTION("a later run reads the library and converts nothing")
    {
        w.Restart();
        ConversionCounter conversions;
        const auto texture = w.Load("wall.png");
        REQUIRE(texture != nullptr);
        CHECK(conversions.Count() == 0);
        CHECK(texture->GetSize() == qx::Vector2Int(16, 16));
        CHECK(gfx::getRecordedTexture(texture->handle) != nullptr);
        // The log survives Restart, so the one line found here is from the load before the
        // sections. A second one would mean the later run had converted as well.
        CHECK(w.log.Count(LogLevel::Info, "converting texture") == 1); // the first run's only
    }
    SECTION("a meta edit reloads the texture through its dependency and converts once")
    {
        const auto texture = w.Load("wall.png");
        // The meta file did not exist at the first import, so the record holds 0 for it. The new
        // time no longer matches, and that makes the blob stale.
        w.WriteText("wall.png.meta", Meta("  formatEnum: BC3\n"), 1700000500);
        ConversionCounter conversions;
        w.database->ReDeserialize("wall.png.meta");
        CHECK(conversions.Count() == 1);
        // The pointer must be the one loaded before: a reload fills the existing object, so
        // whoever holds the texture sees the new format without fetching it again.
        CHECK(w.Load("wall.png") == texture);
        CHECK(texture->format == TextureFormat::BC3);
        TextureLibraryMeta record;
        REQUIRE(w.Record("wall.png", record));
        CHECK(record.metaChangeDate == 1700000500u);

        // The second run shows that the reload also saved the record. Had the old meta time stayed
        // there, this load would convert once more.
        w.Restart();
        ConversionCounter later;
        REQUIRE(w.Load("wall.png") != nullptr);
        CHECK(later.Count() == 0);
    }
    SECTION("a record of another importer version converts once")
    {
        TextureLibraryMeta old;
        REQUIRE(w.Record("wall.png", old));
        // Only the version is altered in a record read back from the library. Both times still
        // match their files, so the version alone has to cause the conversion.
        old.importerVersion = 14;
        AssetDatabase_BinaryImporterHandle handle(w.database.get(), "wall.png");
        REQUIRE(handle.WriteLibraryMeta(&old, TextureLibraryMeta::TypeOf(), "meta"));
        w.Restart();
        ConversionCounter conversions;
        REQUIRE(w.Load("wall.png") != nullptr);
        CHECK(conversions.Count() == 1);
        TextureLibraryMeta record;
        REQUIRE(w.Record("wall.png", record));
        CHECK(record.importerVersion == 15);
    }
    SECTION("forceReconvert writes a zero record; the next unforced run converts again")
    {
        AssetDatabaseConfig forced;
        forced.forceReconvert = true;
        w.Restart(forced);
        ConversionCounter conversions;
        REQUIRE(w.Load("wall.png") != nullptr);
        CHECK(conversions.Count() == 1);
        TextureLibraryMeta record;
        REQUIRE(w.Record("wall.png", record));
        // A forced run still writes the blob but leaves zeros in its record. Version 0 does not
        // match 15, so the next ordinary run treats the blob as stale.
        CHECK(record.importerVersion == 0);
        CHECK(record.changeDate == 0u);
        CHECK(record.metaChangeDate == 0u);

        w.Restart();
        REQUIRE(w.Load("wall.png") != nullptr);
        // The counter has been alive since before the forced load, so 2 means one forced
        // conversion and one ordinary one. The ordinary run then leaves a full record behind.
        CHECK(conversions.Count() == 2);
        REQUIRE(w.Record("wall.png", record));
        CHECK(record.importerVersion == 15);
        CHECK(record.changeDate == 1700000000u);
    }
}

TEST_CASE("Without conversion only the library is read; damaged blobs are converted again when allowed", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    Render render; // textures release their GPU textures only while a renderer exists

    SECTION("no blob and conversion off: the import fails")
    {
        Workspace w("texture_no_convert", false);
        w.Write("wall.png", Png(8, 8, Gradient(8, 8)));
        ConversionCounter conversions;
        CHECK(w.Load("wall.png") == nullptr);
        CHECK(conversions.Count() == 0);
        CHECK(w.log.Count(LogLevel::Error, "Failed to load texture (while importing wall.png)") >= 1);
        // A failed import must not leave a record, since that would describe a blob that was never
        // written.
        CHECK_FALSE(fs::exists("library/wall.png/meta"));
    }

    // Damaged blobs of an 8x8 RGBA8 texture with mips.
    const std::vector<uint8_t> good = [] {
        Workspace first("texture_damage_source");
        first.Write("wall.png", Png(8, 8, Gradient(8, 8)));
        REQUIRE(first.Load("wall.png") != nullptr);
        return Payload(Workspace::LibraryFile("wall.png", "texture"));
    }();
    std::vector<uint8_t> fewerMips = good;
    fewerMips[30] = 2; // two mips described and their bytes only: the device wants the full chain
    image::ImageContainer twoMips;
    // Starts from the sound description so that format and dimensions stay right and only the mip
    // count and byte size change.
    REQUIRE(image::readDescription(good.data(), twoMips));
    twoMips.numMips = 2;
    // The size covers two levels: 8x8 at 4 bytes is 256 and 4x4 is 64, together 320. The full
    // chain adds 2x2 and 1x1 for 340, so the blob agrees with its own description yet is 20 bytes
    // short of what the device needs.
    twoMips.size = image::imageGetSize(nullptr, 8, 8, 1, false, false, 1, ITF::RGBA8) +
                   image::imageGetSize(nullptr, 4, 4, 1, false, false, 1, ITF::RGBA8);
    image::writeDescription(twoMips, fewerMips.data());
    fewerMips.resize(image::kDescriptionSize + twoMips.size);
    // A sound blob of another kind: a cube map, where the settings ask for a 2D texture.
    const std::vector<uint8_t> cube = [] {
        // A 64x32 picture is a panorama of ratio 2:1, so the cube conversion accepts it. The blob
        // is sound in itself and only clashes with the 2D settings of the workspace it is copied
        // into.
        Workspace first("texture_damage_cube");
        first.Write("wall.png", Png(64, 32, Gradient(64, 32)));
        first.WriteText("wall.png.meta", Meta("  isCubemap: true\n"));
        REQUIRE(first.Load("wall.png") != nullptr);
        return Payload(Workspace::LibraryFile("wall.png", "texture"));
    }();
    // The two texts belong to the two halves of the loop: errorWithoutConversion must appear as an
    // error while conversion is off, and reason must appear in the single warning when it is on.
    struct Damage
    {
        const char* name;
        std::vector<uint8_t> blob;
        const char* errorWithoutConversion;
        const char* reason;
    };
    // The rows go from the outermost layer inwards: bytes that do not decompress, 30 bytes that
    // cannot hold a description, an intact description with 330 of its 340 data bytes, a
    // consistent blob with too few levels, and a sound blob of the wrong kind. The first row is
    // written raw; the others pass through Blob.
    const std::vector<Damage> damages = {
        {"not LZ4", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "Failed to decompress buffer", "it does not decompress"},
        {"shorter than a description", Blob(std::vector<uint8_t>(good.begin(), good.begin() + 30)), "Failed to load texture",
         "shorter than a texture description"},
        {"data cut short", Blob(std::vector<uint8_t>(good.begin(), good.end() - 10)), "Failed to load texture", "data bytes of the"},
        {"fewer mips than the device takes", Blob(fewerMips), "Failed to load texture", "too short for the device"},
        {"a cube map under 2D settings", Blob(cube), "Failed to load texture", "it holds a cube map, the settings a 2D texture"},
    };
    for (const Damage& damage : damages)
    {
        CAPTURE(damage.name);
        Workspace w("texture_damaged", true);
        w.Write("wall.png", Png(8, 8, Gradient(8, 8)));
        // The first load writes a good blob and a fresh record, and this pointer keeps the texture
        // alive through both halves below.
        const auto texture = w.Load("wall.png");
        REQUIRE(texture != nullptr);
        const gfx::TextureHandle before = texture->handle;
        // Only the blob is replaced. The record next to it still says fresh, so the importer
        // cannot rely on it and has to notice the damage while reading the blob.
        assets_test::WriteFile("library/wall.png/texture",
                               std::string_view(reinterpret_cast<const char*>(damage.blob.data()), damage.blob.size()));

        // Without conversion the import fails and the loaded texture keeps its image.
        w.SetConversion(false);
        w.log.Clear();
        ConversionCounter conversions;
        CHECK_FALSE(w.Import("wall.png"));
        CHECK(conversions.Count() == 0);
        CHECK(w.log.Count(LogLevel::Error, damage.errorWithoutConversion) >= 1);
        CHECK(texture->handle == before);
        CHECK(gfx::getRecordedTexture(before) != nullptr);
        CHECK(texture->GetSize() == qx::Vector2Int(8, 8));

        // With conversion: one warning, one conversion, a sound blob again.
        w.SetConversion(true);
        w.log.Clear();
        CHECK(w.Import("wall.png"));
        CHECK(conversions.Count() == 1);
        CHECK(w.log.Count(LogLevel::Warning) == 1);
        CHECK(w.log.Count(LogLevel::Warning, "The library texture 'texture' is damaged") == 1);
        CHECK(w.log.Count(LogLevel::Warning, damage.reason) == 1);
        // Only the compression layer's own line about the bytes it could not restore.
        CHECK(w.log.Count(LogLevel::Error) == w.log.Count(LogLevel::Error, "Failed to decompress data"));
        // The payload must equal the one made in another workspace byte for byte, so converting
        // the same picture with the same settings has to be repeatable.
        CHECK(Payload(Workspace::LibraryFile("wall.png", "texture")) == good);
        CHECK(gfx::isValid(texture->handle));
        w.log.Clear();
        // A new counter for a second import: the repair must have written a usable blob and
        // record, or the importer would convert again.
        ConversionCounter after;
        CHECK(w.Import("wall.png"));
        CHECK(after.Count() == 0);
    }
}

TEST_CASE("Platform rules and format fallbacks decide the converter's format and size limit", "[render]")
{
    // A maxSize of 0 means the meta sets no limit, while the converter's options express no limit
    // as the largest 32-bit value, named none below.
    struct Case
    {
        Platform platform;
        TextureFormat format;
        int32_t maxSize;
        bool sameSize;
        ITF::Enum expectedFormat;
        uint32_t expectedLimit;
    };
    constexpr uint32_t none = UINT32_MAX;
    // On Web and Android BC3 becomes ASTC4x4, and the configured 1024 caps compressed formats: a
    // maxSize of 2048 gives 1024, 512 stays 512. With sameSize the cap is dropped and 2048 stands.
    // RGBA8 is uncompressed, so it ignores the cap and keeps only its own limit. Linux changes
    // neither format nor limit.
    const Case cases[] = {
        {Platform::Web, TextureFormat::BC3, 0, false, ITF::ASTC4x4, 1024},
        {Platform::Web, TextureFormat::BC3, 512, false, ITF::ASTC4x4, 512},
        {Platform::Web, TextureFormat::BC3, 2048, false, ITF::ASTC4x4, 1024},
        {Platform::Web, TextureFormat::BC3, 0, true, ITF::ASTC4x4, none},
        {Platform::Web, TextureFormat::BC3, 2048, true, ITF::ASTC4x4, 2048},
        {Platform::Android, TextureFormat::ASTC6x6, 0, false, ITF::ASTC6x6, 1024},
        {Platform::Android, TextureFormat::ASTC6x6, 512, false, ITF::ASTC6x6, 512},
        {Platform::Android, TextureFormat::BC3, 2048, false, ITF::ASTC4x4, 1024},
        {Platform::Android, TextureFormat::RGBA8, 0, false, ITF::RGBA8, none},
        {Platform::Web, TextureFormat::RGBA8, 2048, false, ITF::RGBA8, 2048},
        {Platform::Linux, TextureFormat::BC3, 0, false, ITF::BC3, none},
        {Platform::Linux, TextureFormat::BC3, 2048, false, ITF::BC3, 2048},
        {Platform::Linux, TextureFormat::ASTC6x6, 512, false, ITF::ASTC6x6, 512},
        {Platform::Linux, TextureFormat::RGBA8, 0, true, ITF::RGBA8, none},
    };
    for (const Case& c : cases)
    {
        // The cast works because the engine's and the image library's format enums share their
        // numbering; the same holds for the device's enum in the import tests.
        CAPTURE(int(c.platform), image::getName(ITF::Enum(c.format)), c.maxSize, c.sameSize);
        AssetDatabaseConfig config;
        config.targetPlatform = c.platform;
        // Set for all rows, Linux included, so those rows show that the cap depends on the
        // platform and not merely on being configured.
        config.maxCompressedImageSize = 1024;
        TextureMeta meta;
        meta.formatEnum = c.format;
        meta.maxSize = c.maxSize;
        meta.sameSizeForAllPlatforms = c.sameSize;
        std::string warning;
        const texturec::Options options = TextureImporter::MakeConvertOptions(meta, config, &warning);
        CHECK(options.format == c.expectedFormat);
        CHECK(options.maxSize == c.expectedLimit);
        // The switch to ASTC for a platform is expected behaviour and stays silent. A warning is
        // kept for formats that have no encoder.
        CHECK(warning.empty());
    }

    SECTION("sRGB output, normal maps and the green flip")
    {
        struct OptionCase
        {
            TextureFormat format;
            bool normalMap, directX, srgbIn, srgbOut;
            bool linearIn, linearOut, flipY;
        };
        // BC4 and ASTC8x5 come out linear although sRGB is asked for, while ASTC8x6 keeps it. A
        // normal map forces both ends to linear whatever the meta says. The green flip needs both
        // flags: isDirectXNormal on a texture that is no normal map does nothing.
        const OptionCase optionCases[] = {
            {TextureFormat::RGBA8, false, false, true, true, false, false, false},
            {TextureFormat::BC4, false, false, true, true, false, true, false},
            {TextureFormat::ASTC8x5, false, false, true, true, false, true, false},
            {TextureFormat::ASTC8x6, false, false, true, true, false, false, false},
            {TextureFormat::RGBA8, false, false, false, false, true, true, false},
            {TextureFormat::BC5, true, false, true, true, true, true, false},
            {TextureFormat::BC5, true, true, true, true, true, true, true},
            {TextureFormat::RGBA8, false, true, true, true, false, false, false},
        };
        for (const OptionCase& c : optionCases)
        {
            CAPTURE(image::getName(ITF::Enum(c.format)), c.normalMap, c.directX, c.srgbIn, c.srgbOut);
            TextureMeta meta;
            meta.formatEnum = c.format;
            meta.isNormalMap = c.normalMap;
            meta.isDirectXNormal = c.directX;
            meta.isSrgbIn = c.srgbIn;
            meta.isSrgbOut = c.srgbOut;
            // The warning argument is optional and left out here.
            const texturec::Options options = TextureImporter::MakeConvertOptions(meta, AssetDatabaseConfig());
            CHECK(options.linearIn == c.linearIn);
            CHECK(options.linearOut == c.linearOut);
            CHECK(options.flipY == c.flipY);
            CHECK(options.normalMap == c.normalMap);
        }
    }
    SECTION("formats without an encoder fall back, with a warning naming both")
    {
        // The rows for BC1, ASTC10x10 and RGBA16F are the counterpart: they have an encoder, so
        // the format must pass through and the warning stay empty.
        const std::pair<TextureFormat, ITF::Enum> fallbacks[] = {
            {TextureFormat::BC7, ITF::BC3},      {TextureFormat::BC6H, ITF::RGBA16F}, {TextureFormat::ETC1, ITF::RGBA8},
            {TextureFormat::ETC2, ITF::RGBA8},   {TextureFormat::EACRG11, ITF::RGBA8}, {TextureFormat::PTC14A, ITF::RGBA8},
            {TextureFormat::ATCI, ITF::RGBA8},   {TextureFormat::BC1, ITF::BC1},       {TextureFormat::ASTC10x10, ITF::ASTC10x10},
            {TextureFormat::RGBA16F, ITF::RGBA16F}};
        for (const auto& [requested, expected] : fallbacks)
        {
            CAPTURE(image::getName(ITF::Enum(requested)));
            TextureMeta meta;
            meta.formatEnum = requested;
            std::string warning;
            const texturec::Options options = TextureImporter::MakeConvertOptions(meta, AssetDatabaseConfig(), &warning);
            CHECK(options.format == expected);
            if (ITF::Enum(requested) == expected)
                CHECK(warning.empty());
            else
                CHECK(warning == std::string("No encoder for texture format ") + image::getName(ITF::Enum(requested)) + ": converted as " +
                                     image::getName(expected) + " instead");
        }
        // BC7 keeps its sRGB output through the fallback; BC6H stays linear.
        TextureMeta bc7;
        bc7.formatEnum = TextureFormat::BC7;
        CHECK_FALSE(TextureImporter::MakeConvertOptions(bc7, AssetDatabaseConfig()).linearOut);
    }
}

TEST_CASE("Imported formats: fallbacks, the alpha scan, wrap and sampling flags", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    Workspace w("texture_formats");
    const std::vector<uint8_t> opaque = Gradient(16, 16);
    std::vector<uint8_t> almost = opaque;
    // Touches one byte: texel (9, 5) is number 5 * 16 + 9 = 89, and its alpha sits at 89 * 4 + 3 =
    // 359. The value 254 is one step below opaque, so the scan must look at every texel and allow
    // no tolerance.
    almost[(5 * 16 + 9) * 4 + 3] = 254;
    w.Write("opaque.png", Png(16, 16, opaque));
    w.Write("almost.png", Png(16, 16, almost));

    SECTION("fallback formats reach the device, with one warning")
    {
        struct Case
        {
            const char* format;
            TextureFormat expected;
            bool linear;
        };
        const Case cases[] = {{"BC7", TextureFormat::BC3, false}, {"BC6H", TextureFormat::RGBA16F, true}, {"ETC2", TextureFormat::RGBA8, false}};
        for (const Case& c : cases)
        {
            CAPTURE(c.format);
            // Each format gets its own file, so every load in the loop is a first import and no
            // earlier record plays a part.
            const std::string path = std::string("fallback_") + c.format + ".png";
            w.Write(path, Png(16, 16, opaque));
            w.WriteText(path + ".meta", Meta(std::string("  formatEnum: ") + c.format + "\n"));
            w.log.Clear();
            const auto texture = w.Load(path);
            REQUIRE(texture != nullptr);
            CHECK(texture->format == c.expected);
            CHECK(texture->isLinear == c.linear);
            CHECK(Recorded(*texture).format == gfx::TextureFormat::Enum(c.expected));
            CHECK(((Recorded(*texture).flags & gfx::GFX_TEXTURE_SRGB) != 0) == !c.linear);
            CHECK(w.log.Count(LogLevel::Warning) == 1);
            CHECK(w.log.Count(LogLevel::Warning, std::string("No encoder for texture format ") + c.format) == 1);
        }
    }
    SECTION("alpha: an opaque BC3 has none, one texel at 254 has, BC1 never")
    {
        struct Case
        {
            const char* source;
            const char* format;
            bool hasAlpha;
        };
        // The result needs both a format that can carry alpha and a texel that uses it. The same
        // picture therefore has alpha as BC3 and as RGBA8 but not as BC1, and an opaque picture
        // has none even in RGBA8.
        const Case cases[] = {{"opaque.png", "BC3", false},  {"almost.png", "BC3", true},  {"almost.png", "BC1", false},
                              {"almost.png", "RGBA8", true}, {"opaque.png", "RGBA8", false}};
        for (const Case& c : cases)
        {
            CAPTURE(c.source, c.format);
            // The time is built so that it changes between two imports of the same source. For
            // almost.png it ends in 31, then 30, then 51: the step back to 30 must still count as
            // a changed meta, or the BC1 row would see the old BC3 blob.
            w.WriteText(std::string(c.source) + ".meta", Meta(std::string("  formatEnum: ") + c.format + "\n"),
                        1700000000 + int64_t(std::strlen(c.format)) * 10 + (c.hasAlpha ? 1 : 0));
            REQUIRE(w.Import(c.source));
            const auto texture = w.Load(c.source);
            REQUIRE(texture != nullptr);
            CHECK(texture->format == TextureFormat(image::getFormat(c.format)));
            CHECK(texture->hasAlpha == c.hasAlpha);
        }
    }
    SECTION("wrap and sampling modes become sampler flags; an unknown wrap mode adds none")
    {
        struct Case
        {
            const char* lines;
            uint64_t flags;
            const char* error;
        };
        // Wrap and filter flags occupy separate bits and are simply combined. The number 1 is read
        // as Clamp, so modes may be given by value. An unknown wrap mode leaves the filter bits
        // alone, and an unknown sampling mode leaves 0, because the default Repeat adds nothing
        // either.
        const Case cases[] = {
            {"  wrapMode: Clamp\n", 0x2A | kAnisotropic, nullptr},
            {"  wrapMode: Mirror\n  samplingMode: Point\n", 0x15 | 0x540, nullptr},
            {"  wrapMode: 1\n", 0x2A | kAnisotropic, nullptr},
            {"  wrapMode: 5\n", kAnisotropic, "Unknown wrapMode '5'"},
            {"  samplingMode: 7\n", 0, "Unknown samplingMode '7'"},
        };
        int64_t stamp = 1700001000;
        for (const Case& c : cases)
        {
            CAPTURE(c.lines);
            // The stamp grows with each row so that the rewritten meta is seen as a new one.
            w.WriteText("opaque.png.meta", Meta(c.lines), ++stamp);
            w.log.Clear();
            // This must succeed for the two unknown modes as well: they log an error, but the
            // texture is still imported.
            REQUIRE(w.Import("opaque.png"));
            const auto texture = w.Load("opaque.png");
            REQUIRE(texture != nullptr);
            CHECK((Recorded(*texture).flags & kSamplerMask) == c.flags);
            if (c.error)
                CHECK(w.log.Count(LogLevel::Error, c.error) == 1);
            else
                CHECK(w.log.Count(LogLevel::Error) == 0);
        }
        CHECK(TextureImporter::WrapModeStrToFlags(TextureWrapMode::Repeat) == 0);
        CHECK(TextureImporter::SamplingModeStrToFlags(TextureSamplingMode::Linear) == 0x280);
    }
}

TEST_CASE("Pictures inside other assets import under their sublocation", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    Workspace w("texture_sublocation");
    w.WriteText("models/tree.gltf", "{}");
    const std::vector<uint8_t> picture = Png(4, 4, Gradient(4, 4));
    AssetDatabase_BinaryImporterHandle handle(w.database.get(), "models/tree.gltf");
    ConversionCounter conversions;

    // The sublocation is used in two ways. The asset id keeps only what follows the last slash, so
    // "models/tex/albedo_" plus "texture" becomes "albedo_texture", while the library file and its
    // record keep the whole path.
    const auto texture = Texture::ImportTextureFromRawContainer(reinterpret_cast<const char*>(picture.data()), picture.size(),
                                                                "models/tex/albedo_", handle, TextureMeta());
    REQUIRE(texture != nullptr);
    CHECK(conversions.Count() == 1);
    CHECK(w.database->GetAssetUID(texture) == "models/tree.gltf$albedo_texture");
    CHECK_FALSE(Workspace::LibraryFile("models/tree.gltf", "models/tex/albedo_texture").empty());
    TextureLibraryMeta record;
    REQUIRE(w.Record("models/tree.gltf", record, "models/tex/albedo_"));
    CHECK(record.importerVersion == 15);
    CHECK(w.log.Count(LogLevel::Info, "converting texture 'models/tree.gltfmodels/tex/albedo_'") == 1);

    // Fresh now: the same call reads the library, the same object comes back.
    const auto again = Texture::ImportTextureFromRawContainer(reinterpret_cast<const char*>(picture.data()), picture.size(),
                                                              "models/tex/albedo_", handle, TextureMeta());
    CHECK(again == texture);
    CHECK(conversions.Count() == 1);

    // A backslash ends the path as well; a file that does not decode fails with the reason.
    const auto other = Texture::ImportTextureFromRawContainer(reinterpret_cast<const char*>(picture.data()), picture.size(),
                                                              "models\\tex\\normal_", handle, TextureMeta());
    REQUIRE(other != nullptr);
    CHECK(w.database->GetAssetUID(other) == "models/tree.gltf$normal_texture");
    const std::string junk = "not a picture at all";
    // Data that cannot be decoded yields a null texture and two errors, one from the converter
    // with the reason and one from the check on its result.
    CHECK(Texture::ImportTextureFromRawContainer(junk.data(), junk.size(), "broken_", handle, TextureMeta()) == nullptr);
    CHECK(w.log.Count(LogLevel::Error, "texturec error: ") == 1);
    CHECK(w.log.Count(LogLevel::Error, "!convertedTexture") == 1);
}

TEST_CASE("A hot reload refills the same texture and releases the old GPU texture once", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    DeviceErrors deviceErrors;
    Workspace w("texture_reload");
    w.Write("wall.png", Png(16, 16, Gradient(16, 16)));

    SECTION("with a renderer")
    {
        // Held by pointer so that the section can destroy the renderer partway through, while the
        // device and workspace live on.
        auto render = std::make_unique<Render>();
        const auto texture = w.Load("wall.png");
        REQUIRE(texture != nullptr);
        const gfx::TextureHandle first = texture->handle;
        // The baseline already includes this texture. After a reload the count must be the same:
        // one texture created, one released. A higher count would be a leak.
        const uint16_t live = LiveTextures();

        // Both the picture's shape and its time change. The time makes the record stale, and the
        // new size shows that the object was really refilled.
        w.Write("wall.png", Png(32, 8, Gradient(32, 8)), 1700000777);
        w.database->ReDeserialize("wall.png");
        CHECK(w.Load("wall.png") == texture);
        CHECK(texture->GetSize() == qx::Vector2Int(32, 8));
        CHECK(texture->handle != first);
        CHECK(LiveTextures() == live);
        CHECK(gfx::getRecordedTexture(first) == nullptr);
        CHECK(Recorded(*texture).width == 32);
        CHECK(deviceErrors.Count() == 0);

        // A source that no longer decodes: the reload fails and the texture keeps its image.
        const gfx::TextureHandle second = texture->handle;
        // The new time forces a conversion, which then fails on the text. The old image has to
        // survive, so the importer may give up the current GPU texture only once the new one
        // exists.
        w.WriteText("wall.png", "no longer a picture", 1700000888);
        w.log.Clear();
        w.database->ReDeserialize("wall.png");
        CHECK(w.log.Count(LogLevel::Error, "texturec error: ") == 1);
        CHECK(w.Load("wall.png") == texture);
        CHECK(texture->handle == second);
        CHECK(texture->GetSize() == qx::Vector2Int(32, 8));
        CHECK(LiveTextures() == live);

        // A texture destroyed after the renderer is gone leaves the device alone.
        const gfx::TextureHandle last = texture->handle;
        render.reset();
        w.Restart();
        CHECK(LiveTextures() == live);
        CHECK(gfx::getRecordedTexture(last) != nullptr);
        CHECK(deviceErrors.Count() == 0);
    }
    SECTION("moving a texture onto another releases the target's own texture")
    {
        // Declared before the textures so that it is destroyed after them; their destructors need
        // a renderer to release anything.
        Render render;
        auto a = w.Load("wall.png");
        REQUIRE(a != nullptr);
        const gfx::TextureHandle ownHandle = a->handle;
        Texture b;
        // The source is built by hand with a GPU texture, a size and a CPU image, so that the move
        // has both owned resources to hand over.
        b.handle = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
        b.size = qx::Vector2Int(4, 4);
        b.rawRGBA32F = image::imageAlloc(nullptr, ITF::RGBA32F, 4, 4, 1, 1, false, false);
        const gfx::TextureHandle moved = b.handle;
        *a = std::move(b);
        CHECK(a->handle == moved);
        CHECK(a->rawRGBA32F != nullptr);
        // The source must be left without handle or image. Its destructor still runs at the end of
        // the section and would otherwise release what the target now owns.
        CHECK_FALSE(gfx::isValid(b.handle));
        CHECK(b.rawRGBA32F == nullptr);
        // Only the call matters here, not the count: as in the section above, it comes before the
        // look-up of a released handle.
        LiveTextures();
        CHECK(gfx::getRecordedTexture(ownHandle) == nullptr);
        CHECK(gfx::getRecordedTexture(moved) != nullptr);
        Texture c(std::move(*a));
        CHECK(c.handle == moved);
        CHECK_FALSE(gfx::isValid(a->handle));
        CHECK(deviceErrors.Count() == 0);
    }
}

TEST_CASE("Skipped mips shrink the GPU texture, not the imported size", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    Workspace w("texture_skip");
    w.Write("big.png", Png(256, 256, Gradient(256, 256)));
    // Must be set before the load, because the GPU texture is created during the import.
    SkippedMips skip(2);
    const auto texture = w.Load("big.png");
    REQUIRE(texture != nullptr);
    CHECK(texture->GetSize() == qx::Vector2Int(256, 256));
    // The texture keeps describing the full picture: 256 down to 1 is 9 levels. The device starts
    // two levels lower, at 256 / 4 = 64, and so receives 9 - 2 = 7.
    CHECK(texture->GetMipCount() == 9);
    const gfx::RecordedTexture& recorded = Recorded(*texture);
    CHECK(recorded.width == 64);
    CHECK(recorded.height == 64);
    CHECK(recorded.numMips == 7);
}

TEST_CASE("Sample reads the CPU copy with clamped coordinates; sprites measure their texture", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    Workspace w("texture_sample");
    // The blue channel runs from 10 to 25 and is different for each texel, so a sample from a
    // wrong position cannot match by chance. The largest red and green value is 3 * 60 = 180,
    // which fits a byte.
    const std::vector<uint8_t> texels = Pixels(4, 4, [](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = uint8_t(x * 60);
        t[1] = uint8_t(y * 60);
        t[2] = uint8_t(10 + x + 4 * y);
        t[3] = uint8_t(255 - x);
    });
    w.Write("small.png", Png(4, 4, texels));
    // With sRGB off on both sides no curve is applied, so a sample can be compared with byte /
    // 255. The CPU copy exists only because enableReadOnCPUInEditor asks for it; plain.png below
    // has none.
    w.WriteText("small.png.meta", Meta("  hasMips: false\n  isSrgbIn: false\n  isSrgbOut: false\n  enableReadOnCPUInEditor: true\n"));
    w.Write("plain.png", Png(4, 4, texels));

    const auto texture = w.Load("small.png");
    REQUIRE(texture != nullptr);
    REQUIRE(texture->rawRGBA32F != nullptr);
    auto expected = [&](uint32_t x, uint32_t y) {
        const uint8_t* t = texels.data() + (y * 4 + x) * 4;
        return Color(t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f);
    };
    struct Case
    {
        qx::Vector2Int uv;
        uint32_t x, y;
    };
    // Each axis is clamped to 0..3 on its own: (-5, 3) reads texel (0, 3) and (3, -1) reads (3,
    // 0). Texel (2, 1) starts at byte 24 and holds 120, 60, 16, 253.
    const Case cases[] = {{{-5, 3}, 0, 3}, {{10, 10}, 3, 3}, {{2, 1}, 2, 1}, {{3, -1}, 3, 0}, {{0, 0}, 0, 0}};
    for (const Case& c : cases)
    {
        CAPTURE(c.uv.x, c.uv.y);
        Color color;
        REQUIRE(texture->Sample(c.uv, color));
        const Color want = expected(c.x, c.y);
        CHECK(color.r == Approx(want.r).margin(1e-6));
        CHECK(color.g == Approx(want.g).margin(1e-6));
        CHECK(color.b == Approx(want.b).margin(1e-6));
        CHECK(color.a == Approx(want.a).margin(1e-6));
    }

    const auto plain = w.Load("plain.png");
    REQUIRE(plain != nullptr);
    CHECK(plain->rawRGBA32F == nullptr);
    // Recognisable values, because a failed Sample must leave the caller's colour as it was.
    Color untouched(0.25f, 0.5f, 0.75f, 1.0f);
    CHECK_FALSE(plain->Sample(qx::Vector2Int(1, 1), untouched));
    CHECK(untouched.r == 0.25f);
    CHECK(untouched.a == 1.0f);

    // Sprites.
    Sprite none;
    CHECK_FALSE(none.IsValid());
    CHECK(none.GetSize() == qx::Vector2(0.0f, 0.0f));
    CHECK(none.GetWidth() == 0.0f);
    // The id is the 16-bit handle index with bit 0x10000 set above it. A sprite without a texture
    // has the invalid index 0xFFFF, and index 5 below gives 0x10005. The extra bit keeps the id
    // from being 0 for index 0.
    CHECK(none.ToImguiId() == 0x1FFFF);
    auto wide = std::make_shared<Texture>();
    wide->size = qx::Vector2Int(256, 128);
    // The index is made up and no such GPU texture was created, so the handle must be cleared
    // before this texture is destroyed at the end of the test.
    wide->handle.idx = 5;
    Sprite whole;
    whole.texture = wide;
    CHECK(whole.GetUVMin() == qx::Vector2(0.0f, 0.0f));
    CHECK(whole.GetUVMax() == qx::Vector2(1.0f, 1.0f));
    CHECK(whole.GetSize() == qx::Vector2(256.0f, 128.0f));
    CHECK(whole.GetWidth() == 256.0f);
    CHECK(whole.GetHeight() == 128.0f);
    CHECK(whole.ToImguiId() == 0x10005);
    CHECK(whole.IsValid());
    Sprite quarter = whole;
    quarter.uvMin = qx::Vector2(0.5f, 0.25f);
    quarter.uvMax = qx::Vector2(0.75f, 0.5f);
    // The size is the covered part of the texture: (0.75 - 0.5) * 256 = 64 wide and (0.5 - 0.25) *
    // 128 = 32 high.
    CHECK(quarter.GetSize() == qx::Vector2(64.0f, 32.0f));
    CHECK(quarter.GetTexture() == wide);
    // The three owners are wide, whole and quarter. A copied sprite shares the texture, and the
    // pointer returned by GetTexture is already gone.
    CHECK(wide.use_count() == 3);
    wide->handle = gfx::TextureHandle{}; // not a device texture: nothing to release
}

TEST_CASE("Cube maps: panoramas and strips are retried quietly; a picture that is neither fails twice", "[render]")
{
    Device device;
    REQUIRE(device.ok);
    Workspace w("texture_cube");
    struct Case
    {
        const char* path;
        uint32_t width, height;
        bool hasMips;
        uint16_t faceSize;
    };
    // A panorama is twice as wide as high, and its faces come out at a quarter of the width: 64 /
    // 4 = 16. A strip holds six square faces in a row or column, so 96x16 gives 16 and 8x48 gives
    // 8.
    const Case cases[] = {{"panorama.png", 64, 32, false, 16}, {"strip.png", 96, 16, false, 16}, {"tall.png", 8, 48, true, 8}};
    for (const Case& c : cases)
    {
        CAPTURE(c.path);
        w.Write(c.path, Png(c.width, c.height, Gradient(c.width, c.height)));
        w.WriteText(std::string(c.path) + ".meta",
                    Meta(std::string("  isCubemap: true\n  formatEnum: RGBA16F\n  hasMips: ") + (c.hasMips ? "true\n" : "false\n")));
        w.log.Clear();
        const auto texture = w.Load(c.path);
        REQUIRE(texture != nullptr);
        CHECK(texture->IsCubemap());
        // A strip is not a panorama, so the attempt that fails before the right layout is found
        // must not show up as an error.
        CHECK(w.log.Count(LogLevel::Error) == 0);
        const gfx::RecordedTexture& recorded = Recorded(*texture);
        CHECK(recorded.cubeMap);
        CHECK(recorded.width == c.faceSize);
        // The radiance filter gives every cube its roughness chain, whatever hasMips says.
        CHECK(texture->GetMipCount() == (c.faceSize == 16 ? 5 : 4));
        CHECK(recorded.numMips == texture->GetMipCount());
    }

    // At 30x20 the picture is neither 2:1 nor six squares in a line, so both layouts are refused.
    w.Write("square.png", Png(30, 20, Gradient(30, 20)));
    w.WriteText("square.png.meta", Meta("  isCubemap: true\n"));
    w.log.Clear();
    CHECK(w.Load("square.png") == nullptr);
    const std::vector<std::string> errors = w.log.Texts(LogLevel::Error);
    // Guards the two indexed checks below and allows further errors after them. The order is
    // fixed: the panorama is tried first, then the strip.
    REQUIRE(errors.size() >= 2);
    CHECK(errors[0] == "texturec error: Input image format is not equirectangular projection.");
    CHECK(errors[1] == "texturec error: Input image format is not horizontal or vertical strip.");
}
