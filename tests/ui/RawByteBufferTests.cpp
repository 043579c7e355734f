// TrueType files as raw byte buffers: the "ttf" importer, its registration, reloads in place,
// unreadable files, and loading the UI font through the resources folder.

#include "assets/AssetDatabase.h"
#include "assets/AssetTestSupport.h"
#include "assets/Resources.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"
#include "ui/RawByteBuffer.h"

#include "FontTestSupport.h"

#include <catch2/catch.hpp>

#include <filesystem>

namespace
{
// One storage serves every workspace of these tests. It is a function-local static because each
// database is handed its address and must not outlive it.
SerializationInfoStorage& BufferTypes()
{
    static SerializationInfoStorage types;
    // Only the first call registers; later calls find the type list filled, so all databases here
    // share a single importer object.
    if (types.GetAllTypes().empty())
        types.Register(RawByteBuffer::TypeOf(), std::make_shared<RawByteBufferImporter>());
    return types;
}

class BufferWorkspace
{
public:
    // The folder must exist and the type registry must be set before Init. A failed REQUIRE throws
    // out of the constructor, in which case the destructor, and so Term, does not run.
    explicit BufferWorkspace(std::string_view name)
        : workspace(name, "mountAssets: [game]\nmountLibraries: [library]\n")
    {
        std::filesystem::create_directories("game");
        database.SetTypeRegistry(&BufferTypes());
        REQUIRE(database.Init());
    }
    // Term runs in the destructor body, while the workspace and the log are still alive.
    ~BufferWorkspace() { database.Term(); }

    // Paths are relative to the mounted folder: "fonts/a.ttf" is written to "game/fonts/a.ttf" but
    // loaded as "fonts/a.ttf".
    void Write(const std::string& path, const std::string& bytes) const { assets_test::WriteFile("game/" + path, bytes); }

    // Declared first, so it is built before the database and destroyed after it.
    assets_test::ScratchWorkspace workspace;
    AssetDatabase database{AssetDatabaseConfig()};
    assets_test::LogCapture log;
};

std::vector<uint8_t> Bytes(const std::string& text)
{
    // The iterator range keeps embedded zeros, and a negative char such as \xff converts to 255.
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

TEST_CASE("The UI unit registers the ttf importer for raw byte buffers", "[ui]")
{
    // A fresh storage, filled only by the static registrators, keeps this test independent of
    // BufferTypes().
    SerializationInfoStorage storage;
    for (ImporterRegistratorBase* registrator : GameLibraryStaticStorage::Get().importerRegistrators)
        registrator->Register(storage);
    const std::shared_ptr<AssetImporter> importer = storage.GetBinaryImporter("ttf");
    REQUIRE(importer != nullptr);
    CHECK(dynamic_cast<RawByteBufferImporter*>(importer.get()) != nullptr);
    // Lookup by extension and lookup by type must give the same object, not two equal ones.
    CHECK(storage.GetBinaryImporter(RawByteBuffer::TypeOf()) == importer);
    CHECK(importer->GetMetaType() == nullptr);
    CHECK(importer->GetListOfAcceptableFileExtentions() == std::vector<std::string>{"ttf"});
    std::vector<AssetImporter::ObjectInfo> infos;
    importer->GetListOfObjectInfos(infos, AssetDatabase_BinaryImporterHandle(nullptr, "a.ttf"));
    REQUIRE(infos.size() == 1);
    CHECK(infos[0].type == RawByteBuffer::TypeOf());
    CHECK(infos[0].localId == "buffer");
    CHECK(RawByteBuffer::TypeOf()->GetParentType() == Object::TypeOf());
    CHECK(std::string(RawByteBuffer::TypeOf()->GetName()) == "RawByteBuffer");
}

TEST_CASE("A ttf file imports as one buffer of its exact bytes, refilled in place on re-import", "[ui]")
{
    BufferWorkspace w("raw_buffer_import");
    // The explicit length 22 is required: the first byte is zero, so a plain C string would end up
    // empty. The \n\r pair would reveal a text-mode read.
    std::string bytes("\x00\x01\x00\x00 binary \xff\xfe\n\r\x00 tail", 22);
    w.Write("fonts/a.ttf", bytes);
    const std::shared_ptr<RawByteBuffer> buffer = w.database.Load<RawByteBuffer>("fonts/a.ttf");
    REQUIRE(buffer != nullptr);
    CHECK(buffer->bytes == Bytes(bytes));
    CHECK(w.database.GetAssetUID(buffer) == "fonts/a.ttf$buffer");

    // A changed file re-imported through the importer fills the same object.
    const std::string changed = "shorter";
    // Seven bytes replace 22, so any tail left from the first import would show in the comparison.
    w.Write("fonts/a.ttf", changed);
    const std::shared_ptr<AssetImporter> importer = w.database.GetAssetImporter("ttf");
    REQUIRE(importer != nullptr);
    AssetDatabase_BinaryImporterHandle handle(&w.database, "fonts/a.ttf");
    CHECK(importer->ImportAll(handle));
    const auto again = std::static_pointer_cast<RawByteBuffer>(
        w.database.GetLoaded(AssetPathDescriptor("fonts/a.ttf", "buffer"), RawByteBuffer::TypeOf()));
    // Pointer identity matters: code already holding the buffer sees the new bytes without loading
    // again.
    CHECK(again == buffer);
    CHECK(buffer->bytes == Bytes(changed));

    // Other extensions never reach the importer.
    CHECK(w.database.GetAssetImporter("otf") == nullptr);
    // The extension lookup is case-sensitive.
    CHECK(w.database.GetAssetImporter("TTF") == nullptr);
}

TEST_CASE("An unreadable ttf leaves no buffer object and fails the import", "[ui]")
{
    BufferWorkspace w("raw_buffer_missing");
    const std::shared_ptr<AssetImporter> importer = w.database.GetAssetImporter("ttf");
    REQUIRE(importer != nullptr);
    AssetDatabase_BinaryImporterHandle handle(&w.database, "fonts/missing.ttf");
    CHECK_FALSE(importer->ImportAll(handle));
    // Checked before the Load below, so that an empty object left by the failed import itself is
    // caught.
    CHECK(w.database.GetLoaded(AssetPathDescriptor("fonts/missing.ttf", "buffer"), RawByteBuffer::TypeOf()) == nullptr);
    CHECK(w.database.Load<RawByteBuffer>("fonts/missing.ttf") == nullptr);
}

TEST_CASE("The copied UI font loads from the resources folder as fonts/visitor1.ttf", "[ui]")
{
    BufferWorkspace w("raw_buffer_resources");
    // copy_file does not create parent folders, so they are made first.
    std::filesystem::create_directories("game/resources/fonts");
    std::filesystem::copy_file(QX_TEST_UI_FONT, "game/resources/fonts/visitor1.ttf");
    Resources resources(&w.database);
    // The path is relative to the resources folder, so neither "game/" nor "resources/" appears in
    // it.
    const std::shared_ptr<RawByteBuffer> font = resources.Load<RawByteBuffer>("fonts/visitor1.ttf");
    REQUIRE(font != nullptr);
    CHECK(font->bytes == fonttest::UiFontBytes());
    CHECK(resources.Load<RawByteBuffer>("fonts/none.ttf") == nullptr);
}
