// Enumeration of the virtual file system and the asset info cache: a folder two mounts
// provide, asset file paths, the case-insensitive order of the cache, records from YAML keys,
// from importers and from runtime objects, searches by type and text, the dirty flag, and
// modification times.

#include "CatalogTestSupport.h"

#include "core/StringsStorage.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <chrono>

using namespace catalog_test;
using assets_test::WriteFile;

namespace
{
std::vector<std::string> Sorted(std::vector<std::string> entries)
{
    std::sort(entries.begin(), entries.end());
    return entries;
}

long CountOf(const std::vector<std::string>& entries, std::string_view entry)
{
    return std::count(entries.begin(), entries.end(), std::string(entry));
}
} // namespace

TEST_CASE("A folder two mounts provide is listed twice with folders but enumerated once", "[assets]")
{
    CatalogWorkspace w("enum_two_mounts");
    WriteFile("game/shared/a.asset", "{}");
    WriteFile("game/shared/deep/d.asset", "{}");
    WriteFile("extra/shared/b.asset", "{}");
    WriteFile("extra/only/e.asset", "{}");
    REQUIRE(w.database.Mount("extra", "assets/"));

    std::vector<std::string> withFolders;
    AssetDatabase::GetAllFilesInPath("assets/", withFolders, true, true);
    CHECK(CountOf(withFolders, "assets/shared") == 2);
    CHECK(CountOf(withFolders, "assets/shared/a.asset") == 1);
    CHECK(CountOf(withFolders, "assets/shared/b.asset") == 1);
    CHECK(CountOf(withFolders, "assets/shared/deep/d.asset") == 1);
    CHECK(CountOf(withFolders, "assets/only/e.asset") == 1);

    // Depth first: a folder's contents come right after the folder's first report.
    const auto firstShared = std::find(withFolders.begin(), withFolders.end(), "assets/shared");
    REQUIRE(firstShared != withFolders.end());
    const auto sharedEnd = std::find_if(firstShared + 1, withFolders.end(),
                                        [](const std::string& e) { return !e.starts_with("assets/shared/"); });
    CHECK(std::distance(firstShared + 1, sharedEnd) == 4); // a, b, deep, deep/d in some order

    // Without recursion only the top level; without folders only files.
    std::vector<std::string> flat;
    AssetDatabase::GetAllFilesInPath("assets", flat, false, true);
    CHECK(Sorted(flat) == std::vector<std::string>{"assets/only", "assets/shared", "assets/shared"});
    std::vector<std::string> filesOnly;
    AssetDatabase::GetAllFilesInPath("assets/shared", filesOnly, true, false);
    CHECK(Sorted(filesOnly) ==
          std::vector<std::string>{"assets/shared/a.asset", "assets/shared/b.asset", "assets/shared/deep/d.asset"});

    // Relative to the assets root: asset file paths.
    CHECK(Sorted(w.database.GetAllAssetFilePathsInAssetsFolder("", false, true)) ==
          std::vector<std::string>{"only/e.asset", "shared/a.asset", "shared/b.asset", "shared/deep/d.asset"});
    CHECK(Sorted(w.database.GetAllAssetFilePathsInAssetsFolder("shared/deep", true, true)) ==
          std::vector<std::string>{"shared/deep/d.asset"});

    // A missing folder lists as empty, without a log line.
    std::vector<std::string> missing;
    AssetDatabase::GetAllFilesInPath("assets/nowhere", missing, true, true);
    CHECK(missing.empty());
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("The library variant lists paths relative to the library root", "[assets]")
{
    CatalogWorkspace w("enum_library");
    WriteFile("library/models/rock.qxt/converted", "x");
    WriteFile("library/models/rock.qxt/importSettings", "y");
    CHECK(Sorted(w.database.GetAllAssetFilePathsInLibraryFolder("models", false, true)) ==
          std::vector<std::string>{"models/rock.qxt/converted", "models/rock.qxt/importSettings"});
}

TEST_CASE("The info cache sorts case-insensitively and reads every key, importer and runtime object", "[assets]")
{
    CatalogWorkspace w("enum_cache");
    WriteFile("game/B.asset", "CtTexture$7:\n  name: b\n");
    WriteFile("game/a.asset", "CtSpecialTexture$1:\n  level: 2\nCtSound:\n  name: bare\nNoSuchType$3: {}\n");
    WriteFile("game/c/rock.qxt", "abc");
    WriteFile("game/c/rock.qxt.meta", "QxtMeta:\n  scale: 2\n");
    WriteFile("game/c/unknown.zzz", "?");
    WriteFile("game/c/broken.asset", "CtTexture$1: [unclosed\n");
    const auto runtime = std::make_shared<CtTexture>();
    w.database.AddRuntimeObject("runtime/generated.asset", runtime);

    w.log.Clear();
    w.database.CacheAllAssetsInfo();
    CHECK_FALSE(w.database.cachedAllAssetsInfoDirty);

    std::vector<std::string> addresses;
    std::vector<const ReflectedTypeBase*> types;
    for (const AssetDatabase::ObjectInfo& info : w.database.cachedAllAssetsInfo)
    {
        addresses.emplace_back(info.path.GetFullPath());
        types.push_back(info.type);
    }
    // a.asset before B.asset; a bare key is both type name and id; the importer's objects
    // (and the settings file's entry) follow; the runtime asset comes last.
    CHECK(addresses == std::vector<std::string>{"a.asset$1", "a.asset$CtSound", "a.asset$3", "B.asset$7", "c/rock.qxt$mesh",
                                                "c/rock.qxt$settings", "c/rock.qxt.meta$QxtMeta",
                                                "runtime/generated.asset$CtTexture"});
    CHECK(types == std::vector<const ReflectedTypeBase*>{CtSpecialTexture::TypeOf(), CtSound::TypeOf(), nullptr,
                                                         CtTexture::TypeOf(), QxtMesh::TypeOf(), QxtMeta::TypeOf(),
                                                         QxtMeta::TypeOf(), CtTexture::TypeOf()});
}

TEST_CASE("Searches filter by base type and by text anywhere in the address, in either case", "[assets]")
{
    CatalogWorkspace w("enum_search");
    WriteFile("game/levels/forest.asset", "CtTexture$bark:\n  name: bark\nCtSpecialTexture$moss:\n  level: 1\nCtSound$wind: {}\n");
    WriteFile("game/ui/Icons.asset", "CtSpecialTexture$Arrow: {}\nMystery$1: {}\n");

    struct Case
    {
        ReflectedTypeBase* type;
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {nullptr, "", {"levels/forest.asset$bark", "levels/forest.asset$moss", "levels/forest.asset$wind", "ui/Icons.asset$Arrow", "ui/Icons.asset$1"}},
        {CtTexture::TypeOf(), "", {"levels/forest.asset$bark", "levels/forest.asset$moss", "ui/Icons.asset$Arrow"}},
        {CtSpecialTexture::TypeOf(), "", {"levels/forest.asset$moss", "ui/Icons.asset$Arrow"}},
        {nullptr, "ICONS", {"ui/Icons.asset$Arrow", "ui/Icons.asset$1"}},
        {nullptr, "arrow", {"ui/Icons.asset$Arrow"}},   // the id is searched too
        {CtSound::TypeOf(), "FOREST.ASSET$W", {"levels/forest.asset$wind"}},
        {Object::TypeOf(), "", {"levels/forest.asset$bark", "levels/forest.asset$moss", "levels/forest.asset$wind", "ui/Icons.asset$Arrow"}},
        {CtTexture::TypeOf(), "nothing", {}},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.text, c.type ? c.type->GetName() : "any");
        AssetDatabase::SearchFilter filter;
        filter.type = c.type;
        filter.fileNameMustContain = c.text;
        CHECK(w.database.FindAllAssetFullPaths(filter) == c.expected);
    }
}

TEST_CASE("A search rebuilds the cache only when it is dirty, and sees an added object at once", "[assets]")
{
    CatalogWorkspace w("enum_dirty");
    WriteFile("game/a.asset", "CtTexture$1: {}\n");
    AssetDatabase::SearchFilter textures;
    textures.type = CtTexture::TypeOf();
    CHECK(w.database.cachedAllAssetsInfoDirty);
    CHECK(w.database.FindAllAssetFullPaths(textures) == std::vector<std::string>{"a.asset$1"});
    CHECK_FALSE(w.database.cachedAllAssetsInfoDirty);

    // Not kept up to date between rebuilds: a new file is seen only after something dirties the cache.
    WriteFile("game/b.asset", "CtTexture$2: {}\n");
    CHECK(w.database.FindAllAssetFullPaths(textures) == std::vector<std::string>{"a.asset$1"});

    const auto added = std::make_shared<CtTexture>();
    w.database.AddObjectToAsset("a.asset", added);
    CHECK(w.database.cachedAllAssetsInfoDirty);
    // The new object is in memory only; b.asset is on disk; both are seen after the rebuild.
    CHECK(w.database.FindAllAssetFullPaths(textures) == std::vector<std::string>{"a.asset$1", "b.asset$2"});

    const auto runtime = std::make_shared<CtTexture>();
    w.database.AddRuntimeObject("mem/x.asset", runtime);
    CHECK(w.database.FindAllAssetFullPaths(textures) ==
          std::vector<std::string>{"a.asset$1", "b.asset$2", "mem/x.asset$CtTexture"});
    w.database.RemoveObjectFromAsset(runtime);
    CHECK(w.database.cachedAllAssetsInfoDirty);
}

TEST_CASE("Modification times are read once, missing files give 0, in-memory edits win", "[assets]")
{
    CatalogWorkspace w("enum_mtime");
    WriteFile("game/a.asset", "{}");
    const uint64_t first = w.database.GetLastModificationTime("a.asset");
    CHECK(first != 0);
    CHECK(w.database.fileModificationDates.count("a.asset") == 1);

    // Served from the map afterwards, even when the file changes on disk.
    std::filesystem::last_write_time("game/a.asset", std::filesystem::last_write_time("game/a.asset") + std::chrono::hours(5));
    CHECK(w.database.GetLastModificationTime("a.asset") == first);

    CHECK(w.database.GetLastModificationTime("missing.asset") == 0);
    CHECK(w.database.fileModificationDates.count("missing.asset") == 1);

    w.database.assetFilePathEditedTimestamps[StringsStorage::GetView("a.asset")] = 123;
    CHECK(w.database.GetLastModificationTime("a.asset") == 123);

    // A fresh read after the cached entry is dropped sees the new time.
    w.database.assetFilePathEditedTimestamps.clear();
    w.database.fileModificationDates.clear();
    CHECK(w.database.GetLastModificationTime("a.asset") == first + 5 * 3600);
}
