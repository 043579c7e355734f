// The shadow-map atlas: its texture, the regions and their ids, and the uniform arrays it
// flattens once a frame.

#include <catch2/catch.hpp>

#include "lighting/LightingTestSupport.h"

#include "math/Quaternion.h"

#include <memory>
#include <vector>

using namespace lighting_tests;

namespace
{
// Checks the atlas against a device that records what it is given, so textures and uniform values
// are read back as data and no picture is compared. One case follows the texture from Init to
// Term, another uses the packer and the region records alone, a third carries region data through
// to the submitted uniforms, and the last lets the system equip a render data. On the uniform path
// the order matters: regions are changed first, PrepareUniforms flattens them into arrays,
// ApplyViewUniforms hands these to a view, and only after the submitted frame are the recorded
// values read.
bool Same(const qx::Vector4& a, const qx::Vector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
} // namespace

TEST_CASE("Shadow atlas: a render-target depth texture sampled with comparison", "[lighting]")
{
    RenderRun run("lighting-atlas-texture");
    REQUIRE(run.deviceOk);
    run.Start();
    ShadowmapBuffer atlas;
    REQUIRE(atlas.Init(512));
    CHECK(atlas.bufferSize == qx::Vector2Int(512, 512));
    CHECK(atlas.rectPacker.fullRectSize == qx::Vector2Int(512, 512));
    // The record is looked up by handle and can be null, as the end of this case shows after
    // destruction, so the REQUIRE has to come before the fields are read.
    const gfx::RecordedTexture* texture = gfx::getRecordedTexture(atlas.GetTexture());
    REQUIRE(texture);
    CHECK(texture->width == 512);
    CHECK(texture->height == 512);
    CHECK(texture->numMips == 1);
    // The expected format follows the device's own capabilities: D32 where it can be a 2D texture,
    // otherwise D32F. The case therefore holds on either kind of device.
    const bool hasD32 = (gfx::getCaps()->formats[gfx::TextureFormat::D32] & gfx::GFX_CAPS_FORMAT_TEXTURE_2D) != 0;
    CHECK(texture->format == (hasD32 ? gfx::TextureFormat::D32 : gfx::TextureFormat::D32F));
    CHECK((texture->flags & gfx::GFX_TEXTURE_RT) != 0);
    CHECK((texture->flags & gfx::GFX_SAMPLER_COMPARE_LEQUAL) != 0);
    CHECK(gfx::isValid(atlas.shadowmap));
    // The texture viewer lists it until the atlas goes.
    const auto listed = [&]() {
        // Handle and name must match in the same entry; another texture called "shadowmap", or
        // this handle under another name, does not count.
        for (const auto& [handle, name] : run.render->DbgGetAllRegisteredTextures())
            if (handle.idx == atlas.GetTexture().idx && name == "shadowmap")
                return true;
        return false;
    };
    CHECK(listed());

    std::vector<Render::TextureBindingData> bindings;
    atlas.ApplyTextures(bindings);
    REQUIRE(bindings.size() == 1);
    CHECK(bindings[0].slot == 8);
    CHECK(bindings[0].texture.idx == atlas.GetTexture().idx);
    // Asking for the uniform by name again yields the handle the atlas bound, so the name is
    // shared through the renderer and not created twice.
    CHECK(bindings[0].uniform.idx == run.render->GetOrCreateTextureUniform("s_shadowMap").idx);

    // Copied before Term, because the lookup after the frame needs the handle the atlas had while
    // it was alive.
    const gfx::TextureHandle handle = atlas.GetTexture();
    atlas.Term();
    CHECK_FALSE(listed());
    gfx::frame(); // destruction takes effect at the frame's end
    CHECK(gfx::getRecordedTexture(handle) == nullptr);
}

TEST_CASE("Shadow atlas: 16 regions of 2048 in 8192, then none; ids reused; owners", "[lighting]")
{
    // Only the packer and the records: no texture is made.
    ShadowmapBuffer atlas;
    // These two assignments stand in for Init, which would need a device. A side of 8192 holds
    // 8192 / 2048 = 4 regions, so 4 × 4 = 16 requests fill the atlas with no space left over.
    atlas.rectPacker = TextureRectPacker(8192);
    atlas.bufferSize = {8192, 8192};
    DirLight a, b;
    std::vector<int> ids;
    // The first eight regions go to a and the last eight to b, so ids[5] below belongs to a and
    // ids[15] to b.
    for (int i = 0; i < 16; ++i)
        ids.push_back(atlas.RequestRegion({2048, 2048}, i < 8 ? &a : &b));
    // Sorting a copy keeps the request order in ids for the later checks. Equal neighbours would
    // reveal an id given out twice, and a smallest id of at least 0 proves that none of the 16
    // requests failed.
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    CHECK(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    CHECK(sorted.front() >= 0);
    CHECK(atlas.RequestRegion({2048, 2048}, &a) == -1);
    // The id of a failed request can be passed on: it gives an empty rectangle.
    CHECK(atlas.GetOffsetSize(-1) == qx::Vector4Int(0, 0, 0, 0));

    CHECK(atlas.IsLightRegistred(ids[0], &a));
    CHECK_FALSE(atlas.IsLightRegistred(ids[0], &b));
    CHECK(atlas.IsLightRegistred(ids[15], &b));

    // Taken before the region is freed, to compare with the place the next request gets.
    const qx::Vector4Int freedRect = atlas.GetOffsetSize(ids[5]);
    atlas.SetEnabled(ids[5], true);
    atlas.params[ids[5]] = qx::Vector4(1.0f, 2.0f, 3.0f, 4.0f);
    // Freeing drops the owner and the enabled state but not the parameters. Whoever gets the id
    // next inherits the old vector until writing a new one.
    atlas.FreeRegion(ids[5]);
    CHECK_FALSE(atlas.IsLightRegistred(ids[5], &a));
    CHECK(atlas.isEnabled.count(ids[5]) == 0);
    CHECK(atlas.params.count(ids[5]) == 1); // stays until overwritten
    // The atlas was full, so the freed place is the only one that fits. The request must return
    // the same rectangle, here under the same id but with b as the owner.
    const int again = atlas.RequestRegion({2048, 2048}, &b);
    CHECK(again == ids[5]);
    CHECK(atlas.GetOffsetSize(again) == freedRect);
    CHECK(atlas.IsLightRegistred(again, &b));

    // Clearing forgets all regions at once, so ids handed out earlier no longer name their lights,
    // and a request that failed on the full atlas succeeds again.
    atlas.ClearRendererData();
    CHECK(atlas.rectPacker.usedRects.empty());
    CHECK(atlas.lightsForRegion.empty());
    CHECK(atlas.params.empty());
    CHECK_FALSE(atlas.IsLightRegistred(ids[0], &a));
    CHECK(atlas.RequestRegion({2048, 2048}, &a) >= 0);
}

TEST_CASE("Shadow atlas uniforms: no light, disabled regions, texture origin, at most 8 per view", "[lighting]")
{
    // Catch2 runs the body anew for each value and each section, so every section is checked with
    // both texture origins.
    const bool bottomLeft = GENERATE(true, false);
    INFO("bottom-left origin " << bottomLeft);
    RenderRun run("lighting-atlas-uniforms", gfx::RendererType::Noop, true,
                  [&](gfx::Init& init) { init.noopCaps.originBottomLeft = bottomLeft; });
    REQUIRE(run.deviceOk);
    run.Start();
    ShadowmapBuffer atlas;
    atlas.Init(1024);
    // Each array is declared with 8 elements, which the value counts below rest on: 8 × 4 floats
    // for vectors, 8 × 16 for matrices.
    const gfx::ProgramHandle program = UniformProgram({{"u_shadowmapOffsetSizes", gfx::UniformType::Vec4, 8},
                                                       {"u_shadowmapParams", gfx::UniformType::Vec4, 8},
                                                       {"u_shadowmapMatrices", gfx::UniformType::Mat4, 8},
                                                       {"u_shadowmapModelMatrices", gfx::UniformType::Mat4, 8}});
    // Sends what the last PrepareUniforms produced, so a section calls that first. The uniforms
    // are applied to the view before the submit that uses them, and the view id is returned to
    // find their record after the frame.
    const auto submitFrame = [&]() {
        run.render->BeginFrame();
        const gfx::ViewId view = run.render->GetNextFreeViewId("atlas uniforms");
        atlas.ApplyViewUniforms(view);
        gfx::submit(view, program);
        run.render->SubmitFrame();
        return view;
    };

    SECTION("No region: eight zero offsets, nothing else")
    {
        atlas.PrepareUniforms();
        REQUIRE(atlas._uvOffsetSizes.size() == 8);
        for (const qx::Vector4& v : atlas._uvOffsetSizes)
            CHECK(Same(v, qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f)));
        CHECK(atlas._params.empty());
        CHECK(atlas._matrices.empty());
        CHECK(atlas._modelMatrices.empty());
        const gfx::ViewId view = submitFrame();
        const gfx::RecordedUniform* offsets = RecordedUniformOf(view, "u_shadowmapOffsetSizes");
        REQUIRE(offsets);
        CHECK(offsets->values.size() == 8 * 4);
        CHECK(std::all_of(offsets->values.begin(), offsets->values.end(), [](float v) { return v == 0.0f; }));
    }

    SECTION("Enabled and disabled regions, the model matrix's rotation alone")
    {
        DirLight light;
        const int first = atlas.RequestRegion({256, 256}, &light);  // the atlas's top-left corner
        const int second = atlas.RequestRegion({256, 256}, &light);
        atlas.RequestRegion({256, 256}, &light); // never given matrices
        const qx::Quaternion turn = qx::Quaternion::FromAngleAxis(0.7f, qx::Vector3(0.0f, 1.0f, 0.0f));
        // The translation and the scale of 2 are there on purpose: if either leaked into the model
        // matrix, the comparison with the pure rotation below would fail.
        const qx::Matrix4 shadow = qx::Matrix4::Transform({1.0f, 2.0f, 3.0f}, turn.ToMatrix(), {2.0f, 2.0f, 2.0f});
        atlas.SetMatrices(first, shadow, shadow);
        atlas.SetMatrices(second, shadow, shadow);
        atlas.params[first] = qx::Vector4(1.0f, 2.0f, 3.0f, 4.0f);
        atlas.params[second] = qx::Vector4(5.0f, 6.0f, 7.0f, 8.0f);
        atlas.SetEnabled(first, true);
        atlas.SetEnabled(second, false);
        atlas.PrepareUniforms();

        // Offsets are filled up to eight entries, while the matrices have one per region, here
        // three. Eight is a minimum for the offsets and not a limit, as the section with ten
        // regions shows.
        REQUIRE(atlas._uvOffsetSizes.size() == 8);
        REQUIRE(atlas._matrices.size() == 3);
        const qx::Vector4Int rect = atlas.GetOffsetSize(first);
        REQUIRE(rect == qx::Vector4Int(0, 0, 256, 256));
        // Half a texel of the 1024 atlas, about 0.0005, is added to the corner, and 256 / 1024
        // gives the size 0.25. With a bottom-left origin the rectangle is flipped vertically: y
        // becomes 1 - 0.0005 - 0.25, about 0.7495, while the size stays the same.
        const float y = 0.5f / 1024.0f;
        CHECK(atlas._uvOffsetSizes[0].x == Approx(0.5f / 1024.0f));
        CHECK(atlas._uvOffsetSizes[0].y == Approx(bottomLeft ? 1.0f - y - 0.25f : y));
        CHECK(atlas._uvOffsetSizes[0].z == 0.25f);
        CHECK(atlas._uvOffsetSizes[0].w == 0.25f);
        // Disabled: no size, but its matrix and parameters stay.
        CHECK(atlas._uvOffsetSizes[1].z == 0.0f);
        CHECK(atlas._uvOffsetSizes[1].w == 0.0f);
        CHECK(atlas._matrices[1] == shadow);
        CHECK(Same(atlas._params[1], qx::Vector4(5.0f, 6.0f, 7.0f, 8.0f)));
        // Never enabled, no matrices: zero matrix, identity model matrix.
        CHECK(atlas._uvOffsetSizes[2].z == 0.0f);
        CHECK(atlas._matrices[2] == qx::Matrix4::Zero());
        CHECK(atlas._modelMatrices[2] == qx::Matrix4::Identity());
        // The model matrix keeps only its rotation.
        const qx::Matrix4 rotation = qx::Matrix4::Transform({0.0f, 0.0f, 0.0f}, turn.ToMatrix(), {1.0f, 1.0f, 1.0f});
        // Approx scales its tolerance with the expected value, which leaves almost nothing for the
        // zeros in a rotation; the margin adds an absolute tolerance for them.
        for (int i = 0; i < 16; ++i)
            CHECK(atlas._modelMatrices[0](i) == Approx(rotation(i)).margin(1e-5));

        const gfx::ViewId view = submitFrame();
        const gfx::RecordedUniform* params = RecordedUniformOf(view, "u_shadowmapParams");
        REQUIRE(params);
        REQUIRE(params->values.size() >= 8);
        // Four floats per region, so index 4 is the x of the second one: parameters of a disabled
        // region are uploaded too.
        CHECK(params->values[4] == 5.0f);
        const gfx::RecordedUniform* matrices = RecordedUniformOf(view, "u_shadowmapMatrices");
        REQUIRE(matrices);
        REQUIRE(matrices->values.size() >= 16);
        // Elements 3 and 12 would change places in a transposed matrix, and they differ here
        // because one holds a translation and the other is zero. Equality shows that the storage
        // order is kept.
        CHECK(matrices->values[12] == shadow(12));
    }

    SECTION("Ten regions: eight reach the shaders")
    {
        DirLight light;
        for (int i = 0; i < 10; ++i)
        {
            const int id = atlas.RequestRegion({128, 128}, &light);
            atlas.SetEnabled(id, true);
            // Each region gets its own diagonal, i + 1, so a value read back tells which region it
            // came from.
            atlas.SetMatrices(id, qx::Matrix4(float(i + 1)), qx::Matrix4::Identity());
            atlas.params[id] = qx::Vector4(float(i), 0.0f, 0.0f, 0.0f);
        }
        atlas.PrepareUniforms();
        // The flattened arrays keep all ten regions; the cut to eight happens when they are
        // applied to the view.
        CHECK(atlas._uvOffsetSizes.size() == 10);
        CHECK(atlas._matrices.size() == 10);
        const gfx::ViewId view = submitFrame();
        for (const char* name : {"u_shadowmapOffsetSizes", "u_shadowmapParams"})
        {
            INFO(name);
            const gfx::RecordedUniform* u = RecordedUniformOf(view, name);
            REQUIRE(u);
            CHECK(u->values.size() == 8 * 4);
        }
        const gfx::RecordedUniform* matrices = RecordedUniformOf(view, "u_shadowmapMatrices");
        REQUIRE(matrices);
        REQUIRE(matrices->values.size() == 8 * 16);
        CHECK(matrices->values[7 * 16] == 8.0f); // the eighth region's diagonal
    }
    atlas.Term();
}

TEST_CASE("ShadowmapBufferSystem: the atlas uniforms, and shadow objects for the render data", "[lighting]")
{
    RenderRun run("lighting-atlas-system");
    REQUIRE(run.deviceOk);
    run.Start();
    REQUIRE(RenderShadows::Get() == nullptr);
    Render::RenderData& main = run.render->GetMainRenderData();
    REQUIRE(main.IsValid());
    // No atlas may exist yet, so the one found after Init must have come from the system.
    REQUIRE_FALSE(main.shadowmap);
    {
        // The block ends the system's life while the renderer still runs, so the last check also
        // covers its destructor.
        ShadowmapBufferSystem system;
        REQUIRE(system.Init());
        struct Expected
        {
            gfx::UniformHandle handle;
            const char* name;
            gfx::UniformType::Enum type;
            uint16_t num;
            gfx::UniformFreq::Enum freq;
        };
        const Expected expected[] = {
            {system.u_shadowmapOffsetSizes, "u_shadowmapOffsetSizes", gfx::UniformType::Vec4, 8, gfx::UniformFreq::View},
            {system.u_shadowmapParams, "u_shadowmapParams", gfx::UniformType::Vec4, 8, gfx::UniformFreq::View},
            {system.u_shadowmapMatrices, "u_shadowmapMatrices", gfx::UniformType::Mat4, 8, gfx::UniformFreq::View},
            {system.u_shadowmapModelMatrices, "u_shadowmapModelMatrices", gfx::UniformType::Mat4, 8, gfx::UniformFreq::View},
            {system.s_shadowMap, "s_shadowMap", gfx::UniformType::Sampler, 1, gfx::UniformFreq::Draw},
        };
        // The device is asked what each handle stands for, so a handle stored in the wrong member
        // shows up as a wrong name.
        for (const Expected& e : expected)
        {
            INFO(e.name);
            gfx::UniformInfo info;
            gfx::getUniformInfo(e.handle, info);
            CHECK(std::string(info.name) == e.name);
            CHECK(info.type == e.type);
            CHECK(info.num == e.num);
            CHECK(info.freq == e.freq);
        }
        // The main render data was made before the system: it gets an atlas of the device's
        // largest texture size up to 8192 and both renderers; later render data get theirs
        // from the installed maker.
        REQUIRE(RenderShadows::Get() != nullptr);
        auto* atlas = dynamic_cast<ShadowmapBuffer*>(main.shadowmap.get());
        REQUIRE(atlas);
        // A device limit of 4096 gives an atlas of 4096, one of 16384 gives 8192.
        CHECK(atlas->bufferSize.x == int(std::min<uint32_t>(gfx::getCaps()->limits.maxTextureSize, 8192)));
        CHECK(dynamic_cast<ShadowRenderer*>(main.shadowRenderer.get()) != nullptr);
        CHECK(dynamic_cast<ShadowRenderer*>(main.shadowRendererStatic.get()) != nullptr);
        CHECK(main.shadowRenderer != main.shadowRendererStatic);
        // The render data lets go of its shadow objects while the system is still up. The raw
        // atlas pointer above owns nothing and must not be used from here on.
        run.render->TermRenderData(main);
        CHECK_FALSE(main.shadowmap);
        system.Term();
        CHECK(RenderShadows::Get() == nullptr);
    }
    CHECK(RenderShadows::Get() == nullptr);
}
