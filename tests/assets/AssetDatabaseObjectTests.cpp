// The asset database object: the process-wide instance and further instances, its records
// and the lookup rules of Load and GetLoaded, unloading and the two static events.

#include "app/Engine.h"
#include "assets/AssetDatabase.h"
#include "assets/AssetReferenceBase.h"
#include "core/Systems.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"

#include "AssetTestSupport.h"

#include <catch2/catch.hpp>

#include <algorithm>

namespace assets_object_test
{
// TestMaterial and TestScene are siblings under Object, so a request for one must never be
// answered with an object of the other.
class TestMaterial : public Object
{
    REFLECTED_CLASS(TestMaterial, Object)
};
class TestScene : public Object
{
    REFLECTED_CLASS(TestScene, Object)
};
// Derives from TestScene so that lookups can ask for the base type and be answered with an object
// of a derived one.
class TestSpecialScene : public TestScene
{
    REFLECTED_CLASS(TestSpecialScene, TestScene)
};

REFLECT_BEGIN_UNREGISTERED(TestMaterial)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(TestScene)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(TestSpecialScene)
REFLECT_END()

// Registers objects in a record the way the loader does: in the record and in objectPaths.
AssetDatabase::Asset* AddRecord(AssetDatabase& database, std::string_view path,
                                std::vector<std::pair<std::string, std::shared_ptr<Object>>> objects)
{
    // The helper keeps no ownership. After it returns, the record is reachable through
    // database.assets and the returned raw pointer, and the tests never delete it themselves. The
    // map key comes from the record's own assetFilePath, not from the path parameter, whose
    // characters belong to the caller.
    auto* asset = new AssetDatabase::Asset(path);
    database.assets[asset->assetFilePath] = asset;
    for (auto& [id, object] : objects)
    {
        // A null object still takes up an id in the record but gets no address, because
        // objectPaths is keyed by the object itself. For path "level.asset" and id "2" the stored
        // address is "level.asset$2".
        asset->Add(id, object);
        if (object)
            database.objectPaths[object] = AssetPathDescriptor(path, id).GetFullPath();
    }
    return asset;
}
} // namespace assets_object_test

using namespace assets_object_test;
using assets_test::LogCapture;

TEST_CASE("The first AssetDatabase is the process-wide one; a second one never replaces it", "[assets]")
{
    // The slot has to be empty at the start: if another instance still held it, main could not
    // become the process-wide one.
    REQUIRE(System<AssetDatabase>::GetInternal() == nullptr);
    {
        AssetDatabase main;
        CHECK(System<AssetDatabase>::GetInternal() == &main);
        CHECK(main.GetConfig().targetPlatform == Engine::GetCurrentPlatform());
        CHECK(main.GetConfig().targetRendererTypes.size() == 1);
        CHECK(main.GetConfig().targetHasEditor);
        CHECK(main.GetConfig().allowBlendFilesConversion);

        // The values differ from what main reports, so the checks on build show that it keeps its
        // own configuration.
        AssetDatabaseConfig buildConfig;
        buildConfig.targetPlatform = Platform::Android;
        buildConfig.targetRendererTypes = {AssetDatabaseConfig::BgfxRendererTypeFwd(1),
                                           AssetDatabaseConfig::BgfxRendererTypeFwd(8),
                                           AssetDatabaseConfig::BgfxRendererTypeFwd(9)};
        buildConfig.overrideMountLibraryPathForBuild = "libraries/android/";
        buildConfig.maxCompressedImageSize = 512;
        {
            // The inner scope destroys build while main is still alive. The slot must name main
            // during build's life and also after its destruction, and only the end of main empties
            // it.
            AssetDatabase build(buildConfig);
            CHECK(System<AssetDatabase>::GetInternal() == &main);
            CHECK(build.GetConfig().targetPlatform == Platform::Android);
            CHECK(build.GetConfig().overrideMountLibraryPathForBuild == "libraries/android/");
            CHECK(build.GetConfig().maxCompressedImageSize == 512);

            // The call replaces the whole list instead of reordering it: three renderer types go
            // in and the chosen one alone remains.
            build.SetMainRendererType(AssetDatabaseConfig::BgfxRendererTypeFwd(8));
            REQUIRE(build.GetConfig().targetRendererTypes.size() == 1);
            CHECK(build.GetConfig().targetRendererTypes[0] == AssetDatabaseConfig::BgfxRendererTypeFwd(8));
        }
        CHECK(System<AssetDatabase>::GetInternal() == &main);
    }
    CHECK(System<AssetDatabase>::GetInternal() == nullptr);
}

TEST_CASE("The configuration key allowBlendFilesConversion is read by the process-wide form only", "[assets]")
{
    // The workspace has to exist before the databases are built, since the key's effect is checked
    // straight after construction, with no Init in between.
    assets_test::ScratchWorkspace workspace("blend_config", "allowBlendFilesConversion: false\n");
    // Each database is a temporary that is gone at the end of its statement, so the two never
    // coexist. The different results therefore come from the constructor used, not from the slot
    // being taken.
    CHECK_FALSE(AssetDatabase().GetConfig().allowBlendFilesConversion);
    CHECK(AssetDatabase(AssetDatabaseConfig()).GetConfig().allowBlendFilesConversion);
}

TEST_CASE("AssetDatabase is reflected with its bound Load method", "[assets]")
{
    ReflectedTypeBase* type = AssetDatabase::TypeOf();
    CHECK(std::string_view(type->GetName()) == "AssetDatabase");
    CHECK(type->fields.begin() == type->fields.end());
    // REQUIRE stops the test here if the count is wrong, which keeps the index below in range.
    REQUIRE(type->GetMethods().size() == 1);
    const ReflectedMethod& load = type->GetMethods()[0];
    CHECK(std::string_view(load.name) == "Load");
    REQUIRE(load.argsCount == 1);
    CHECK(std::string_view(load.args[0].name).empty());
    CHECK(load.returnType == GetReflectedType<std::shared_ptr<Object>>());

    AssetDatabase database{AssetDatabaseConfig()};
    CHECK(database.GetType() == type);
    const auto material = std::make_shared<TestMaterial>();
    AddRecord(database, "m.asset", {{"1", material}});
    // Invoke works on untyped pointers: args holds the address of each argument and the result is
    // assigned through the second parameter. The variables must therefore have exactly the bound
    // types, here a std::string_view and a std::shared_ptr<Object>, because the compiler can't
    // check them.
    std::string_view address = "m.asset$1";
    void* args[] = {&address};
    std::shared_ptr<Object> result;
    load.Invoke(&database, &result, args);
    CHECK(result == material);
    database.Term();
}

TEST_CASE("Lookups follow the record's ids and the requested type", "[assets]")
{
    AssetDatabase database{AssetDatabaseConfig()};
    const auto material = std::make_shared<TestMaterial>();
    const auto scene = std::make_shared<TestSpecialScene>();
    // Id 3 is present but holds no object, which is a different case from an id the record doesn't
    // know.
    AddRecord(database, "level.asset", {{"1", material}, {"2", scene}, {"3", nullptr}});

    struct Case
    {
        const char* address;
        ReflectedTypeBase* type;
        std::shared_ptr<Object> expected;
    };
    // With an id, the id selects the object and the type then only accepts or rejects it:
    // "level.asset$2" holds a TestSpecialScene, so TestScene matches and TestMaterial gives null.
    // A null type accepts whatever object is found. The empty id 3, the unknown id 9 and the
    // unknown file all give the same null.
    const Case cases[] = {
        // A whole-file address gives the first object of the type, whatever its id.
        {"level.asset", TestScene::TypeOf(), scene},
        {"level.asset", Object::TypeOf(), material},
        {"level.asset", nullptr, material},
        {"level.asset$2", TestScene::TypeOf(), scene},
        {"level.asset$2", TestMaterial::TypeOf(), nullptr},
        {"level.asset$1", nullptr, material},
        {"level.asset$3", nullptr, nullptr},
        {"level.asset$3", Object::TypeOf(), nullptr},
        {"level.asset$9", nullptr, nullptr},
        {"other.asset$1", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // The type is null in several cases, so its name can't be read unconditionally.
        CAPTURE(c.address, c.type ? c.type->GetName() : "null");
        CHECK(database.GetLoaded(AssetPathDescriptor(c.address), c.type) == c.expected);
    }

    // The reverse lookup gives the address that AddRecord stored for the object. An object that
    // was never added gives an empty string, not an error.
    CHECK(database.GetAssetUID(scene) == "level.asset$2");
    CHECK(database.GetAssetFilePath(scene) == "level.asset");
    CHECK(database.GetAssetUID(std::make_shared<TestMaterial>()).empty());
    // A raw pointer is turned back into the shared pointer the database knows. The stranger below
    // lives on the stack with no shared owner, so null is the only valid answer for it.
    CHECK(database.FindSharedPtrFromRaw(scene.get()) == scene);
    CHECK(database.FindSharedPtrFromRaw(nullptr) == nullptr);
    TestMaterial stranger;
    CHECK(database.FindSharedPtrFromRaw(&stranger) == nullptr);
    CHECK(database.Load<TestScene>("level.asset") == scene);

    // Three ids but two objects: the empty id 3 is left out. LoadAll answers whole-file addresses
    // only, so the same file with "$1" gives an empty list.
    std::vector<std::shared_ptr<Object>> all = database.LoadAll("level.asset");
    CHECK(all.size() == 2);
    CHECK(database.LoadAll("level.asset$1").empty());
    database.Term();
}

TEST_CASE("Addresses registered in bulk are found as registered, the last registration of an object winning",
          "[assets]")
{
    AssetDatabase database{AssetDatabaseConfig()};
    // Enough objects for the registrations to be taken in sorted by bucket, then a few more
    // taken in one by one.
    for (const size_t count : {size_t(600), size_t(5)})
    {
        CAPTURE(count);
        // Each round uses its own path, so the ids of the second round can't collide with those of
        // the first.
        const std::string path = "bulk" + std::to_string(count) + ".asset";
        std::vector<std::shared_ptr<Object>> objects;
        for (size_t i = 0; i < count; ++i)
        {
            // The vector keeps every object alive, including objects[3], which is still looked up
            // after its removal.
            objects.push_back(std::make_shared<TestMaterial>());
            database.AddObjectToAsset(AssetPathDescriptor(path, std::to_string(i + 1)), objects.back());
        }
        // Registered again under another id, and one taken out before anything was looked up.
        database.AddObjectToAsset(AssetPathDescriptor(path, "again"), objects[2]);
        // The return value is the id the object was registered under; index 3 was given id 3 + 1 =
        // 4.
        CHECK(database.RemoveObjectFromAsset(objects[3]) == "4");
        for (size_t i = 0; i < count; ++i)
        {
            CAPTURE(i);
            // For the round of five, index 0 expects "bulk5.asset$1", index 2 "bulk5.asset$again",
            // index 3 an empty string and index 4 "bulk5.asset$5".
            const std::string expected = i == 2 ? path + "$again" : i == 3 ? "" : path + "$" + std::to_string(i + 1);
            CHECK(database.GetAssetUID(objects[i]) == expected);
        }
    }
    database.Term();
}

TEST_CASE("Load reports a missing object once per call and reads a file only once", "[assets]")
{
    AssetDatabase database{AssetDatabaseConfig()};
    LogCapture log;

    // An empty address counts as "no asset", not as a missing one, so it gives null without a
    // warning. This is checked first, while the log holds nothing from the calls below.
    CHECK(database.Load("", TestMaterial::TypeOf()) == nullptr);
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);

    // The record was taken from the queue already: no second read is attempted.
    AssetDatabase::Asset* asset = AddRecord(database, "b.asset", {{"1", std::make_shared<TestMaterial>()}});
    // Set by hand because AddRecord doesn't go through the loader. With the flag set, an unknown
    // id is a plain miss and must not put the file in the loading queue again.
    asset->triedToLoad = true;
    // Two identical calls have to give two warnings, so a repeated miss is not silenced.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        CHECK(database.Load("b.asset$9", TestMaterial::TypeOf()) == nullptr);
        CHECK(database.loadingQueue.empty());
    }
    CHECK(log.Count(LogLevel::Warning, "Failed to find asset of type TestMaterial in 'b.asset$9'") == 2);
    CHECK(log.Count(LogLevel::Warning, "Failed to find asset of type ? in 'b.asset$9'") == 0);
    // Without a type the message shows "?" in place of the name. The count of zero just above
    // shows that the typed calls did not produce this form.
    CHECK(database.Load("b.asset$9", nullptr) == nullptr);
    CHECK(log.Count(LogLevel::Warning, "Failed to find asset of type ? in 'b.asset$9'") == 1);

    // A file without a record is queued by its path alone, with the id dropped.
    log.Clear();
    CHECK(database.Load("missing.asset$1", nullptr) == nullptr);
    // One call gives two messages: the failed read names the file without "$1", and the lookup
    // after it names the full address that was asked for.
    CHECK(log.Count(LogLevel::Error, "Asset file not found 'assets/missing.asset'") == 1);
    CHECK(log.Count(LogLevel::Warning, "Failed to find asset of type ? in 'missing.asset$1'") == 1);
    database.Term();
}

TEST_CASE("Asset records keep ids in first-added order and replace objects in place", "[assets]")
{
    AssetDatabase::Asset asset("r.asset");
    CHECK(asset.GetMain() == nullptr);
    // An empty id stands for the first object, so it finds nothing in an empty record and finds an
    // entry once objects have been added.
    CHECK(asset.GetSingleObjectPtr("") == nullptr);
    CHECK_FALSE(asset.triedToLoad);
    CHECK_FALSE(asset.preloaded);

    const auto first = std::make_shared<TestMaterial>();
    const auto second = std::make_shared<TestScene>();
    const auto replacement = std::make_shared<TestMaterial>();
    asset.Add("5", first);
    asset.Add("2", second);
    AssetDatabase::Asset::SingleObject* entry = asset.GetSingleObjectPtr("5");
    REQUIRE(entry != nullptr);
    CHECK(entry->metadata.localId == "5");
    CHECK_FALSE(entry->metadata.errored);
    CHECK(entry->metadata.unloaded);
    // New entries start as unloaded. Clearing the flag here marks the entry, so the check after
    // the second Add can tell a replaced object, which keeps its metadata, from a newly made
    // entry.
    entry->metadata.unloaded = false;

    asset.Add("5", replacement);
    // The ids stay in the order they were added, not sorted, and adding "5" again neither repeats
    // nor moves it. It is still first, so GetMain returns the replacement.
    CHECK(asset.objectIdsList == std::vector<std::string_view>{"5", "2"});
    CHECK(asset.GetMain() == replacement);
    CHECK(asset.GetSingleObjectPtr("5")->obj == replacement);
    CHECK_FALSE(asset.GetSingleObjectPtr("5")->metadata.unloaded);
    CHECK(asset.GetSingleObjectPtr("") != nullptr);
    CHECK(asset.GetSingleObjectPtr("7") == nullptr);
}

TEST_CASE("AssetRef reads type names and ids from binary records and YAML keys", "[assets]")
{
    AssetDatabase::Asset binary("b.bin");
    binary.isBinary = true;
    // Tables offset, then one object record: i32 length 8 and "Material".
    binary.originalBuffer = {16, 0, 0, 0, 8, 0, 0, 0, 'M', 'a', 't', 'e', 'r', 'i', 'a', 'l'};
    // The reference points at the record's length field: the four bytes at offset 4 give 8, and
    // the name fills bytes 8 to 15, exactly up to the end of the buffer. The id is passed in, not
    // read from the record.
    const AssetDatabase::Asset::AssetRef record(4, "3", &binary);
    CHECK(record.IsValid());
    CHECK(record.GetTypeName() == "Material");
    CHECK(record.GetLocalAssetId() == "3");
    CHECK(record.GetParentUID().IsEmpty());
    // Offsets outside the buffer, or names longer than it, give no name rather than a read past the end.
    CHECK(AssetDatabase::Asset::AssetRef(14, "4", &binary).GetTypeName().empty());
    // The buffer has 16 bytes. Offset 14 leaves two, too few for the four-byte length, and offset
    // 400 lies wholly outside.
    CHECK(AssetDatabase::Asset::AssetRef(400, "4", &binary).GetTypeName().empty());
    // Offset 0 means "no record" even when an asset is given; the tables offset is stored there,
    // so no object record can begin at it.
    CHECK_FALSE(AssetDatabase::Asset::AssetRef(0, "4", &binary).IsValid());

    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, "Material$2:\n  __parent: $5\nScene$x$y:\n  a: 1\nPlain:\n  __parent: {a: 1}\n",
                            "refs.asset"));
    AssetDatabase::Asset yaml("refs.asset");
    qx::yaml::NodeRef root = tree.Root();
    // A key is split at its first "$": "Material$2" gives type "Material" and id "2", while
    // "Scene$x$y" gives "Scene" and "x$y". A key without "$", like "Plain", serves as both type
    // and id.
    const AssetDatabase::Asset::AssetRef material(RymlNodeRefDummy(root[size_t(0)]), &yaml);
    const AssetDatabase::Asset::AssetRef scene(RymlNodeRefDummy(root[size_t(1)]), &yaml);
    const AssetDatabase::Asset::AssetRef plain(RymlNodeRefDummy(root[size_t(2)]), &yaml);
    CHECK(material.IsValid());
    CHECK(material.GetTypeName() == "Material");
    CHECK(material.GetLocalAssetId() == "2");
    // The parent is written as "$5" without a file, so it is completed with the path of the asset
    // that holds the reference.
    CHECK(material.GetParentUID() == AssetPathDescriptor("refs.asset$5"));
    CHECK(scene.GetTypeName() == "Scene");
    CHECK(scene.GetLocalAssetId() == "x$y");
    CHECK(scene.GetParentUID().IsEmpty());
    CHECK(plain.GetTypeName() == "Plain");
    CHECK(plain.GetLocalAssetId() == "Plain");
    // The parent of "Plain" is a map instead of an address. That gives an empty result and one
    // warning, not a failure.
    LogCapture log;
    CHECK(plain.GetParentUID().IsEmpty());
    CHECK(log.Count(LogLevel::Warning, "wrong parent node") == 1);
    CHECK_FALSE(AssetDatabase::Asset::AssetRef().IsValid());
}

TEST_CASE("Unloading forgets records and addresses and fires the events", "[assets]")
{
    // The order of construction matters: main comes first and takes the process-wide slot, so
    // build is the second instance whose Term is compared with main's further down.
    AssetDatabase main;
    AssetDatabase build{AssetDatabaseConfig()};
    REQUIRE(System<AssetDatabase>::GetInternal() == &main);

    const auto material = std::make_shared<TestMaterial>();
    AddRecord(main, "a.asset", {{"1", material}});
    AddRecord(main, "b.asset", {{"1", std::make_shared<TestScene>()}});
    // Lists the file as a runtime asset too, under the very key its record has, so that Unload has
    // to clear both containers.
    main.runtimeAssets.insert(main.assets.find("a.asset")->first);

    main.Unload("a.asset");
    CHECK(main.assets.count("a.asset") == 0);
    CHECK(main.runtimeAssets.empty());
    // The test still holds the material, so the object outlives the unloading and only its address
    // is forgotten.
    CHECK(main.GetAssetUID(material).empty());
    CHECK(main.assets.count("b.asset") == 1);
    // Unloading a path without a record is allowed and changes nothing; b.asset is still counted
    // when the event runs below.
    main.Unload("never.asset");

    std::vector<std::string> calls;
    std::vector<size_t> recordsBeforeUnloading;
    // The events are static, so one subscription hears both databases and the argument tells them
    // apart. The handlers capture local variables by reference and must be dropped before this
    // test ends, which main.Term() does.
    AssetDatabase::onBeforeUnloaded.Subscribe([&](AssetDatabase* database) {
        calls.push_back(database == &main ? "before main" : "before build");
        recordsBeforeUnloading.push_back(database->assets.size());
    });
    AssetDatabase::onLoadPersistentAssetsRequest.Subscribe(
        [&](AssetDatabase* database) { calls.push_back(database == &main ? "load main" : "load build"); });

    // The order is fixed: onBeforeUnloaded runs while b.asset is still recorded, then everything
    // is removed, and only then are the persistent assets requested again.
    main.UnloadAll();
    CHECK(main.assets.empty());
    CHECK(main.objectPaths.empty());
    CHECK(calls == std::vector<std::string>{"before main", "load main"});
    // Everything is still there while the event runs.
    CHECK(recordsBeforeUnloading == std::vector<size_t>{1});

    // The second instance's Term fires only onBeforeUnloaded and leaves the handlers in place.
    calls.clear();
    build.Term();
    CHECK(calls == std::vector<std::string>{"before build"});
    // The database is already empty, yet both events fire again. This also proves that build's
    // Term left the subscriptions alone.
    main.UnloadAll();
    CHECK(calls == std::vector<std::string>{"before build", "before main", "load main"});

    // The process-wide Term drops both handler lists, so the next engine run starts clean:
    // the persistent-assets handlers before unloading, the unloading handlers after it.
    calls.clear();
    main.Term();
    CHECK(calls == std::vector<std::string>{"before main"});
    calls.clear();
    // The events are invoked directly, without a database operation, so an empty list of calls can
    // only mean that no handler is left.
    AssetDatabase::onBeforeUnloaded.Invoke(&main);
    AssetDatabase::onLoadPersistentAssetsRequest.Invoke(&main);
    CHECK(calls.empty());
}

TEST_CASE("The database's registrator, its registered types and the asset reference form", "[assets]")
{
    GameLibraryStaticStorageImpl& storage = GameLibraryStaticStorage::Get();
    SystemRegistratorBase* registrator = nullptr;
    for (SystemRegistratorBase* candidate : storage.systemRegistrators)
        if (std::string_view(candidate->systemName) == "AssetDatabase")
            registrator = candidate;
    REQUIRE(registrator != nullptr);
    CHECK(registrator->GetUpdateOrder() == -1000);

    // The created database is expected to take the slot, which works only if no other instance
    // holds it.
    REQUIRE(System<AssetDatabase>::GetInternal() == nullptr);
    // CreateSystem returns a raw pointer and the unique_ptr takes it over, so the reset below
    // destroys the database and thereby frees the slot.
    std::unique_ptr<SystemBase> created(registrator->CreateSystem());
    CHECK(created->GetUpdateOrder() == -1000);
    CHECK(System<AssetDatabase>::GetInternal() == created.get());
    created.reset();
    CHECK(System<AssetDatabase>::GetInternal() == nullptr);

    const auto registered = [&](ReflectedTypeBase* type) {
        return std::find(storage.registeredTypes.begin(), storage.registeredTypes.end(), type) !=
               storage.registeredTypes.end();
    };
    CHECK(registered(AssetDatabase::TypeOf()));
    CHECK(registered(AssetReferenceBase::TypeOf()));

    ReflectedTypeBase* referenceType = AssetReferenceBase::TypeOf();
    CHECK(std::string_view(referenceType->GetName()) == "AssetReferenceBase");
    std::vector<std::string> fieldNames;
    for (const ReflectedField& field : referenceType->fields)
        fieldNames.push_back(field.name);
    // The whole list is compared, which shows that baseSharedPtrType is not reflected and only the
    // path takes part in serialization.
    CHECK(fieldNames == std::vector<std::string>{"pathDescriptor"});

    const AssetReferenceBase fresh;
    CHECK(fresh.pathDescriptor.empty());
    CHECK(fresh.baseSharedPtrType == nullptr);

    // Written as a node holding its one field, and read back from it.
    AssetReferenceBase reference;
    reference.pathDescriptor = "materials/wall.asset$3";
    const std::string text = TextSerializer::SerializeToString(referenceType, &reference, nullptr);
    CHECK(text.find("pathDescriptor: materials/wall.asset$3") != std::string::npos);
    AssetReferenceBase readBack;
    REQUIRE(TextSerializer::DeserializeFromString(referenceType, &readBack, text));
    CHECK(readBack.pathDescriptor == "materials/wall.asset$3");
}

TEST_CASE("Init announces the persistent-assets event with the database that mounted", "[assets]")
{
    assets_test::ScratchWorkspace workspace("init_event");
    std::vector<AssetDatabase*> announced;
    // The subscription must come before Init, which fires the event. The handler refers to the
    // local vector, so main's Term has to remove it before the vector goes away.
    AssetDatabase::onLoadPersistentAssetsRequest.Subscribe([&](AssetDatabase* database) { announced.push_back(database); });
    {
        AssetDatabase main;
        REQUIRE(main.Init());
        AssetDatabase build{AssetDatabaseConfig()};
        REQUIRE(build.Init());
        CHECK(announced == std::vector<AssetDatabase*>{&main, &build});
        // The build instance ends first and main last, because the process-wide Term is the one
        // that drops the handlers.
        build.Term();
        main.Term();
    }
    // Checked outside the inner scope, once both databases are terminated and destroyed but while
    // the workspace still exists.
    assets_test::RequireFileSystemStopped();
}
