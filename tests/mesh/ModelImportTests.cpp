// The model importer through the asset database: when a model is converted into the library
// and when its copy is read as it is, failed library writes, missing or damaged copies, mapped
// materials, the object list of a converted file, and "fbx" files read as GLB.

#include "ModelImportTestSupport.h"

#include "core/BinaryBuffer.h"
#include "core/Compression.h"
#include "mesh/MeshRenderer.h"
#include "scene/GameObject.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinarySerializerContext.h"

#include <functional>

using namespace model_tests;

namespace
{
/// The records of the library copy of path, decompressed, by type name.
std::vector<std::string> LibraryRecordTypes(const std::string& path)
{
    // The path is relative to the working directory, as in Project, so the helper needs a living
    // Project and a finished conversion of the model. If the copy cannot be decompressed or
    // parsed, a REQUIRE ends the test instead of returning a shorter list.
    BinaryBuffer compressed;
    compressed.buffer = assets_test::ReadFileBytes("library/" + path + "/MeshAsset");
    BinaryBuffer raw;
    REQUIRE(Compression::Decompress(compressed, raw));
    BinarySerializerContext context;
    // The context gets a pointer and a size taken from raw, so raw stays in scope and unchanged
    // until the type names have been copied out.
    context.buffer = RawBinaryBuffer(raw.buffer.data(), raw.buffer.size());
    std::vector<BinaryDocumentObject> objects;
    REQUIRE(BinarySerializer::ReadDocument(context, objects));
    std::vector<std::string> types;
    // Names are collected in document order with duplicates kept, since callers check both which
    // record comes first and how often a type occurs.
    for (const BinaryDocumentObject& entry : objects)
        types.emplace_back(entry.object->GetType()->GetName());
    return types;
}

/// Restores the importer's version when the test ends.
struct VersionGuard
{
    ~VersionGuard() { importer.importerVersion = saved; }
    // Must stay declared before saved: members are initialised in declaration order, and the
    // default value of saved reads through this reference.
    MeshAssetImporter& importer;
    int saved = importer.importerVersion;
};
} // namespace

TEST_CASE("Model library: the first load converts, later ones read the copy, a changed source, .meta or version converts again",
          "[import]")
{
    Project p("model_library");
    gltf_tests::ModelBuilder b;
    TriangleModel(b, "Tri");
    p.WriteModel("rock.glb", b);

    const std::shared_ptr<FullMeshAsset> first = p.Load("rock.glb");
    REQUIRE(first);
    REQUIRE(first->meshes.size() == 1);
    CHECK(first->meshes[0]->name == "Tri");
    CHECK(p.Conversions() == 1);
    CHECK(p.log.Count(LogLevel::Info, "Importing... (while importing rock.glb)") == 1);
    LibraryMeshMeta record;
    REQUIRE(p.Record("rock.glb", record));
    CHECK(record.importerVersion == 44);
    CHECK(record.lastAssetChangeTime == p.database->GetLastModificationTime("rock.glb"));
    // Rules out that the equality above held only because both sides were 0, the value recorded
    // for a file that does not exist.
    CHECK(record.lastAssetChangeTime != 0);
    // No rock.glb.meta exists yet, and a missing .meta is recorded as 0. The first step below
    // therefore counts as a change.
    CHECK(record.lastMetaChangeTime == 0);
    CHECK(record.listOfMeshes == std::vector<std::string>{"Tri"});
    // The copy is LZ4-compressed and holds the asset first.
    CHECK(LibraryRecordTypes("rock.glb").front() == "FullMeshAsset");
    // The object the database hands out is the one read from the library, registered there.
    CHECK(p.database->GetAssetUID(first) == "rock.glb$FullMeshAsset");

    // Later runs read the copy: even a source replaced by garbage of the same time loads.
    p.WriteText("rock.glb", "not a model");
    // The new database has no loaded objects to hand out, so the load below has to go through the
    // importer. The log belongs to the Project and not to the database, so Conversions() keeps
    // counting across restarts.
    p.Restart();
    const std::shared_ptr<FullMeshAsset> second = p.Load("rock.glb");
    REQUIRE(second);
    REQUIRE(second->meshes.size() == 1);
    CHECK(second->meshes[0]->name == "Tri");
    CHECK(p.Conversions() == 1);

    // The steps below convert from the source again, so the real model must be back. It gets the
    // default time 1700000000 once more, so this write alone makes nothing stale.
    p.WriteModel("rock.glb", b);
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    // Declared after the project, so the version is put back before the project is torn down.
    // Without this, the 45 set by the last step would reach later tests, which expect 44 in their
    // records.
    VersionGuard version{p.Importer()};
    // The steps build on each other: each leaves its change in place, and each time differs from
    // the one recorded before it, so exactly one recorded value is out of date per step.
    const Step steps[] = {
        {"a new .meta", [&] { p.WriteText("rock.glb.meta", "ModelMeta:\n  generateLods: false\n", 1700000100); }},
        {"a touched .meta", [&] { p.SetTime("rock.glb.meta", 1700000200); }},
        {"a touched source", [&] { p.SetTime("rock.glb", 1700000300); }},
        {"a raised importer version", [&] { p.Importer().importerVersion = 45; }},
    };
    int expected = 1;
    for (const Step& step : steps)
    {
        CAPTURE(step.what);
        p.Restart();
        // Runs after the restart because SetTime drops the cached time from the current database,
        // which must be the one that the load below asks.
        step.change();
        REQUIRE(p.Load("rock.glb"));
        // The count rises by exactly one per step: 2, 3, 4 and 5 after the four steps. A step that
        // converted twice would fail here as surely as one that did not convert.
        CHECK(p.Conversions() == ++expected);
        // And the run after that reads the new copy.
        p.Restart();
        REQUIRE(p.Load("rock.glb"));
        // For the last step this also shows that the raised version outlives a restart: a version
        // back at 44 would not match the recorded 45 and would convert again.
        CHECK(p.Conversions() == expected);
    }
    REQUIRE(p.Record("rock.glb", record));
    CHECK(record.importerVersion == 45);
    // The .meta was last touched by the second step. Later conversions, caused by the source and
    // the version, must still record its time.
    CHECK(record.lastMetaChangeTime == p.database->GetLastModificationTime("rock.glb.meta"));
}

TEST_CASE("Model library without conversion: the copy is used untested, a missing one fails, a forced reconversion runs anyway",
          "[import]")
{
    Project p("model_no_conversion");
    gltf_tests::ModelBuilder b;
    TriangleModel(b);
    p.WriteModel("rock.glb", b);
    p.WriteModel("never.glb", b);
    REQUIRE(p.Load("rock.glb"));
    REQUIRE(p.Conversions() == 1);

    // This only rewrites the configuration text, so the restart has to follow it for the new
    // setting to count.
    p.SetConversion(false);
    p.Restart();
    // The source is now newer than the recorded 1700000000, which would cause a conversion if
    // conversion were allowed. The stale copy must load all the same.
    p.SetTime("rock.glb", 1700009999);
    CHECK(p.Load("rock.glb"));
    CHECK(p.Conversions() == 1);

    // never.glb was written but not loaded while conversion was allowed, so it has no library copy
    // to fall back on.
    CHECK(p.Load("never.glb") == nullptr);
    CHECK(p.log.Count(LogLevel::Error, "Buffer not loaded, but conversion not allowed (while importing never.glb)") == 1);
    CHECK_FALSE(fs::exists("library/never.glb"));

    // The configuration text still forbids conversion here; only the database's own flag asks for
    // it, and the flag wins.
    AssetDatabaseConfig forced;
    forced.forceReconvert = true;
    p.Restart(forced);
    p.SetTime("rock.glb", 1700012345);
    REQUIRE(p.Load("rock.glb"));
    CHECK(p.Conversions() == 2);
    LibraryMeshMeta record;
    // The forced run must also renew the record, so it now holds the source time set just before
    // the load.
    REQUIRE(p.Record("rock.glb", record));
    CHECK(record.importerVersion == 44);
    CHECK(record.lastAssetChangeTime == p.database->GetLastModificationTime("rock.glb"));
    CHECK(record.lastMetaChangeTime == 0);
}

TEST_CASE("Model library: a MeshAsset write that fails fails the import, leaves no meta, and the next load converts", "[import]")
{
    // Every write to /dev/full fails ("no space left on device"); CI runs as root, so a
    // read-only folder would not do.
    REQUIRE(fs::exists("/dev/full"));
    // Catch2 runs the test case from the top for each section, so each one gets its own project
    // and a conversion count starting at 0.
    Project p("model_full_device");
    gltf_tests::ModelBuilder b;
    TriangleModel(b);
    p.WriteModel("rock.glb", b);

    SECTION("on the first conversion")
    {
        // The folder must exist before the link can be made in it. Opening MeshAsset then follows
        // the link, so the importer's write lands on the device and fails.
        fs::create_directories("library/rock.glb");
        fs::create_symlink("/dev/full", "library/rock.glb/MeshAsset");
        CHECK(p.Load("rock.glb") == nullptr);
        CHECK(p.log.Count(LogLevel::Error, "Failed to write the converted mesh to the library (while importing rock.glb)") == 1);
        CHECK_FALSE(fs::exists("library/rock.glb/meta"));
        // The "Converted mesh" line is not logged for a conversion whose result could not be
        // written, so a failed one does not count.
        CHECK(p.Conversions() == 0);
    }
    SECTION("on a forced reconversion over a current copy")
    {
        REQUIRE(p.Load("rock.glb"));
        REQUIRE(fs::exists("library/rock.glb/meta"));
        // The real copy has to go first, since a link cannot be created over an existing name. The
        // meta stays, still describing an up-to-date copy.
        fs::remove("library/rock.glb/MeshAsset");
        fs::create_symlink("/dev/full", "library/rock.glb/MeshAsset");
        AssetDatabaseConfig forced;
        forced.forceReconvert = true;
        p.Restart(forced);
        CHECK(p.Load("rock.glb") == nullptr);
        // The meta that said "up to date" is gone with the copy.
        CHECK_FALSE(fs::exists("library/rock.glb/meta"));
        CHECK(p.Conversions() == 1);
    }
    // 0 after the first section and 1 after the second, so the check after the next load expects 1
    // or 2.
    const int before = p.Conversions();
    // symlink_status looks at the name itself without following the link, so this shows that the
    // failed import removed the entry. The next conversion can then create an ordinary file there.
    CHECK_FALSE(fs::exists(fs::symlink_status("library/rock.glb/MeshAsset")));
    p.Restart();
    REQUIRE(p.Load("rock.glb"));
    CHECK(p.Conversions() == before + 1);
    CHECK(fs::exists("library/rock.glb/meta"));
}

TEST_CASE("Model objects: mapped materials, the object list of a converted file, and fbx files read as GLB", "[import]")
{
    // Textures taken out of a model become device textures.
    texture_test::Device device(gfx::RendererType::Noop, false);
    REQUIRE(device.ok);
    // Created after the device and so destroyed before it, which lets the database and its
    // textures go while the device still exists.
    Project p("model_objects");
    p.WriteText("materials/red.asset", "Material: {}\n");

    gltf_tests::ModelBuilder b;
    tinygltf::Primitive redPart = b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    tinygltf::Primitive bluePart = b.Triangles({0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2});
    // These are indices into b.model.materials, so the order of the list assigned below decides
    // which part is red and which is blue.
    redPart.material = 0;
    bluePart.material = 1;
    b.Mesh("Body", {redPart});
    b.Mesh("Head", {bluePart});
    tinygltf::Material red, blue;
    red.name = "Red";
    blue.name = "Blue";
    b.model.materials = {red, blue};
    // The second argument of Node is the mesh index in the order of the Mesh calls: 0 is Body, 1
    // is Head. The section below relies on the children keeping this order.
    b.Scene({b.Node("body", 0), b.Node("head", 1)});
    p.WriteModel("doll.glb", b);
    p.WriteText("doll.glb.meta", "ModelMeta:\n  materialMappings:\n    - from: Red\n      to:\n        pathDescriptor: materials/red.asset\n");

    SECTION("a mapped material is the material asset after loading, the placeholder is not stored")
    {
        const std::shared_ptr<FullMeshAsset> doll = p.Load("doll.glb");
        REQUIRE(doll);
        const std::shared_ptr<Material> mapped = p.database->Load<Material>("materials/red.asset");
        REQUIRE(mapped);
        REQUIRE(doll->rootGameObject);
        const auto& nodes = doll->rootGameObject->GetDirectChildren();
        REQUIRE(nodes.size() == 2);
        const auto body = nodes[0]->GetComponent<MeshRenderer>();
        const auto head = nodes[1]->GetComponent<MeshRenderer>();
        REQUIRE(body);
        REQUIRE(head);
        // Only the renderer is redirected to the mapped asset; it must be the same object that the
        // database returns for that path, not an equal copy.
        CHECK(body->material == mapped);
        // The asset keeps its own materials, converted from both glTF materials.
        REQUIRE(doll->materials.size() == 2);
        CHECK(doll->materials[0] != mapped);
        CHECK(head->material == doll->materials[1]);
        CHECK(body->mesh == doll->meshes[0]);
        const std::vector<std::string> types = LibraryRecordTypes("doll.glb");
        // Red and Blue from the model make two records. A third would mean that something standing
        // in for the mapped asset had been written too.
        CHECK(std::count(types.begin(), types.end(), "Material") == 2);
    }
    SECTION("the object list: nothing before conversion or when stale, the produced names and FullMeshAsset last when current")
    {
        CHECK(p.Objects("doll.glb").empty());
        REQUIRE(p.Load("doll.glb"));
        const std::vector<AssetImporter::ObjectInfo> objects = p.Objects("doll.glb");
        std::vector<std::pair<std::string, std::string>> listed;
        for (const AssetImporter::ObjectInfo& info : objects)
            listed.emplace_back(info.type->GetName(), info.localId);
        CHECK(listed == std::vector<std::pair<std::string, std::string>>{
                            {"Mesh", "Body"}, {"Mesh", "Head"}, {"Material", "Red"}, {"Material", "Blue"}, {"FullMeshAsset", "FullMeshAsset"}});
        // Only the .meta time changes and nothing is loaded, so the list has to notice the stale
        // record by itself.
        p.SetTime("doll.glb.meta", 1700000500);
        CHECK(p.Objects("doll.glb").empty());
    }
    SECTION("textures taken out of the model are registered from the library and referenced after loading")
    {
        gltf_tests::ModelBuilder t;
        tinygltf::Primitive part = t.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, {0, 0, 1, 0, 0, 1});
        part.material = 0;
        t.Mesh("Skinned", {part});
        tinygltf::Material skin;
        skin.name = "Skin";
        skin.pbrMetallicRoughness.baseColorTexture.index = t.Image("skin", texture_test::Png(4, 4, texture_test::Gradient(4, 4)));
        t.model.materials = {skin};
        t.Scene({t.Node("skinned", 0)});
        p.WriteModel("skin.glb", t);
        p.WriteText("skin.glb.meta", "ModelMeta:\n  importTextures: true\n  importedTexturesMeta:\n    formatEnum: RGBA8\n");
        // The first pass converts and the second reads the library copy. The same checks and the
        // same conversion count of 1 hold for both, so references must not depend on having just
        // converted.
        for (int run = 0; run < 2; ++run)
        {
            CAPTURE(run);
            p.Restart();
            const std::shared_ptr<FullMeshAsset> asset = p.Load("skin.glb");
            REQUIRE(asset);
            // The texture's local id is the image name "skin" followed by "texture".
            const std::shared_ptr<Texture> texture = p.database->Load<Texture>("skin.glb$skintexture");
            REQUIRE(texture);
            CHECK(asset->textureNames == std::vector<std::string>{"skin"});
            REQUIRE(asset->textures.size() == 1);
            CHECK(asset->textures[0] == texture);
            REQUIRE(asset->materials.size() == 1);
            std::shared_ptr<Texture> albedo;
            // If no property has this name, albedo stays null and the check below fails, because
            // texture was required to be non-null.
            for (const MaterialProperty_Texture& property : asset->materials[0]->params.textures)
                if (property.name == "sparam_albedoTexture")
                    albedo = property.value;
            CHECK(albedo == texture);
            CHECK(p.Conversions() == 1);
        }
        // Imported outside a loading pass (a direct call) by a new database: the references are set too.
        p.Restart();
        // Made after the restart because the handle takes a raw pointer to the database, and the
        // restart destroys the previous one.
        AssetDatabase_BinaryImporterHandle handle(p.database.get(), "skin.glb");
        REQUIRE(p.Importer().ImportAll(handle));
        const std::shared_ptr<FullMeshAsset> reloaded = p.Load("skin.glb");
        REQUIRE(reloaded);
        REQUIRE(reloaded->textures.size() == 1);
        CHECK(reloaded->textures[0] == p.database->Load<Texture>("skin.glb$skintexture"));
        CHECK(reloaded->textures[0] != nullptr);
        REQUIRE(reloaded->rootGameObject);
        REQUIRE(reloaded->rootGameObject->GetDirectChildren().size() == 1);
        CHECK(reloaded->rootGameObject->GetDirectChildren()[0]->GetComponent<MeshRenderer>()->mesh == reloaded->meshes[0]);
        CHECK(p.Conversions() == 1);

        const std::vector<AssetImporter::ObjectInfo> objects = p.Objects("skin.glb");
        // One mesh, one material, one texture and the FullMeshAsset, which puts the texture at
        // index 2.
        REQUIRE(objects.size() == 4);
        CHECK(objects[2].type == Texture::TypeOf());
        CHECK(objects[2].localId == "skintexture");

        // A forced reconversion converts the model, and with it each texture, once: the
        // texture load reads what that conversion wrote, never the model file as a picture.
        AssetDatabaseConfig forced;
        forced.forceReconvert = true;
        p.Restart(forced);
        // Drops the lines of the earlier runs, so the error count below covers the forced run
        // alone. Conversions() reads the same log and starts again from here.
        p.log.Clear();
        texture_test::ConversionCounter textureConversions;
        const std::shared_ptr<FullMeshAsset> again = p.Load("skin.glb");
        REQUIRE(again);
        CHECK(textureConversions.Count() == 1);
        CHECK(p.log.Count(LogLevel::Error) == 0);
        REQUIRE(again->textures.size() == 1);
        CHECK(again->textures[0] != nullptr);
    }
    SECTION("an fbx file holding GLB data imports, anything else fails")
    {
        fs::copy_file("game/doll.glb", "game/doll.fbx");
        // Gives the copy a fixed time and drops any cached one. The .meta of doll.glb is not
        // copied, so no material mapping applies to this file.
        p.SetTime("doll.fbx", 1700000000);
        const std::shared_ptr<FullMeshAsset> fbx = p.Load("doll.fbx");
        REQUIRE(fbx);
        CHECK(fbx->meshes.size() == 2);
        p.WriteText("broken.fbx", "Kaydara FBX Binary  \0 this is no glTF");
        CHECK(p.Load("broken.fbx") == nullptr);
        CHECK(p.log.Count(LogLevel::Error, "Failed to Import Glb Using tinygltf") == 1);
        CHECK_FALSE(fs::exists("library/broken.fbx/meta"));
        CHECK(p.Objects("broken.fbx").empty());
    }
}

TEST_CASE("Model library: a copy that is missing or damaged under a current meta is converted again, or fails the load with one line without conversion", "[import]")
{
    struct Case
    {
        const char* what;
        std::function<void()> damage;
        // The first two cases yield no decompressed buffer and share one message. The third
        // decompresses well and fails only when the document is read, hence its own message.
        const char* lineWithoutConversion;
    };
    const Case cases[] = {
        {"missing", [] { fs::remove("library/rock.glb/MeshAsset"); }, "Buffer not loaded, but conversion not allowed"},
        {"not LZ4", [] { assets_test::WriteFile("library/rock.glb/MeshAsset", "garbage"); },
         "Buffer not loaded, but conversion not allowed"},
        {"LZ4 of no document",
         [] {
             BinaryBuffer bytes;
             // 64 bytes of 0xee compress and decompress without trouble but form no document, so
             // this case gets past the decompression step. Compress replaces the buffer's contents
             // in place, and the result is what gets written.
             bytes.buffer.assign(64, 0xee);
             REQUIRE(Compression::Compress(bytes));
             assets_test::WriteFile("library/rock.glb/MeshAsset",
                                    std::string_view(reinterpret_cast<const char*>(bytes.buffer.data()), bytes.buffer.size()));
         },
         "The library copy of the model holds no FullMeshAsset"},
    };
    const std::string again = "The library copy of the model is missing or damaged; converting it again (while importing rock.glb)";
    for (const Case& c : cases)
    {
        CAPTURE(c.what);
        // A new project for each case, so the conversion counts start from 0 and no damage carries
        // over.
        Project p("model_damaged_copy");
        gltf_tests::ModelBuilder b;
        TriangleModel(b);
        p.WriteModel("rock.glb", b);
        REQUIRE(p.Load("rock.glb"));
        c.damage();

        // Conversion allowed: one more conversion repairs the copy, and the next start reads it.
        p.Restart();
        const std::shared_ptr<FullMeshAsset> repaired = p.Load("rock.glb");
        REQUIRE(repaired);
        CHECK(repaired->meshes.size() == 1);
        // One conversion from the first load and one from the repair.
        CHECK(p.Conversions() == 2);
        CHECK(p.log.Count(LogLevel::Info, again) == 1);
        // With conversion allowed, damage is reported as information only; the load succeeds, so
        // no error may be logged for this model.
        CHECK(p.log.Count(LogLevel::Error, "(while importing rock.glb)") == 0);
        p.Restart();
        CHECK(p.Load("rock.glb"));
        CHECK(p.Conversions() == 2);

        // Without conversion the damaged copy fails the load with one line.
        c.damage();
        p.SetConversion(false);
        p.Restart();
        CHECK(p.Load("rock.glb") == nullptr);
        // Nothing was logged as an error for this model before, so a count of 1 belongs to this
        // load alone.
        CHECK(p.log.Count(LogLevel::Error, std::string(c.lineWithoutConversion) + " (while importing rock.glb)") == 1);
        CHECK(p.Conversions() == 2);
    }
}
