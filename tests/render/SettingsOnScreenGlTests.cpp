// Every render setting as it shows on screen: small scenes drawn by DrawSceneToTexture on the
// OpenGL device with the engine's own shaders and default render assets, read back and compared
// with the same scene drawn with the setting off. Shadows leave the lit faces as they were and
// darken the ground beside the cube; depth of field spreads an edge out of focus and keeps one
// in focus; MSAA gives a diagonal edge intermediate pixels; a renderer half-way through a LOD
// transition shows each level in about half of its pixels; SSAO darkens an inner corner and
// leaves an open face alone; each debug view shows what it names.

#include "SettingsOnScreenSupport.h"

#include "TestGl.h"

using namespace settings_on_screen_tests;

TEST_CASE("Render settings on GL: shadows keep the lit faces lit and darken the ground beside the cube", "[render][gl]")
{
    SettingsScene s("gl-settings-shadows");
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    s.AddGround();
    s.AddCube({0.0f, 0.5f, 0.0f}, s.white);
    s.AddSun({0.8f, -1.0f, 0.25f});
    s.LookAt({-1.5f, 7.0f, -5.0f}, {0.5f, 0.0f, 0.3f}, 40.0f);

    s.sun->shadowDrawingMode = ShadowDrawingMode::None;
    const Picture off = s.Draw("shadows-off");
    s.sun->shadowDrawingMode = ShadowDrawingMode::DynamicAndStaticSplit;
    const Picture on = s.Draw("shadows-on");

    // The cube's faces turned to the sun (its top, its -x and its -z side, in view, the last one
    // nearly edge-on to the light) read
    // as without shadows, texel by texel, a few levels apart at most.
    int litFacePixels = 0, worst = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            if (s.ObjectAt(x, y) != SettingsScene::kCube || qx::Vector3::DotProduct(s.NormalAt(x, y), -s.sunDir) < 0.1f)
                continue;
            ++litFacePixels;
            worst = std::max(worst, MaxDifference(on.At(x, y), off.At(x, y)));
        }
    INFO("lit face pixels " << litFacePixels << ", largest difference " << worst);
    CHECK(litFacePixels > 300);
    CHECK(worst <= 4);

    // The shadow falls away from the sun, on the ground beside the cube's foot (x 0.5 to 1.3).
    const qx::Vector2Int shadowed = s.Project({0.95f, 0.0f, 0.0f});
    const qx::Vector2Int open = s.Project({-1.8f, 0.0f, 0.0f});
    const int inShadow = Luma(on.At(shadowed.x, shadowed.y)), lit = Luma(on.At(open.x, open.y));
    INFO("ground in the shadow " << inShadow << ", lit beside it " << lit << ", same spot without shadows "
                                 << Luma(off.At(shadowed.x, shadowed.y)));
    CHECK(lit > 60);
    CHECK(inShadow < lit / 2);
    CHECK(std::abs(Luma(off.At(shadowed.x, shadowed.y)) - Luma(off.At(open.x, open.y))) <= 3);
    CHECK(s.log.Count(LogLevel::Error) == 0);
}
