// Screenshots of every camera: each non-editor camera of the current scene draws into one
// off-screen render data; its image is converted to RGBA8, copied into a read-back texture and
// written as a PNG once the GPU has handed the pixels over a few frames later.

#include "render/Render.h"

#include "core/Logging.h"
#include "render/Camera.h"
#include "render/Graphics.h"
#include "render/RenderInterfaces.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"

#include <image/image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
/// The pending PNG write of one camera screenshot; owns the pixel memory the read-back fills.
struct ScreenshotWrite
{
    qx::Vector2Int resolution;
    uint8_t* textureToPng = nullptr;
    std::string filePath;

    void operator()() const
    {
        const uint32_t w = uint32_t(resolution.x), h = uint32_t(resolution.y);
        const std::filesystem::path path(filePath);
        std::error_code ec;
        const std::filesystem::path folder = path.parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
            LOG_ERROR("Screenshot: cannot create '%s' (no folder '%s')", filePath.c_str(), folder.string().c_str());
        else
        {
            // writePngFile appends ".png" itself.
            std::string stem = filePath;
            if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".png") == 0)
                stem.resize(stem.size() - 4);
            if (!image::writePngFile(stem, w, h, w * 4, textureToPng, image::TextureFormat::RGBA8, gfx::getCaps()->originBottomLeft))
                LOG_ERROR("Screenshot: cannot write '%s'", filePath.c_str());
        }
        std::free(textureToPng);
    }
};
} // namespace

std::string Render::ScreenshotFilePath(std::string_view pathPrefix, int number)
{
    char name[1024];
    std::snprintf(name, sizeof(name), "%.*s_%d.png", int(pathPrefix.size()), pathPrefix.data(), number);
    return name;
}

void Render::TakeScreenshotFromAllCameras(std::string_view pathPrefix, int width, int height)
{
    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    if (!scene)
        return;
    if (width <= 0 || height <= 0)
    {
        LOG_ERROR("TakeScreenshotFromAllCameras: bad size %d x %d", width, height);
        return;
    }
    IRenderScheduler* scheduler = RenderInterfaces::GetScheduler();
    if (!scheduler)
    {
        LOG_ERROR("TakeScreenshotFromAllCameras: no scheduler to wait for the read-back");
        return;
    }

    RenderData data;
    const qx::Vector2Int size(width, height);
    InitRenderData(data, size, size, 0, BackBufferFormat::Rgba32f, true);
    const uint16_t w = uint16_t(width), h = uint16_t(height);

    int screenshotNum = 0;
    // The draws may change the list (a camera's render hooks); walk a copy.
    const std::vector<Camera*> cameras = scene->cameras;
    for (Camera* camera : cameras)
    {
        if (!camera || camera->IsEditorCamera())
            continue;
        DrawSceneParams params;
        params.scene = scene;
        params.camera = camera;
        params.drawDynamic = params.drawStatic = params.applyPostProcessing = params.clearGizmos = true;
        DrawSceneToTexture(data, params);

        const gfx::FrameBufferHandle toPngBuffer =
            gfx::createFrameBuffer(w, h, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP);
        const gfx::TextureHandle toPngTexture = gfx::createTexture2D(w, h, false, 1, gfx::TextureFormat::RGBA8,
                                                                     gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_READ_BACK);
        // The final image, UI included.
        Graphics::Blit(nullptr, data.outputTexture, toPngBuffer, size, nullptr, -1, true);
        const gfx::ViewId copyView = GetNextFreeViewId("off-screen to png target");
        gfx::blit(copyView, toPngTexture, 0, 0, gfx::getTexture(toPngBuffer, 0));

        gfx::TextureInfo info;
        gfx::calcTextureSize(info, w, h, 1, false, false, 1, gfx::TextureFormat::RGBA8);
        auto* pixels = static_cast<uint8_t*>(std::calloc(info.storageSize, 1));
        const uint32_t readyFrame = gfx::readTexture(toPngTexture, pixels, 0);
        gfx::destroy(toPngBuffer);
        gfx::destroy(toPngTexture);

        const int delayFrames = int(readyFrame - m_lastRenderedFrameNum);
        scheduler->CallRenderDelayed(delayFrames, ScreenshotWrite{size, pixels, ScreenshotFilePath(pathPrefix, screenshotNum)});
        ++screenshotNum;
    }
    TermRenderData(data);
}
