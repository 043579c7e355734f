#include "lighting/bake/SceneEnvironmentRenderer.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"

#include <filesystem>
#include <fstream>
#include <image/image.h>
#include <string>
#include <system_error>
#include <vector>

bool SaveImage(const image::ImageContainer* img, std::string_view systemPath)
{
    if (!img)
    {
        LOG_ERROR("no image provided to SaveImage");
        return false;
    }
    const std::string target(systemPath);
    std::vector<uint8_t> bytes;
    image::Error error;
    if (!image::imageWriteDds(bytes, *img, &error))
    {
        LOG_ERROR("SaveImage: cannot encode '%s' as DDS: %s", target.c_str(), error.getMessage().c_str());
        return false;
    }
    // A read-only target stays as it is, even where the folder would let it be replaced.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    if (!ec && std::filesystem::exists(status) &&
        (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
    {
        LOG_ERROR("SaveImage: '%s' is read-only", target.c_str());
        return false;
    }

    const std::string temporary = target + ".writing";
    const auto fail = [&](const char* why) {
        LOG_ERROR("SaveImage: cannot write '%s': %s", target.c_str(), why);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail("the file cannot be opened");
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out)
            return fail("the file cannot be written");
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec)
        return fail(ec.message().c_str());

    if (AssetDatabase* database = AssetDatabase::Get())
    {
        const std::string name = database->SystemPathToAssetFileName(target);
        database->OnFileSaved(name);
        database->ReDeserialize(name);
    }
    return true;
}
