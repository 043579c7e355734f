// The editor's loading entry: forwards to the engine's asset database.

#include "editor/EditorAssetDatabase.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"

// Passes both loads on to the engine's asset database, looked up anew on every call, so no pointer
// to it is kept here. Without a database the callers get null or an empty list.
REFLECT_BEGIN(EditorAssetDatabase)
REFLECT_END()

static SystemRegistrator<EditorAssetDatabase> editorAssetDatabaseRegistrator("EditorAssetDatabase");

std::shared_ptr<Object> EditorAssetDatabase::Load(std::string_view assetFullOrFilePath, ReflectedTypeBase* type)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
    {
        // An empty address means no object, so it gives null without an error line even when there
        // is no database.
        if (!assetFullOrFilePath.empty())
            LOG_ERROR("Failed to load '%.*s': no asset database", static_cast<int>(assetFullOrFilePath.size()),
                      assetFullOrFilePath.data());
        return nullptr;
    }
    return database->Load(assetFullOrFilePath, type);
}

std::vector<std::shared_ptr<Object>> EditorAssetDatabase::LoadAll(std::string_view assetFilePath)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
    {
        LOG_ERROR("Failed to load '%.*s': no asset database", static_cast<int>(assetFilePath.size()), assetFilePath.data());
        return {};
    }
    return database->LoadAll(assetFilePath);
}
