// The decal system's two atlases on the Recording device: one rectangle per parameters asset at
// the same place in both, freed with the last user, repacked after a re-read, left out for
// parameters without albedo or without room, and shown by the render debugging view.

#include <catch2/catch.hpp>

#include "EffectsTestSupport.h"

#include "render/RenderDebugging.h"

using namespace effects_tests;

namespace
{
// The parameters are assigned before the object enters the scene, because entering enables the
// decal and that registers the parameters it holds at that moment. Assigned later, they would not
// be counted until the decal is disabled and enabled again.
std::shared_ptr<Decal> AddDecal(const std::shared_ptr<Scene>& scene, const std::shared_ptr<DecalParameters>& parameters)
{
    auto go = std::make_shared<GameObject>();
    auto decal = std::make_shared<Decal>();
    decal->parameters = parameters;
    go->AddComponent(decal);
    scene->AddGameObject(go);
    return decal;
}

// The cast gives the tests access to the packers, the entries and the pending set. It holds as
// long as the scene creates its decal system as a DecalSystemImpl; another implementation would
// make it undefined behaviour.
DecalSystemImpl& DecalsOf(const std::shared_ptr<Scene>& scene)
{
    DecalSystem* system = SceneSystem<DecalSystem>::Get(scene);
    REQUIRE(system);
    return static_cast<DecalSystemImpl&>(*system);
}

// Either texture may be null; the tests use this to build parameters with albedo only or PBR only.
std::shared_ptr<DecalParameters> Look(std::shared_ptr<Texture> albedo, std::shared_ptr<Texture> pbr)
{
    auto look = std::make_shared<DecalParameters>();
    look->textureAlbedo = std::move(albedo);
    look->texturePbr = std::move(pbr);
    return look;
}

/// The texel rectangles of parameters in the albedo and the PBR atlas ((0, 0, 0, 0): none).
struct Places
{
    qx::Vector4Int albedo, pbr;
};
// Fails the test when the parameters have no entry, so it can be used only while something still
// counts them. An entry that was left out of the atlases has index -1 and reads as the zero
// rectangle.
Places PlacesOf(const DecalSystemImpl& system, const std::shared_ptr<DecalParameters>& look)
{
    const DecalSystemImpl::RuntimeDecalInfo* info = system.FindInfo(look.get());
    REQUIRE(info);
    return {system.texturePackerAlbedo.rectPacker.GetRectOffsetSize(info->albedoIndex),
            system.texturePackerPbr.rectPacker.GetRectOffsetSize(info->pbrIndex)};
}

// Turns a texel rectangle into the offset and size expected from GetOffsetAndSize. The offset is
// moved by half a texel to a texel centre, while the size stays whole: (0, 0, 64, 32) becomes
// (0.5/1024, 0.5/1024, 0.0625, 0.03125).
qx::Vector4 Uv(const qx::Vector4Int& r)
{
    return {(float(r.x) + 0.5f) / 1024.0f, (float(r.y) + 0.5f) / 1024.0f, float(r.z) / 1024.0f, float(r.w) / 1024.0f};
}

// Exact comparison works here because the values are small integers or halves divided by 1024, a
// power of two, which floats hold without rounding.
bool Same(const qx::Vector4& a, const qx::Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The same as Uv of the zero rectangle: the half-texel offset remains, and the zero size marks
// that there is nothing to show.
const qx::Vector4 kEmpty(0.5f / 1024.0f, 0.5f / 1024.0f, 0.0f, 0.0f);
} // namespace

TEST_CASE("Decal atlases: decals sharing parameters share one rectangle, freed with the last", "[effects]")
{
    // Declared before the scene, so it is destroyed after it; the scene and its textures go while
    // the device still runs.
    EffectsRun run("decal-share");
    REQUIRE(run.ok);
    // Catch2 runs the whole test case once for each value, so the run and the scene are built anew
    // for edit mode.
    const bool editMode = GENERATE(false, true);
    INFO("edit mode " << editMode);
    auto scene = scene_tests::MakeScene(editMode);
    DecalSystemImpl& system = DecalsOf(scene);
    auto look = Look(MakePicture(64, 32), MakePicture(64, 32));

    auto a = AddDecal(scene, look);
    auto b = AddDecal(scene, look);
    CHECK(Same(system.GetOffsetAndSize(look), kEmpty)); // pending until the next packing
    system.OnBeforeRender();
    CHECK_FALSE(system.IsPending(look.get()));
    // Two users but one rectangle per atlas: the count belongs to the parameters asset, not to the
    // decal.
    CHECK(system.FindInfo(look.get())->useCount == 2);
    CHECK(system.texturePackerAlbedo.rectPacker.usedRects.size() == 1);
    CHECK(system.texturePackerPbr.rectPacker.usedRects.size() == 1);
    const Places places = PlacesOf(system, look);
    CHECK(places.albedo == qx::Vector4Int(0, 0, 64, 32));
    CHECK(places.pbr == places.albedo);
    CHECK(Same(system.GetOffsetAndSize(look), Uv(places.albedo)));

    // The atlases: 1024² each, albedo in sRGB, PBR linear.
    const std::shared_ptr<Texture> albedoAtlas = system.GetDecalsTextureAlbedo();
    const std::shared_ptr<Texture> pbrAtlas = system.GetDecalsTexturePbr();
    REQUIRE(albedoAtlas);
    REQUIRE(pbrAtlas);
    CHECK(albedoAtlas->size == qx::Vector2Int(1024, 1024));
    // Albedo is colour and is converted to linear when sampled. The PBR values are plain numbers,
    // which the same conversion would distort.
    CHECK((gfx::getRecordedTexture(albedoAtlas->handle)->flags & gfx::GFX_TEXTURE_SRGB) != 0);
    CHECK((gfx::getRecordedTexture(pbrAtlas->handle)->flags & gfx::GFX_TEXTURE_SRGB) == 0);

    // The first release lowers the count from 2 to 1 and must leave the rectangle for the other
    // decal. The second removes the entry and both rectangles at once, without waiting for another
    // OnBeforeRender.
    a->SetEnabled(false);
    CHECK(system.texturePackerAlbedo.rectPacker.usedRects.size() == 1);
    b->SetEnabled(false);
    CHECK(system.FindInfo(look.get()) == nullptr);
    CHECK(system.texturePackerAlbedo.rectPacker.usedRects.empty());
    CHECK(system.texturePackerPbr.rectPacker.usedRects.empty());
    CHECK(Same(system.GetOffsetAndSize(look), kEmpty));
    scene->Term();
}

TEST_CASE("Decal atlases: a re-read repacks; parameters released before packing take no room", "[effects]")
{
    EffectsRun run("decal-repack");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    DecalSystemImpl& system = DecalsOf(scene);
    auto look = Look(MakePicture(32, 32), MakePicture(32, 32));
    auto other = Look(MakePicture(16, 16), nullptr);
    auto dropped = Look(MakePicture(256, 256), MakePicture(256, 256));
    AddDecal(scene, look);
    AddDecal(scene, other);
    // Counted and released before any packing, so the 256² pictures must not take room. Two
    // rectangles per atlas remain, for look and other; other has no PBR picture and still holds
    // its place in the PBR atlas.
    system.AddUsed(dropped);
    system.RemoveUsed(dropped);
    system.OnBeforeRender();
    CHECK(system.FindInfo(dropped.get()) == nullptr);
    CHECK(system.texturePackerAlbedo.rectPacker.usedRects.size() == 2);
    CHECK(system.texturePackerPbr.rectPacker.usedRects.size() == 2);

    const Places otherBefore = PlacesOf(system, other);

    // Re-read with a larger picture: packed again at the next draw, at its new size.
    look->textureAlbedo = MakePicture(128, 64);
    // OnChanged queues the parameters without giving up their rectangle, so decals drawn before
    // the next packing still have a valid place.
    system.OnChanged(look.get());
    CHECK(system.IsPending(look.get()));
    CHECK(PlacesOf(system, look).albedo.z == 32); // the old rectangle serves until then
    system.OnBeforeRender();
    const Places places = PlacesOf(system, look);
    CHECK(places.albedo.z == 128);
    CHECK(places.albedo.w == 64);
    CHECK(places.pbr == places.albedo);
    // Still two: the old 32² rectangle was freed when the 128 by 64 one was placed. A leftover
    // would make it three.
    CHECK(system.texturePackerAlbedo.rectPacker.usedRects.size() == 2);
    CHECK(system.texturePackerPbr.rectPacker.usedRects.size() == 2);
    // The other parameters did not move.
    CHECK(PlacesOf(system, other).albedo == otherBefore.albedo);
    // Compared with the albedo place on purpose, since both atlases have to use the same
    // rectangle.
    CHECK(PlacesOf(system, other).pbr == otherBefore.albedo);
    CHECK(otherBefore.albedo.z == 16);

    // Changes of unknown parameters do nothing.
    system.OnChanged(dropped.get());
    // The dropped parameters have no entry any more, so a change must not put their pointer back
    // in the queue.
    CHECK_FALSE(system.IsPending(dropped.get()));
    scene->Term();
}

TEST_CASE("Decal atlases stay in step: albedo-only share one place, no albedo or no room is left out", "[effects]")
{
    EffectsRun run("decal-step");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    DecalSystemImpl& system = DecalsOf(scene);

    auto albedoOnly = Look(MakePicture(64, 64), nullptr);
    auto both = Look(MakePicture(32, 32), MakePicture(32, 32));
    auto pbrOnly = Look(nullptr, MakePicture(32, 32));
    auto small = Look(MakePicture(16, 16), MakePicture(8, 8)); // the PBR picture is drawn at the albedo's size
    for (const auto& look : {albedoOnly, both, pbrOnly, small})
        AddDecal(scene, look);
    system.OnBeforeRender();
    // The packing draws become readable through getRecordedFrame only once the frame is ended.
    gfx::frame();

    // Into the PBR atlas go the two PBR pictures and, for the albedo-only parameters, the white one.
    std::vector<uint16_t> pbrSources;
    for (const gfx::RecordedView& view : gfx::getRecordedFrame()->views)
        if (view.frameBuffer.idx == system.texturePackerPbr.frameBuffer.idx)
            for (const gfx::RecordedDraw& draw : view.draws)
                for (const gfx::RecordedTextureBinding& t : draw.textures)
                    if (t.stage == 0)
                        pbrSources.push_back(t.texture.idx);
    // Sorted on both sides, since the order of packing is not being tested. The lists keep
    // duplicates, so a picture drawn twice would still be noticed.
    std::sort(pbrSources.begin(), pbrSources.end());
    std::vector<uint16_t> expectedSources = {both->texturePbr->handle.idx, small->texturePbr->handle.idx,
                                             run.render->GetDefaultAssets()->whiteTexture->handle.idx};
    std::sort(expectedSources.begin(), expectedSources.end());
    CHECK(pbrSources == expectedSources);

    for (const auto& look : {albedoOnly, both, small})
    {
        const Places places = PlacesOf(system, look);
        // For small this gives 16, although its PBR picture is 8 wide: the albedo size decides
        // both rectangles.
        CHECK(places.albedo.z == look->textureAlbedo->size.x);
        CHECK(places.pbr == places.albedo);
        CHECK(Same(system.GetOffsetAndSize(look), Uv(places.albedo)));
    }
    // Parameters without albedo keep their entry, because a decal still uses them, but get index
    // -1 in both atlases. This leaves three rectangles out of four parameters.
    CHECK(system.FindInfo(pbrOnly.get())->albedoIndex == -1);
    CHECK(system.FindInfo(pbrOnly.get())->pbrIndex == -1);
    CHECK(Same(system.GetOffsetAndSize(pbrOnly), kEmpty));
    CHECK(system.texturePackerAlbedo.rectPacker.usedRects.size() == 3);
    CHECK(system.texturePackerPbr.rectPacker.usedRects.size() == 3);

    // Distinct places: no two parameters show each other's pictures.
    CHECK(PlacesOf(system, albedoOnly).albedo != PlacesOf(system, both).albedo);
    CHECK(PlacesOf(system, both).albedo != PlacesOf(system, small).albedo);

    // Filling the atlas: four 512² pictures fit, the fifth gets the empty rectangle in both.
    std::vector<std::shared_ptr<DecalParameters>> large;
    for (int i = 0; i < 5; ++i)
    {
        // Odd entries have a PBR picture and even ones do not, so running out of room is tried
        // with both sorts.
        large.push_back(Look(MakePicture(512, 512), i % 2 ? MakePicture(512, 512) : nullptr));
        AddDecal(scene, large.back());
    }
    system.OnBeforeRender();
    int packed = 0;
    for (const auto& look : large)
    {
        const DecalSystemImpl::RuntimeDecalInfo* info = system.FindInfo(look.get());
        if (info->albedoIndex == -1)
        {
            CHECK(info->pbrIndex == -1);
            CHECK(Same(system.GetOffsetAndSize(look), kEmpty));
            continue;
        }
        ++packed;
        CHECK(PlacesOf(system, look).pbr == PlacesOf(system, look).albedo);
    }
    // The atlas has four 512² cells. With one of them partly taken, three of the five pictures are
    // placed and two are left out.
    CHECK(packed == 3); // the small pictures block the first 512² cell
    CHECK(system.texturePackerAlbedo.rectPacker.usedRects.size() == system.texturePackerPbr.rectPacker.usedRects.size());
    scene->Term();
}

TEST_CASE("Decal atlases are shown by the render debugging view and handed to the mesh passes", "[effects]")
{
    EffectsRun run("decal-debug");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    DecalSystemImpl& system = DecalsOf(scene);
    auto viewer = std::make_shared<RenderDebugging>();
    auto go = std::make_shared<GameObject>();
    go->AddComponent(viewer);
    scene->AddGameObject(go);

    // The viewer only looks: its update makes no atlas. The getters below create them on first
    // request, with no packing having run, and the second update then picks up the same textures.
    viewer->Update();
    CHECK_FALSE(viewer->decalsAlbedo); // no atlas made yet
    const std::shared_ptr<Texture> albedo = system.GetDecalsTextureAlbedo();
    const std::shared_ptr<Texture> pbr = system.GetDecalsTexturePbr();
    REQUIRE(albedo);
    REQUIRE(pbr);
    CHECK(albedo != pbr);
    viewer->Update();
    CHECK(viewer->decalsAlbedo == albedo);
    CHECK(viewer->decalsPbr == pbr);

    gfx::TextureHandle albedoHandle, pbrHandle;
    // Both handles come back through reference parameters of the same type, albedo first, so
    // swapped arguments would compile. The comparisons below pin the order.
    DecalSystem::GetAtlasHandles(*scene, albedoHandle, pbrHandle);
    CHECK(albedoHandle.idx == albedo->handle.idx);
    CHECK(pbrHandle.idx == pbr->handle.idx);
    CHECK(albedoHandle.idx != pbrHandle.idx);
    scene->Term();
}
