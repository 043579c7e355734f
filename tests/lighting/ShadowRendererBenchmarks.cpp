// The dynamic shadow pass of one light with four splits over 2,000 casters on the Noop device,
// against the same caster draws into four views alone: what the cascade fitting, views and
// region bookkeeping cost on top of drawing.

#include <catch2/catch.hpp>

#include "lighting/LightingTestSupport.h"

#include <memory>
#include <vector>

using namespace lighting_tests;

namespace
{
/// Submits 2,000 one-triangle casters per view, each with its own transform.
class ManyCasters final : public IShadowCasterSource
{
public:
    ManyCasters()
    {
        previous = ShadowCasters::Get();
        ShadowCasters::Set(this);
        gfx::VertexLayout layout;
        layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
        const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        vertices = gfx::createVertexBuffer(gfx::copy(triangle, sizeof(triangle)), layout);
        program = UniformProgram({});
        for (int i = 0; i < 2000; ++i)
            transforms.push_back(qx::Matrix4::Transform({float(i % 50) - 25.0f, 0.0f, float(i / 50) - 20.0f}, qx::Matrix3(),
                                                        {1.0f, 1.0f, 1.0f}));
    }
    ~ManyCasters() override
    {
        ShadowCasters::Set(previous);
        gfx::destroy(vertices);
        gfx::destroy(program);
    }
    AABB CalcRenderAABB(const std::shared_ptr<Scene>&, bool) override
    {
        return AABB(qx::Vector3(-25.0f, 0.0f, -20.0f), qx::Vector3(25.0f, 1.0f, 20.0f));
    }
    void DrawCasters(gfx::ViewId view, const ICamera&, const std::shared_ptr<Scene>&, bool, bool) override
    {
        for (const qx::Matrix4& m : transforms)
        {
            gfx::setTransform(&m.data_[0].x);
            gfx::setVertexBuffer(0, vertices);
            gfx::setState(gfx::GFX_STATE_WRITE_Z | gfx::GFX_STATE_DEPTH_TEST_LESS);
            gfx::submit(view, program);
        }
    }
    IShadowCasterSource* previous = nullptr;
    gfx::VertexBufferHandle vertices;
    gfx::ProgramHandle program;
    std::vector<qx::Matrix4> transforms;
};
} // namespace

TEST_CASE("Shadow renderer: dynamic pass of 4 splits over 2,000 casters against the draws alone", "[lighting][!benchmark]")
{
    ShadowRig rig("benchmark", 1024, gfx::RendererType::Noop, false);
    rig.settings->numSplits = 4;
    rig.settings->splitNearPlanes = {0.0f, 5.0f, 15.0f, 40.0f};
    ManyCasters casters;
    DirLight* light = rig.AddDirLight(ShadowDrawingMode::DynamicAndStaticSplit);
    rig.Frame([&]() { rig.dynamicRenderer.Draw(&rig.data, light, rig.camera, rig.scene, false); });
    REQUIRE(rig.dynamicRenderer.GetRegions(light).size() == 4);

    BENCHMARK("ShadowRenderer::Draw, dynamic, 4 splits")
    {
        rig.Frame([&]() { rig.dynamicRenderer.Draw(&rig.data, light, rig.camera, rig.scene, false); });
        return rig.dynamicRenderer.lastRenderedFrame;
    };
    BENCHMARK("the caster draws into 4 views alone")
    {
        rig.Frame([&]() {
            for (int i = 0; i < 4; ++i)
                casters.DrawCasters(rig.run.render->GetNextFreeViewId("caster view"), rig.camera, rig.scene, false, true);
        });
        return casters.transforms.size();
    };
}
