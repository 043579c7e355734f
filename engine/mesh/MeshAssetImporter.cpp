// The model importer: the up-to-date test against the library meta, the conversion of a
// source (Blender file to GLB, glTF to a FullMeshAsset in the binary object form), the load of
// the library copy, the object list of a converted file, and the Blender run.
//
// The library copy ("MeshAsset") is written before its meta ("meta"), and a stale meta is
// removed first: a meta that says "up to date" is only ever left over a complete copy, so a
// failed write makes the next load convert again.

#include "mesh/MeshAssetImporter.h"

#include "assets/AssetDatabase.h"
#include "core/BinaryBuffer.h"
#include "core/Compression.h"
#include "core/ExternalProgram.h"
#include "core/Logging.h"
#include "core/Platform.h"
#include "core/StringUtils.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "mesh/FullMeshAsset.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "render/Texture.h"
#include "serialization/AssetPathDescriptor.h"
#include "serialization/BinarySerializer.h"
#include "serialization/BinarySerializerContext.h"

#include <filesystem>
#include <system_error>

namespace
{
/// The record a current library copy carries: the importer version and the modification
/// times of the source and of its ".meta" (name lists empty).
LibraryMeshMeta ExpectedMeta(int importerVersion, const AssetDatabase_BinaryImporterHandle& handle)
{
    LibraryMeshMeta expected;
    expected.importerVersion = importerVersion;
    if (handle.database)
    {
        const std::string assetPath(handle.GetAssetFilePath());
        expected.lastAssetChangeTime = handle.database->GetLastModificationTime(assetPath);
        expected.lastMetaChangeTime = handle.database->GetLastModificationTime(assetPath + ".meta");
    }
    return expected;
}

/// True when stored describes a copy made from what expected describes.
bool IsCurrent(const LibraryMeshMeta& stored, const LibraryMeshMeta& expected)
{
    return stored.importerVersion != -1 && stored.importerVersion == expected.importerVersion &&
           stored.lastAssetChangeTime == expected.lastAssetChangeTime && stored.lastMetaChangeTime == expected.lastMetaChangeTime;
}

/// The path made absolute against the current folder, lexically (links are not resolved).
std::string Absolute(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

/// Removes the library file of id (a stale meta); true when none is left.
bool RemoveLibraryFile(const AssetDatabase_BinaryImporterHandle& handle, std::string_view id)
{
    const std::string systemPath = handle.GetLibrarySystemPathFromId(id);
    if (systemPath.empty())
        return false;
    std::error_code error;
    std::filesystem::remove(systemPath, error);
    return !error;
}

/// The conversion of one model source into the library. False, with one error line, when the
/// library is not left holding a current copy.
bool Convert(const MeshAssetImporter& importer, AssetDatabase_BinaryImporterHandle& handle, LibraryMeshMeta expectedMeta)
{
    QX_PROFILE_FUNCTION();
    AssetDatabase& database = *handle.database;
    const AssetDatabaseConfig& config = database.GetConfig();
    const std::string assetPath(handle.GetAssetFilePath());

    handle.SetLoadingStatus("Converting mesh");
    ModelMeta meta;
    handle.ReadMeta(false, &meta, ModelMeta::TypeOf(), "meta");

    const std::string originalAssetPathReal = database.AssetFilePathToSystemPath(assetPath);
    const bool isBlendFile = AssetDatabase::GetFileExtension(assetPath) == "blend";
    const bool conversionFromBlendAllowed = config.allowBlendFilesConversion;

    const float totalConversionStagesCount = float(3 + (meta.importTextures ? 1 : 0) + (isBlendFile && conversionFromBlendAllowed ? 1 : 0) +
                                                   (meta.precalculatePhysics ? 1 : 0));
    float currentStage = 0.0f;

    std::string fileToRead = originalAssetPathReal;
    if (isBlendFile)
    {
        const std::string glbFile = originalAssetPathReal.substr(0, originalAssetPathReal.size() - 6) + ".glb";
        if (conversionFromBlendAllowed)
        {
            handle.SetLoadingStatus("Convering blend file to glb");
            const std::string tempFile = database.TempFilePathToSystemPath("blenderToGlb.glb");
            const std::string targetFile = config.convertBlendFilesToAssetFolder ? glbFile : tempFile;
            if (MeshAssetImporter::ConvertBlendToGlb(handle, originalAssetPathReal, targetFile, meta))
                fileToRead = targetFile;
            else
            {
                LOG_ERROR("Failed to Convert Blend to Glb");
                if (config.convertBlendFilesToAssetFolder)
                    return false;
                LOG_WARNING("Will try to load glb file at '%s' instead", glbFile.c_str());
                fileToRead = glbFile;
            }
            currentStage += 1.0f;
            handle.SetLoadingProgress(currentStage, totalConversionStagesCount);
        }
        else
        {
            LOG("Conversion from blend files is not allowed in config. Will try to load glb file at '%s' instead", glbFile.c_str());
            fileToRead = glbFile;
        }
    }

    const std::shared_ptr<FullMeshAsset> asset = std::make_shared<FullMeshAsset>();
    std::unordered_map<std::string, std::shared_ptr<Material>> mockMaterials;
    for (const ModelMetaMaterialMapping& mapping : meta.materialMappings)
        mockMaterials[mapping.from] = std::make_shared<Material>();

    if (!MeshAssetImporter::ImportUsingTinyGltf(fileToRead, handle, asset, meta, mockMaterials, currentStage, totalConversionStagesCount))
    {
        LOG_ERROR("Failed to Import Glb Using tinygltf");
        return false;
    }

    // References to a placeholder are written as references to the material asset it stands
    // for; the placeholders themselves are never stored.
    // References to objects outside the document (the model's textures) are written by their
    // addresses in the database.
    BinarySerializerContext context;
    context.database = &database;
    for (const ModelMetaMaterialMapping& mapping : meta.materialMappings)
    {
        const std::shared_ptr<Object> placeholder = mockMaterials[mapping.from];
        context.mockObjectsUids.try_emplace(placeholder, StringsStorage::GetView(AssetPathDescriptor(mapping.to.pathDescriptor).GetFullPath()));
    }
    const std::shared_ptr<FullMeshAsset> root = asset;
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<FullMeshAsset>>(), &root, context);
    currentStage += 1.0f;
    handle.SetLoadingProgress(currentStage, totalConversionStagesCount);

    for (const std::shared_ptr<Mesh>& mesh : asset->meshes)
        expectedMeta.listOfMeshes.push_back(mesh ? mesh->name : std::string());
    for (const std::shared_ptr<MeshAnimation>& animation : asset->animations)
        expectedMeta.listOfAnimations.push_back(animation ? animation->name : std::string());
    expectedMeta.listOfMaterials = asset->materialNames;
    for (const std::string& textureName : asset->textureNames)
        expectedMeta.listOfTextures.push_back(FormatString("%stexture", textureName.c_str()));

    BinaryBuffer bytes;
    bytes.buffer.assign(context.buffer.begin, context.buffer.begin + context.buffer.TotalSize());
    if (importer.compress && !Compression::Compress(bytes))
    {
        handle.LogError("Failed to compress the converted mesh");
        return false;
    }

    // A meta left from an earlier conversion must not outlive a copy that fails to be written.
    if (!RemoveLibraryFile(handle, "meta"))
    {
        handle.LogError("Failed to remove the stale library meta");
        return false;
    }
    handle.EnsureForderForLibraryFileExists("MeshAsset");
    if (!handle.WriteToLibraryFile("MeshAsset", bytes.buffer))
    {
        handle.LogError("Failed to write the converted mesh to the library");
        return false;
    }
    if (!handle.WriteLibraryMeta(&expectedMeta, LibraryMeshMeta::TypeOf(), "meta"))
    {
        handle.LogError("Failed to write the library meta of the converted mesh");
        return false;
    }
    currentStage += 1.0f;
    handle.SetLoadingProgress(currentStage, totalConversionStagesCount);
    LOG("Converted mesh '%s'", assetPath.c_str());
    return true;
}
} // namespace

std::vector<std::string> MeshAssetImporter::GetListOfAcceptableFileExtentions() const
{
    return {"blend", "glb", "gltf", "fbx"};
}

ReflectedTypeBase* MeshAssetImporter::GetMetaType() const
{
    return ModelMeta::TypeOf();
}

void MeshAssetImporter::GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos, const AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    LibraryMeshMeta stored;
    if (!databaseHandle.ReadMeta(true, &stored, LibraryMeshMeta::TypeOf(), "meta"))
        return;
    if (!IsCurrent(stored, ExpectedMeta(importerVersion, databaseHandle)))
        return;
    for (const std::string& name : stored.listOfMeshes)
        outObjectInfos.emplace_back(Mesh::TypeOf(), name);
    for (const std::string& name : stored.listOfAnimations)
        outObjectInfos.emplace_back(MeshAnimation::TypeOf(), name);
    for (const std::string& name : stored.listOfMaterials)
        outObjectInfos.emplace_back(Material::TypeOf(), name);
    for (const std::string& name : stored.listOfTextures)
        outObjectInfos.emplace_back(Texture::TypeOf(), name);
    outObjectInfos.emplace_back(FullMeshAsset::TypeOf(), "FullMeshAsset");
}

bool MeshAssetImporter::ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    QX_PROFILE_FUNCTION();
    databaseHandle.Log("Importing...");
    databaseHandle.SetLoadingProgress(0.0f, 1.0f);
    if (!databaseHandle.database)
    {
        databaseHandle.LogError("No asset database to import a model with");
        return false;
    }
    AssetDatabase& database = *databaseHandle.database;
    const bool convertionAllowed = databaseHandle.ConvertionAllowed();
    const LibraryMeshMeta expectedMeta = ExpectedMeta(importerVersion, databaseHandle);

    bool needRebuild = database.GetConfig().forceReconvert;
    if (!needRebuild && convertionAllowed)
    {
        LibraryMeshMeta stored;
        needRebuild = !databaseHandle.ReadMeta(true, &stored, LibraryMeshMeta::TypeOf(), "meta") || !IsCurrent(stored, expectedMeta);
    }

    // A failed conversion has logged why.
    if (needRebuild && !Convert(*this, databaseHandle, expectedMeta))
        return false;

    // Reads the library copy into meshAsset; on failure the line that says why.
    std::shared_ptr<FullMeshAsset> meshAsset;
    const auto readLibraryCopy = [&]() -> const char* {
        std::vector<uint8_t> bytes;
        bool bufferLoaded = databaseHandle.ReadFromLibraryFile("MeshAsset", bytes);
        if (bufferLoaded && compress)
        {
            BinaryBuffer compressed;
            compressed.buffer = std::move(bytes);
            BinaryBuffer decompressed;
            bufferLoaded = Compression::Decompress(compressed, decompressed);
            bytes = std::move(decompressed.buffer);
        }
        if (!bufferLoaded)
            return convertionAllowed ? "Failed to load the converted mesh from the library" : "Buffer not loaded, but conversion not allowed";

        // The document is read through the handle: its references (to its own objects, to
        // mapped material assets) are set by the loading pass once every object of the pass
        // exists, and the pass runs the objects' after-load callbacks then.
        QX_PROFILE_SCOPE("deserialize");
        BinarySerializerContext context;
        context.database = &database;
        context.databaseHandle = &databaseHandle;
        context.types = &database.GetTypeRegistry();
        context.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
        context.assetFilePath = std::string(databaseHandle.GetAssetFilePath());
        std::vector<BinaryDocumentObject> objects;
        if (BinarySerializer::ReadDocument(context, objects) && !objects.empty())
            meshAsset = std::dynamic_pointer_cast<FullMeshAsset>(objects.front().object);
        // Requests queued for fields of discarded objects keep those objects alive until the
        // pass sets them.
        if (!meshAsset)
            return "The library copy of the model holds no FullMeshAsset";
        // The asset is addressed as "FullMeshAsset", the objects it owns by their document ids.
        databaseHandle.AddAssetToLoaded("FullMeshAsset", meshAsset);
        for (size_t i = 1; i < objects.size(); ++i)
            databaseHandle.AddAssetToLoaded(objects[i].id, objects[i].object);
        for (const BinaryDocumentObject& entry : objects)
            database.objectsCreatedDuringLoading.push_back(entry.object);
        return nullptr;
    };

    const char* failure = readLibraryCopy();
    // A copy lost or damaged under a current meta (removed by hand, a disk error) would fail
    // every load until the source changed: where conversion is allowed the source is converted
    // once more, and only a second failure fails the import.
    if (failure && convertionAllowed && !needRebuild)
    {
        databaseHandle.Log("The library copy of the model is missing or damaged; converting it again");
        if (!Convert(*this, databaseHandle, expectedMeta))
            return false;
        failure = readLibraryCopy();
    }
    if (failure)
    {
        databaseHandle.LogError(failure);
        return false;
    }
    for (size_t iTexture = 0; iTexture < meshAsset->textureNames.size(); ++iTexture)
    {
        const TextureMeta textureMeta = iTexture < meshAsset->textureMetas.size() ? meshAsset->textureMetas[iTexture] : TextureMeta();
        Texture::ImportTextureFromRawContainer(nullptr, 0, "textures/" + meshAsset->textureNames[iTexture], databaseHandle, textureMeta);
    }
    databaseHandle.AddDependsOn(meshAsset, std::string(databaseHandle.GetAssetFilePath()) + ".meta");
    // Imported outside a loading pass (a direct call): one runs now to set the references, the
    // textures' among them. The file counts as loaded, as after a pass's own import, so the
    // references into it do not import it a second time.
    if (!database.isInsideLoadingQueue)
    {
        if (const auto record = database.assets.find(databaseHandle.GetAssetFilePath()); record != database.assets.end() && record->second)
        {
            record->second->triedToLoad = true;
            record->second->preloaded = true;
        }
        database.ProcessLoadingQueue();
    }
    return true;
}

bool MeshAssetImporter::ConvertBlendToGlb(AssetDatabase_BinaryImporterHandle& databaseHandle, const std::string& inFile, const std::string& outFile,
                                          const ModelMeta& meta)
{
    QX_PROFILE_FUNCTION();
    if (!databaseHandle.database)
    {
        databaseHandle.LogError("No asset database to find the Blender converter script with");
        return false;
    }
    const char* program = qx::platform::Current() == Platform::Windows ? "blender.exe" : "blender";
    ExternalProgram::RunOptions options;
    options.environment = {
        std::string("QUORVEX_BLENDER_EXPORTER_ANIMATIONS_DEFORM_BONES_ONLY=") + (meta.animations.deformBonesOnly ? "True" : "False"),
        "QUORVEX_BLENDER_EXPORTER_OUTPUT_FILE=" + Absolute(outFile),
    };
    const std::string script = Absolute(databaseHandle.database->GetToolPath("BlenderToGlb.py"));
    return ExternalProgram::CallApp(program, {"-b", Absolute(inFile), "--python", script}, options);
}
