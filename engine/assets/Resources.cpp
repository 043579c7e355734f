// The resources folder: paths joined to "resources/" and loaded through the asset database.

#include "assets/Resources.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "serialization/Object.h"

// Puts the folder name in front of a path and forwards the request to the database taken at
// construction, so caching and ownership stay with that database.
REFLECT_BEGIN(Resources)
REFLECT_END()

static SystemRegistrator<Resources> s_resourcesRegistrator("Resources");

Resources::Resources()
    : database(System<AssetDatabase>::GetInternal())
{
}

Resources::Resources(AssetDatabase* inDatabase)
    : database(inDatabase)
{
}

std::string Resources::MakePath(std::string_view path)
{
    // The path is appended as it stands: "fonts/ui.ttf" gives "resources/fonts/ui.ttf", and an
    // empty path gives "resources/".
    std::string result(folderName);
    result += '/';
    result.append(path);
    return result;
}

std::shared_ptr<Object> Resources::Load(std::string_view assetFullOrFilePath, ReflectedTypeBase* type)
{
    // The pointer is set in the constructors alone, so a Resources made while there was no
    // database stays without one.
    if (!database)
    {
        LOG_ERROR("Failed to load resource '%.*s': no asset database", static_cast<int>(assetFullOrFilePath.size()),
                  assetFullOrFilePath.data());
        return nullptr;
    }
    return database->Load(MakePath(assetFullOrFilePath), type);
}

std::vector<std::shared_ptr<Object>> Resources::LoadAll(std::string_view assetFilePath)
{
    if (!database)
    {
        LOG_ERROR("Failed to load resources of '%.*s': no asset database", static_cast<int>(assetFilePath.size()),
                  assetFilePath.data());
        return {};
    }
    return database->LoadAll(MakePath(assetFilePath));
}
