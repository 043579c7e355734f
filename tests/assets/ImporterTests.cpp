// The importer contract and its handle, through the "qxt" test importer: registration by
// extension, settings read from the ".meta" file and from its loaded tree, library files
// written and read back, the conversion switch, re-imports that keep object identity, and
// the failures of library writes (a full disk among them).

#include "CatalogTestSupport.h"

#include <catch2/catch.hpp>

#include "assets/physfs_rwops.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <SDL_rwops.h>

#include <algorithm>

using namespace catalog_test;
using assets_test::ReadFileBytes;
using assets_test::WriteFile;

namespace
{
// Built from the iterator range, so zero bytes are kept and do not end the string early.
std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

/// A workspace with the "importing" fixture as the assets, conversion on or off.
struct ImportWorkspace : CatalogWorkspace
{
    // With conversion off the config is empty, so the switch is absent rather than set to false.
    // The base is built first, and the fixture is copied into its folder afterwards.
    ImportWorkspace(std::string_view name, bool conversion)
        : CatalogWorkspace(name, conversion ? "assetConvertionEnabled: true\n" : "")
    {
        assets_test::CopyFixture("importing", "game");
    }
};
} // namespace

TEST_CASE("An importer registration records the importer once per extension, first one kept", "[assets]")
{
    const auto& registrators = GameLibraryStaticStorage::Get().importerRegistrators;
    // The list holds pointers, so this counts the registrator's own address: a second entry, or
    // none, fails.
    CHECK(std::count(registrators.begin(), registrators.end(), &QxtRegistrator()) == 1);

    // A storage of its own keeps both registrations below out of any shared one. The log capture
    // has to exist before the first Register, because the count at the end covers both calls.
    SerializationInfoStorage storage;
    assets_test::LogCapture log;
    QxtRegistrator().Register(storage);
    const std::shared_ptr<AssetImporter> first = storage.GetBinaryImporter("qxt");
    REQUIRE(first != nullptr);
    // The lookups by extension and by asset type must give the same instance, not merely two
    // importers of one class.
    CHECK(storage.GetBinaryImporter(QxtMesh::TypeOf()) == first);
    CHECK(storage.GetTypeByName("QxtMesh") == QxtMesh::TypeOf());
    CHECK(first->GetMetaType() == QxtMeta::TypeOf());
    CHECK(storage.GetBinaryImporter("QXT") == nullptr); // matched byte for byte

    // The second registration on the same storage is the duplicate: it logs one error and the
    // importer already stored stays.
    QxtRegistrator().Register(storage);
    CHECK(storage.GetBinaryImporter("qxt") == first);
    CHECK(log.Count(LogLevel::Error, "multiple importers for extention 'qxt'") == 1);
}

TEST_CASE("With conversion on, a load imports the source with its settings and writes the library", "[assets]")
{
    ImportWorkspace w("import_convert", true);
    // The address names no id, yet the load finds the mesh; the UID checked below shows it is
    // stored under "mesh".
    const auto mesh = w.database.Load<QxtMesh>("models/rock.qxt");
    REQUIRE(mesh != nullptr);
    // The source holds "abc", so a scale of 3 gives it three times.
    CHECK(mesh->payload == "abcabcabc"); // scale 3 from rock.qxt.meta
    CHECK(mesh->label == "rock");
    CHECK(w.database.GetAssetUID(mesh) == "models/rock.qxt$mesh");
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);

    // Library files sit at "library/" + asset path + "/" + id, the bytes as they were given.
    CHECK(Text(ReadFileBytes("library/models/rock.qxt/converted")) == "abcabcabc");
    // Settings in the library: one entry keyed by the type name.
    AssetDatabase_BinaryImporterHandle handle(&w.database, "models/rock.qxt");
    // A new object starts with the label "plain", and fields the file lacks are left alone, so
    // "rock" below can only have come from the library entry.
    QxtMeta fromLibrary;
    REQUIRE(handle.ReadMeta(true, &fromLibrary, QxtMeta::TypeOf(), "importSettings"));
    CHECK(fromLibrary.scale == 3);
    CHECK(fromLibrary.label == "rock");

    // Without a ".meta" file the settings keep their compiled defaults.
    const auto plain = w.database.Load<QxtMesh>("models/plain.qxt$mesh");
    REQUIRE(plain != nullptr);
    CHECK(plain->payload == "xyz");
    // This is the default label of QxtMeta, not a name taken from "plain.qxt": the re-import test
    // below gets the same label for rock.qxt once its settings lack one.
    CHECK(plain->label == "plain");
}

TEST_CASE("With conversion off, an importer only reads what the library already holds", "[assets]")
{
    SECTION("nothing converted yet: the import fails and nothing is written")
    {
        ImportWorkspace w("import_no_convert", false);
        CHECK(w.database.Load<QxtMesh>("models/rock.qxt") == nullptr);
        // The load returns null without an exception, and the reason is a single warning that
        // names the source file.
        CHECK(w.log.Count(LogLevel::Warning, "not converted yet (while importing models/rock.qxt)") == 1);
        // The asset's whole library folder is checked, so not even an empty one may be created by
        // the failed import.
        CHECK_FALSE(std::filesystem::exists("library/models/rock.qxt"));
    }
    SECTION("a converted file in the library is used")
    {
        ImportWorkspace w("import_from_library", false);
        // This text differs from what a conversion of the source would give ("abcabcabc"), so the
        // payload tells which of the two was used.
        WriteFile("library/models/rock.qxt/converted", "from the library");
        const auto mesh = w.database.Load<QxtMesh>("models/rock.qxt");
        REQUIRE(mesh != nullptr);
        CHECK(mesh->payload == "from the library");
    }
    SECTION("the switch reads only a present boolean true")
    {
        // "maybe" is present but is no boolean, and it reads as off just like a missing key.
        const std::pair<const char*, bool> cases[] = {{"", false},
                                                      {"assetConvertionEnabled: false\n", false},
                                                      {"assetConvertionEnabled: maybe\n", false},
                                                      {"assetConvertionEnabled: true\n", true}};
        for (const auto& [config, expected] : cases)
        {
            CAPTURE(config);
            assets_test::ScratchWorkspace workspace("import_switch", config);
            // The handle has no database, so the answer has to come from the config of the
            // workspace made just before it. Each round builds a new workspace for its own config.
            AssetDatabase_BinaryImporterHandle handle(nullptr, "x.qxt");
            CHECK(handle.ConvertionAllowed() == expected);
        }
    }
}

TEST_CASE("Settings are read from the loaded settings asset, else from the file", "[assets]")
{
    ImportWorkspace w("import_meta", true);
    AssetDatabase_BinaryImporterHandle handle(&w.database, "models/rock.qxt");

    SECTION("from the file; fields it lacks stay as they were")
    {
        QxtMeta meta;
        // "before" is neither the default label nor the fixture's "rock", so if it survives, the
        // read neither reset the object nor used the old file.
        meta.label = "before";
        WriteFile("game/models/rock.qxt.meta", "QxtMeta:\n  scale: 5\n");
        REQUIRE(handle.ReadMeta(false, &meta, QxtMeta::TypeOf(), "meta"));
        CHECK(meta.scale == 5);
        CHECK(meta.label == "before");
    }
    SECTION("from the loaded tree, edited in memory, even with the file gone")
    {
        // Loading the settings file as an asset is what gives the database a tree for it; the edit
        // below is made in that tree and not on disk.
        REQUIRE(w.database.Load("models/rock.qxt.meta", QxtMeta::TypeOf()) != nullptr);
        const std::shared_ptr<qx::yaml::Tree> tree = w.database.GetOriginalSerializedAssetTree("models/rock.qxt.meta");
        REQUIRE(tree != nullptr);
        // The first child of the root is the entry keyed by the type name, and the settings'
        // fields lie beneath it.
        tree->Root().FirstChild()["scale"].SetVal("9");
        // With the file gone, a read that went to the disk would fail instead of quietly returning
        // the old scale of 3.
        std::filesystem::remove("game/models/rock.qxt.meta");

        QxtMeta meta;
        REQUIRE(handle.ReadMeta(false, &meta, QxtMeta::TypeOf(), "meta"));
        CHECK(meta.scale == 9);
        CHECK(meta.label == "rock");
        const auto mesh = w.database.Load<QxtMesh>("models/rock.qxt");
        REQUIRE(mesh != nullptr);
        // The importer sees the edited tree as well: "abc" nine times, for the scale of 9.
        CHECK(mesh->payload == "abcabcabcabcabcabcabcabcabc");
    }
    SECTION("the entry of the asked type, not the first entry")
    {
        AssetDatabase_BinaryImporterHandle two(&w.database, "models/two.qxt");
        QxtMeta meta;
        REQUIRE(two.ReadMeta(false, &meta, QxtMeta::TypeOf(), "meta"));
        CHECK(meta.label == "second entry");
        CHECK(meta.scale == 1);
    }
    // The target must stay unchanged until the right entry has been found, so a caller can go on
    // with the settings it already had.
    SECTION("missing, malformed, or without the type: false and the object untouched")
    {
        struct Case
        {
            const char* assetPath;
            bool isLibrary;
            // For a source this is the suffix after the asset path, so "models/two.qxt" with
            // "other" reads "models/two.qxt.other". For the library it is the id inside the
            // asset's folder.
            const char* name;
        };
        const Case cases[] = {{"models/plain.qxt", false, "meta"},
                              {"models/broken.qxt", false, "meta"},
                              {"models/rock.qxt", true, "neverWritten"},
                              {"models/two.qxt", false, "other"}};
        // This file is well formed and has a "scale" field, but under another type. If the type
        // were ignored, the scale below would turn from 42 into 4.
        WriteFile("game/models/two.qxt.other", "QxtOtherMeta:\n  scale: 4\n");
        for (const Case& c : cases)
        {
            CAPTURE(c.assetPath, c.name);
            AssetDatabase_BinaryImporterHandle other(&w.database, c.assetPath);
            QxtMeta meta;
            meta.scale = 42;
            CHECK_FALSE(other.ReadMeta(c.isLibrary, &meta, QxtMeta::TypeOf(), c.name));
            CHECK(meta.scale == 42);
            CHECK(meta.label == "plain");
        }
    }
}

TEST_CASE("A re-import returns the same object, reset to its defaults before it is filled", "[assets]")
{
    ImportWorkspace w("import_identity", true);
    const auto first = w.database.Load<QxtMesh>("models/rock.qxt");
    REQUIRE(first != nullptr);
    // The settings do not feed this field, so its return to 0 shows that the object itself was
    // reset. The label alone would not show it, because the import writes it again.
    first->touchedByUser = 17;
    first->label = "edited";

    // The new settings leave out the label, so the re-import must give the default "plain" and
    // neither the earlier "rock" nor "edited".
    WriteFile("game/models/rock.qxt.meta", "QxtMeta:\n  scale: 1\n");
    const std::shared_ptr<AssetImporter> importer = w.database.GetAssetImporter("qxt");
    REQUIRE(importer != nullptr);
    AssetDatabase_BinaryImporterHandle handle(&w.database, "models/rock.qxt");
    // ImportAll is called directly, so the import runs again while the mesh is already loaded and
    // still held by this test.
    REQUIRE(importer->ImportAll(handle));

    const auto second = w.database.Load<QxtMesh>("models/rock.qxt$mesh");
    // Compares addresses: whoever held the mesh before the re-import sees the new contents through
    // the same pointer, as the checks on "first" do.
    CHECK(second == first);
    CHECK(first->touchedByUser == 0);
    CHECK(first->label == "plain");
    CHECK(first->payload == "abc");

    // An object of another type under the id is replaced by a new one.
    AssetDatabase_BinaryImporterHandle other(&w.database, "models/other.qxt");
    // A CtSound takes the id first. It cannot be reset and reused as a QxtMesh, so the next call
    // has to put a new object in its place.
    other.AddAssetToLoaded("mesh", std::make_shared<CtSound>());
    const auto made = other.AddAssetNewToLoaded<QxtMesh>("mesh");
    REQUIRE(made != nullptr);
    CHECK(w.database.Load<QxtMesh>("models/other.qxt$mesh") == made);

    // Removal drops only the database's record, as "made" still owns the object. The second call
    // finds no record and returns false, and the object no longer has a UID.
    CHECK(other.RemoveObjectFromAsset(made));
    CHECK_FALSE(other.RemoveObjectFromAsset(made));
    CHECK(w.database.GetAssetUID(made).empty());
}

TEST_CASE("Library writes: empty files, refused paths, and a short write that leaves no file", "[assets]")
{
    ImportWorkspace w("import_library_writes", true);
    AssetDatabase_BinaryImporterHandle handle(&w.database, "models/rock.qxt");

    SECTION("an empty buffer makes an empty file")
    {
        REQUIRE(handle.WriteToLibraryFile("empty", {}));
        CHECK(std::filesystem::exists("library/models/rock.qxt/empty"));
        CHECK(std::filesystem::file_size("library/models/rock.qxt/empty") == 0);
        // The vector starts with contents, so the check that it ends empty shows that a read
        // replaces old bytes instead of adding to them. An empty file is a successful read, unlike
        // an absent one.
        std::vector<uint8_t> read{1, 2, 3};
        CHECK(handle.ReadFromLibraryFile("empty", read));
        CHECK(read.empty());
    }
    SECTION("written bytes read back through the mounted library")
    {
        // Zero bytes would cut off a C string, and 10 and 13 are the line ending bytes that a text
        // mode could change. All of them must come back as written.
        const std::vector<uint8_t> bytes = {0, 255, 10, 13, 0};
        REQUIRE(handle.WriteToLibraryFile("blob", bytes));
        std::vector<uint8_t> read;
        REQUIRE(handle.ReadFromLibraryFile("blob", read));
        CHECK(read == bytes);
        CHECK_FALSE(handle.ReadFromLibraryFile("absent", read));
    }
    SECTION("a refused id writes nothing")
    {
        // Joined to the asset's library folder, this id would lead one level up to
        // "library/models/escape", which is the path checked next.
        CHECK_FALSE(handle.WriteToLibraryFile("../escape", {1}));
        CHECK_FALSE(std::filesystem::exists("library/models/escape"));
        CHECK(w.log.Count(LogLevel::Error, "Refused library path") >= 1);
    }
    SECTION("a file that cannot be created")
    {
        // A folder where the file should be.
        std::filesystem::create_directories("library/models/rock.qxt/taken/inner");
        CHECK_FALSE(handle.WriteToLibraryFile("taken", {1}));
        CHECK(w.log.Count(LogLevel::Error, "Failed to create io stream for file") == 1);
        CHECK(w.log.Count(LogLevel::Error, "(while importing models/rock.qxt)") == 1);
    }
    SECTION("a full disk is a failure and no truncated file is left to be trusted")
    {
        // Every write to /dev/full fails with "no space left on device".
        REQUIRE(std::filesystem::exists("/dev/full"));
        std::filesystem::create_directories("library/models/rock.qxt");
        std::filesystem::create_symlink("/dev/full", "library/models/rock.qxt/converted");
        // These 262144 bytes are far more than a usual stream buffer holds, so the failure appears
        // during the write and not first at the close, as in the small case below.
        const std::vector<uint8_t> big(256 * 1024, 7);
        CHECK_FALSE(handle.WriteToLibraryFile("converted", big));
        CHECK(w.log.Count(LogLevel::Error, "Failed to write file") == 1);
        // symlink_status looks at the link itself, so this asks whether the library entry is gone,
        // not whether /dev/full exists.
        CHECK_FALSE(std::filesystem::exists(std::filesystem::symlink_status("library/models/rock.qxt/converted")));
        std::vector<uint8_t> read;
        CHECK_FALSE(handle.ReadFromLibraryFile("converted", read));

        // A small write that only fails when the stream is closed fails too.
        std::filesystem::create_symlink("/dev/full", "library/models/rock.qxt/settings");
        QxtMeta meta;
        // Settings go through the same failure rule: a few bytes can sit in the buffer and seem
        // written, so the result of the close has to count too.
        CHECK_FALSE(handle.WriteLibraryMeta(&meta, QxtMeta::TypeOf(), "settings"));
        CHECK_FALSE(std::filesystem::exists(std::filesystem::symlink_status("library/models/rock.qxt/settings")));
    }
}

TEST_CASE("The handle reads sources as bytes and as streams, and names its file in its lines", "[assets]")
{
    ImportWorkspace w("import_sources", true);
    AssetDatabase_BinaryImporterHandle handle(&w.database, "models/rock.qxt");
    std::vector<uint8_t> bytes;
    REQUIRE(handle.ReadAssetAsBinary(bytes));
    CHECK(Text(bytes) == "abc");

    SDL_RWops* stream = handle.ReadAssetAsRWops();
    REQUIRE(stream != nullptr);
    char buffer[8] = {};
    // Eight items of one byte are asked for, and the return value is the number of items read, so
    // a short count of 3 marks the end of the source.
    CHECK(SDL_RWread(stream, buffer, 1, sizeof(buffer)) == 3);
    CHECK(std::string(buffer, 3) == "abc");
    CHECK(SDL_RWclose(stream) == 0);

    AssetDatabase_BinaryImporterHandle missing(&w.database, "models/none.qxt");
    CHECK_FALSE(missing.ReadAssetAsBinary(bytes));
    CHECK(missing.ReadAssetAsRWops() == nullptr);
    // SDL keeps only the latest error message, so it is read straight after the failed open.
    CHECK(std::string(SDL_GetError()).find("PhysicsFS error") != std::string::npos);

    handle.Log("hello");
    handle.LogWarning("careful");
    handle.LogError("broken");
    // The newest line of each level is compared, since earlier steps may have logged too. The
    // handle adds the suffix to the message it was given.
    CHECK(w.log.Texts(LogLevel::Info).back() == "hello (while importing models/rock.qxt)");
    CHECK(w.log.Texts(LogLevel::Warning).back() == "careful (while importing models/rock.qxt)");
    CHECK(w.log.Texts(LogLevel::Error).back() == "broken (while importing models/rock.qxt)");

    // A file-level dependency is recorded under the interned path.
    const auto mesh = w.database.Load<QxtMesh>("models/rock.qxt");
    handle.AddDependsOn(mesh, "models/rock.qxt.meta");
    REQUIRE(w.database.dependentObjects.count("models/rock.qxt.meta") == 1);
    // The map is keyed by the file depended on and holds weak pointers to the dependents, so a
    // recorded dependency does not keep an object alive.
    CHECK(w.database.dependentObjects.at("models/rock.qxt.meta").front().lock() == mesh);
}

TEST_CASE("A reference in settings resolves while they are read, or stays empty", "[assets]")
{
    ImportWorkspace w("import_meta_reference", true);
    const auto rock = w.database.Load<QxtMesh>("models/rock.qxt$mesh");
    REQUIRE(rock != nullptr);
    AssetDatabase_BinaryImporterHandle handle(&w.database, "models/rock.qxt");

    SECTION("an object of the imported file, named without a file")
    {
        // "$mesh" has no file part, so it is looked up in the handle's own file, models/rock.qxt.
        WriteFile("game/models/rock.qxt.linked", "QxtLinkedMeta:\n  scale: 2\n  source: $mesh\n");
        auto meta = std::make_unique<QxtLinkedMeta>();
        REQUIRE(handle.ReadMeta(false, meta.get(), QxtLinkedMeta::TypeOf(), "linked"));
        CHECK(meta->scale == 2);
        CHECK(meta->source == rock);
    }
    SECTION("an object of a file not loaded yet")
    {
        WriteFile("game/models/rock.qxt.linked", "QxtLinkedMeta:\n  source: models/plain.qxt$mesh\n");
        auto meta = std::make_unique<QxtLinkedMeta>();
        REQUIRE(handle.ReadMeta(false, meta.get(), QxtLinkedMeta::TypeOf(), "linked"));
        CHECK(meta->source == w.database.Load<QxtMesh>("models/plain.qxt$mesh"));
        // Two null pointers would also pass the comparison above, so the reference has to be
        // checked as set.
        CHECK(meta->source != nullptr);
    }
    SECTION("an object that does not exist")
    {
        WriteFile("game/models/rock.qxt.linked", "QxtLinkedMeta:\n  source: models/rock.qxt$nothing\n");
        auto meta = std::make_unique<QxtLinkedMeta>();
        // A reference that cannot be resolved does not fail the read: the result is still true and
        // only the pointer stays null.
        REQUIRE(handle.ReadMeta(false, meta.get(), QxtLinkedMeta::TypeOf(), "linked"));
        CHECK(meta->source == nullptr);
    }
    // Nothing is left behind to write into the settings object once it is gone.
    CHECK(w.database.setPointerRequests.empty());
    // Runs after whichever section was taken, the one that had to load another file included, so
    // no load may still be waiting by then.
    CHECK(w.database.loadingQueue.empty());
}

TEST_CASE("Settings read while a loading pass runs resolve from what is loaded", "[assets]")
{
    ImportWorkspace w("import_meta_in_pass", true);
    const auto rock = w.database.Load<QxtMesh>("models/rock.qxt$mesh");
    REQUIRE(rock != nullptr);
    WriteFile("game/models/rock.qxt.linked", "QxtLinkedMeta:\n  source: $mesh\n");
    WriteFile("game/models/fresh.qxt", "new");
    WriteFile("game/models/fresh.qxt.linked", "QxtLinkedMeta:\n  source: models/rock.qxt$mesh\n");

    // The importer reads its settings inside the pass that loads its file.
    std::shared_ptr<QxtMesh> seen;
    // Stays false if the hook is never called, so the check below also proves that the import went
    // through it.
    bool read = false;
    QxtImportHook() = [&](AssetDatabase_BinaryImporterHandle& importing) {
        // The settings object dies when the hook returns, while the pass is still running. Its
        // reference must therefore be set before ReadMeta returns; a pointer filled in at the end
        // of the pass would be written into freed memory.
        auto meta = std::make_unique<QxtLinkedMeta>();
        read = importing.ReadMeta(false, meta.get(), QxtLinkedMeta::TypeOf(), "linked");
        seen = meta->source;
    };
    const auto fresh = w.database.Load<QxtMesh>("models/fresh.qxt$mesh");
    // The hook captures locals of this test by reference, so it is cleared before the next
    // REQUIRE, which leaves the test by an exception when it fails.
    QxtImportHook() = nullptr;
    REQUIRE(fresh != nullptr);
    CHECK(read);
    CHECK(seen == rock);
    CHECK(w.database.setPointerRequests.empty());
}
