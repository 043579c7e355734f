// The reflected EditorUtils: its type record, registered statically, and the scene save that
// can be called by name.

#include "editor/EditorUtils.h"

#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "reflection/Reflection.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/Object.h"

#include <physfs.h>

#include <cstring>
#include <string>

namespace
{
// The reflected binding publishes the save without its answer.
void SaveCurrentSceneAsByName(std::string_view name)
{
    EditorUtils::SaveCurrentSceneAs(name);
}

// The name comes from a method anyone can call by name: it must stay inside "assets/".
bool IsSceneNameAllowed(std::string_view name)
{
    if (name.empty())
    {
        LOG_ERROR("Refusing to save the scene under an empty name");
        return false;
    }
    const int length = static_cast<int>(name.size());
    if (name.front() == '/')
    {
        LOG_ERROR("Refusing to save the scene as '%.*s': the name is absolute", length, name.data());
        return false;
    }
    for (const std::string_view part : qx::string_utils::Split(name, '/'))
    {
        if (part == "..")
        {
            LOG_ERROR("Refusing to save the scene as '%.*s': a '..' part leaves the assets folder", length, name.data());
            return false;
        }
    }
    return true;
}
} // namespace

REFLECT_BEGIN(EditorUtils)
REFLECT_FUNCTION("SaveCurrentSceneAs", &SaveCurrentSceneAsByName, "");
REFLECT_END()

bool EditorUtils::SaveCurrentSceneAs(std::string_view name)
{
    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    if (!scene)
    {
        LOG_WARNING("no scene opened");
        return false;
    }
    if (!IsSceneNameAllowed(name))
        return false;

    const std::string path = FormatString("assets/%.*s.asset", static_cast<int>(name.size()), name.data());
    const char* writeFolder = PHYSFS_isInit() ? PHYSFS_getWriteDir() : nullptr;
    if (!writeFolder)
    {
        LOG_ERROR("Failed to open/create '%s' file for write: no write folder", path.c_str());
        return false;
    }
    std::string systemPath = writeFolder;
    if (!systemPath.empty() && systemPath.back() != '/')
        systemPath.push_back('/');
    systemPath += path;

    // The new text replaces the old file only once it is complete.
    const std::string text = Object::SerializeToString(scene);
    const qx::file_utils::FileWriteResult written =
        qx::file_utils::WriteFileReplacing(systemPath, text, qx::file_utils::TemporaryFileName::Hidden);
    if (!written)
    {
        LOG_ERROR("Failed to open/create '%s' file for write: %s", path.c_str(), std::strerror(written.error));
        return false;
    }
    LOG("Scene saved at '%s'", path.c_str());
    LOG("File '%s' opened/created", path.c_str());
    return true;
}
