#pragma once
// Fixtures of the model importer tests: a scratch project ("game" mounted as the assets,
// "library" as the library) whose database imports models and textures with the registered
// importers, a stand-in renderer with hand-made default assets for it, conversions counted
// from the importer's "Converted mesh" lines, and small models written by tinygltf.

#include "GltfTestSupport.h"

#include "assets/AssetDatabase.h"
#include "assets/AssetTestSupport.h"
#include "mesh/FullMeshAsset.h"
#include "mesh/MeshAssetImporter.h"
#include "scene/SceneTestSupport.h"

#include <catch2/catch.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace model_tests
{
namespace fs = std::filesystem;

/// The configuration of a project: its mounts, the build's tools folder, and conversion when allowed.
inline std::string ConfigText(bool conversion)
{
    return std::string("mountAssets: [game]\nmountLibraries: [library]\ntoolsDir: \"") + QX_TEST_TOOLS_DIR + "\"\n" +
           (conversion ? "assetConvertionEnabled: true\n" : "");
}

/// A model of one triangle mesh named meshName, its node "node".
inline void TriangleModel(gltf_tests::ModelBuilder& b, const std::string& meshName = "Tri")
{
    b.Mesh(meshName, {b.Triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 1, 0, 0, 1, 0, 0, 1})});
    b.Scene({b.Node("node", 0)});
}

/// A stand-in "blender" first on PATH while it lives. It appends its arguments and the two
/// converter variables to a record, then copies the prepared GLB (when there is one) to the
/// output file and exits 0, or exits 1.
class FakeBlender
{
public:
    FakeBlender()
        : m_folder(fs::path(QX_TEST_SCRATCH_DIR) / "model_fake_blender")
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        const fs::path script = m_folder / "blender";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "record='"
                              << RecordPath().string() << "'\nresult='" << ResultPath().string()
                              << "'\n"
                                 "for a in \"$@\"; do printf 'ARG %s\\n' \"$a\" >> \"$record\"; done\n"
                                 "printf 'DEFORM %s\\n' \"$QUORVEX_BLENDER_EXPORTER_ANIMATIONS_DEFORM_BONES_ONLY\" >> \"$record\"\n"
                                 "printf 'OUT %s\\n' \"$QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE\" >> \"$record\"\n"
                                 "[ -f \"$result\" ] || exit 1\n"
                                 "mkdir -p \"$(dirname \"$QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE\")\" || exit 1\n"
                                 "cp \"$result\" \"$QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE\" || exit 1\n";
        fs::permissions(script, fs::perms::owner_all, fs::perm_options::add);
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        setenv("PATH", (m_folder.string() + ":" + m_savedPath).c_str(), 1);
    }
    ~FakeBlender() { setenv("PATH", m_savedPath.c_str(), 1); }
    FakeBlender(const FakeBlender&) = delete;
    FakeBlender& operator=(const FakeBlender&) = delete;

    /// Blender "succeeds" with this model from now on.
    void Succeed(gltf_tests::ModelBuilder& builder) { builder.Write(ResultPath().string(), true); }

    /// What the runs recorded: each argument, then the two variables, per run.
    struct Run
    {
        std::vector<std::string> args;
        std::string deform;
        std::string out;
    };
    std::vector<Run> Runs() const
    {
        std::vector<Run> runs(1);
        std::ifstream in(RecordPath());
        for (std::string line; std::getline(in, line);)
        {
            const size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank), value = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (key == "ARG")
                runs.back().args.push_back(value);
            else if (key == "DEFORM")
                runs.back().deform = value;
            else if (key == "OUT")
            {
                runs.back().out = value;
                runs.emplace_back();
            }
        }
        runs.pop_back();
        return runs;
    }

private:
    fs::path RecordPath() const { return m_folder / "record.txt"; }
    fs::path ResultPath() const { return m_folder / "result.glb"; }
    fs::path m_folder;
    std::string m_savedPath;
};

class Project
{
public:
    explicit Project(std::string_view name, bool conversion = true, AssetDatabaseConfig config = {})
        : workspace(name, ConfigText(conversion))
    {
        fs::create_directories("game");
        defaults = std::make_shared<DefaultRenderAssets>();
        defaults->whiteTexture = std::make_shared<Texture>();
        defaults->defaultNormalTexture = std::make_shared<Texture>();
        defaults->defaultMaterial = std::make_shared<Material>();
        render = std::make_unique<Render>();
        Start(config);
    }
    ~Project()
    {
        Stop();
        render.reset();
    }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    /// A new database on the same folders (a later run of the engine).
    void Restart(AssetDatabaseConfig config = {})
    {
        Stop();
        Start(config);
    }
    void SetConversion(bool conversion) { workspace.SetConfig(ConfigText(conversion)); }

    /// Writes the model as game/path (GLB unless path ends in ".gltf") with the modification time seconds.
    void WriteModel(const std::string& path, gltf_tests::ModelBuilder& builder, int64_t seconds = 1700000000)
    {
        fs::create_directories(fs::path("game/" + path).parent_path());
        builder.Write("game/" + path, path.size() < 5 || path.substr(path.size() - 5) != ".gltf");
        SetTime(path, seconds);
    }
    void WriteText(const std::string& path, std::string_view text, int64_t seconds = 1700000000)
    {
        assets_test::WriteFile("game/" + path, text);
        SetTime(path, seconds);
    }
    /// Sets the modification time of an asset file and forgets the cached one.
    void SetTime(const std::string& path, int64_t seconds)
    {
        const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
        fs::last_write_time("game/" + path, time);
        database->fileModificationDates.erase(path);
    }

    std::shared_ptr<FullMeshAsset> Load(const std::string& path) { return database->Load<FullMeshAsset>(path + "$FullMeshAsset"); }
    /// Conversions run since the project was made.
    int Conversions() const { return log.Count(LogLevel::Info, "Converted mesh '"); }

    /// The library meta of path; false when none is readable.
    bool Record(const std::string& path, LibraryMeshMeta& out) const
    {
        AssetDatabase_BinaryImporterHandle handle(database.get(), path);
        return handle.ReadMeta(true, &out, LibraryMeshMeta::TypeOf(), "meta");
    }
    std::vector<AssetImporter::ObjectInfo> Objects(const std::string& path)
    {
        std::vector<AssetImporter::ObjectInfo> out;
        AssetDatabase_BinaryImporterHandle handle(database.get(), path);
        Importer().GetListOfObjectInfos(out, handle);
        return out;
    }
    MeshAssetImporter& Importer()
    {
        auto* importer = dynamic_cast<MeshAssetImporter*>(database->GetAssetImporter("glb").get());
        REQUIRE(importer != nullptr);
        return *importer;
    }

    scene_tests::RegistryScope registry;
    assets_test::ScratchWorkspace workspace;
    std::shared_ptr<DefaultRenderAssets> defaults;
    std::unique_ptr<Render> render;
    std::unique_ptr<AssetDatabase> database;
    assets_test::LogCapture log;

private:
    void Start(const AssetDatabaseConfig& config)
    {
        database = std::make_unique<AssetDatabase>(config);
        REQUIRE(database->Init());
        render->defaultAssetsPerDatabase[database.get()] = defaults;
    }
    void Stop()
    {
        if (!database)
            return;
        render->defaultAssetsPerDatabase.erase(database.get());
        database->Term();
        database.reset();
    }
};
} // namespace model_tests
