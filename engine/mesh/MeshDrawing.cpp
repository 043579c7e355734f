// The renderer's mesh drawing, declared with the renderer (render/Render.h) and defined here
// beside the meshes and renderers it reads. Until the mesh renderers are drawn, collection
// lists nothing and drawing submits nothing; the scene passes still call both.

#include "render/Render.h"

void Render::CollectMeshesForDrawAll(std::vector<MeshRendererToDraw>& outRenderers, const ICamera& camera, const ICamera& cameraForCulling,
                                     const std::shared_ptr<Scene>& scene, bool isShadowRenderer, float lodMovement, bool lodSmoothing)
{
    (void)camera, (void)cameraForCulling, (void)scene, (void)isShadowRenderer, (void)lodMovement, (void)lodSmoothing;
    outRenderers.clear();
}

void Render::DrawAllMeshes(int viewId, const ICamera& camera, const std::vector<MeshRendererToDraw>& renderers,
                           const std::shared_ptr<Scene>& scene, bool drawZ, GetReplacementShaderFunc getShaderFunc, bool isShadowRenderer,
                           bool drawStatic, bool drawDynamic, bool writeRGB, bool conservativeRaster, bool disableBackfaceCulling)
{
    (void)viewId, (void)camera, (void)renderers, (void)scene, (void)drawZ, (void)getShaderFunc, (void)isShadowRenderer, (void)drawStatic,
        (void)drawDynamic, (void)writeRGB, (void)conservativeRaster, (void)disableBackfaceCulling;
}
