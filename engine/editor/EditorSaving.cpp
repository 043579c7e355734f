// Edited assets and their saving: each dirty asset's whole serialized tree is emitted into
// memory, written to a hidden temporary file beside the asset (".name.saving", which the asset
// change listener skips), flushed to the disk and renamed over the asset. A failure at any
// step removes the temporary file, keeps the old file and keeps the asset marked.

#include "editor/Editor.h"

#include "assets/AssetDatabase.h"
#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "editor/InspectorUtils.h"
#include "serialization/Object.h"

#include <qx/yaml/Yaml.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
// Writes the tree of one asset to its file; false (logged) when the file keeps its old bytes.
bool SaveAssetTree(AssetDatabase& database, const std::string& assetPath, const std::string& systemPath,
                   const qx::yaml::Tree& tree, std::string& ioText)
{
    const std::filesystem::path target(systemPath);
    if (target.has_parent_path())
    {
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        if (error)
        {
            LOG_ERROR("Failed to save '%s': %s", systemPath.c_str(), error.message().c_str());
            return false;
        }
    }
    ioText.clear();
    qx::yaml::Emit(tree.Root(), ioText);
    const qx::file_utils::FileWriteResult written =
        qx::file_utils::WriteFileReplacing(systemPath, ioText, qx::file_utils::TemporaryFileName::Hidden);
    if (!written)
    {
        LOG_ERROR("Failed to save '%s': %s", systemPath.c_str(), std::strerror(written.error));
        return false;
    }
    database.OnFileSaved(assetPath);
    return true;
}
} // namespace

void Editor::SetDirty(std::shared_ptr<Object> dirtyObj)
{
    if (!dirtyObj)
    {
        LOG_ERROR("Trying to SetDirty nullptr");
        return;
    }
    Editor* editor = Get();
    AssetDatabase* database = AssetDatabase::Get();
    if (!editor || (database && database->IsTempObject(dirtyObj)))
        return;
    const std::string_view path = database ? database->GetAssetFilePath(dirtyObj) : std::string_view();
    editor->dirtyObjs.insert(std::move(dirtyObj));
    if (!path.empty())
        database->OnFileEditedInMemory(path);
}

void Editor::SetDirty(std::string_view filePath)
{
    Editor* editor = Get();
    AssetDatabase* database = AssetDatabase::Get();
    if (!editor || (database && database->IsTempObjectPath(filePath)))
        return;
    if (database)
        database->OnFileEditedInMemory(filePath);
    editor->dirtyPaths.emplace(filePath);
}

void Editor::ForgetDirty(std::string_view filePath)
{
    dirtyPaths.erase(std::string(filePath));
    const AssetDatabase* database = AssetDatabase::Get();
    if (!database)
        return;
    std::erase_if(dirtyObjs, [&](const std::shared_ptr<Object>& object) { return database->GetAssetFilePath(object) == filePath; });
}

bool Editor::SaveAllDirty()
{
    // An inspector edit whose widget is still open belongs in what is saved.
    InspectorUtils::FlushPendingFieldChange(true);
    if (!HasUnsavedFiles())
        return true;
    QX_PROFILE_FUNCTION();
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
    {
        LOG_ERROR("Failed to save %zu edited assets: no asset database", dirtyObjs.size() + dirtyPaths.size());
        return false;
    }

    bool allSaved = true;
    for (const std::shared_ptr<Object>& object : dirtyObjs)
    {
        const std::string_view path = database->GetAssetFilePath(object);
        if (!path.empty())
        {
            database->OnFileEditedInMemory(path);
            dirtyPaths.emplace(path);
        }
        else
        {
            LOG_ERROR("no path exist for asset '%s'", object->GetDbgName().c_str());
            allSaved = false;
        }
    }
    dirtyObjs.clear();

    std::unordered_set<std::string> unsaved;
    std::string text;
    for (const std::string& path : dirtyPaths)
    {
        const std::string systemPath = database->AssetFilePathToSystemPath(path);
        const std::shared_ptr<qx::yaml::Tree> tree = database->GetOriginalSerializedAssetTree(path);
        if (!tree)
        {
            // Nothing in memory to write: the mark is dropped and the file left alone.
            LOG_ERROR("Failed to find asset tree '%s' for saving", systemPath.c_str());
            allSaved = false;
            continue;
        }
        if (!SaveAssetTree(*database, path, systemPath, *tree, text))
        {
            unsaved.insert(path);
            allSaved = false;
        }
    }
    dirtyPaths = std::move(unsaved);
    return allSaved;
}
