// Materials (setters and their caches) and mesh renderers (their place in the scene's
// indexes, bone arrays, skinning interpolation and the editor's creator).

#include <catch2/catch.hpp>

#include "../../layers/gfx/tests/GfxTestUtils.h"
#include "MeshTestSupport.h"
#include "render/ShaderAssetTestSupport.h"

#include "assets/UndoableAssetActions.h"
#include "mesh/Material.h"
#include "mesh/MeshRenderer.h"
#include "serialization/FieldAttributes.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"
#include "serialization/TextSerializer.h"

#include <functional>
#include <string>
#include <vector>

using namespace mesh_tests;

namespace
{
// Exact comparison without a tolerance. It holds here because the setters store the floats
// unchanged, and the one set of values that goes through text (1, 0.5, 0 and 1) has exact binary
// forms.
bool Same(const qx::Vector4& a, const qx::Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

// Catch runs this body again from the top for each section, so every case gets its own material
// and texture and nothing leaks from one section to the next.
TEST_CASE("Material setters replace or append and leave both caches stale", "[meshes]")
{
    struct Case
    {
        const char* what;
        std::function<void(Material&)> set;
    };
    const auto texture = std::make_shared<Texture>();
    // The lambda that needs the texture captures it by reference. The list therefore adds no
    // owner, and the reference count checked further down can be exactly 2.
    const std::vector<Case> cases = {
        {"SetColor", [](Material& m) { m.SetColor("uparam_color", Color(0.1f, 0.2f, 0.3f, 0.4f)); }},
        {"SetVector4", [](Material& m) { m.SetVector4("uparam_color", qx::Vector4(1.0f, 2.0f, 3.0f, 4.0f)); }},
        {"SetTexture", [&](Material& m) { m.SetTexture("sparam_albedo", texture); }},
        {"SetTexture with null", [](Material& m) { m.SetTexture("sparam_albedo", nullptr); }},
        {"after reading in place", [](Material& m) { m.OnAfterDeserializeCallback(); }},
    };
    for (const Case& c : cases)
    {
        // Sections opened in a loop are told apart by their names, so a new case needs a name that
        // no other case uses.
        SECTION(c.what)
        {
            Material material;
            // The flags are raised by hand, since real baking would need a shader. A false flag
            // afterwards can then come only from the call under test, and not from the state of a
            // new material.
            material.backedParams.isBaked = true;
            material.backedParamsLodTransition.isBaked = true;
            c.set(material);
            CHECK_FALSE(material.backedParams.isBaked);
            CHECK_FALSE(material.backedParamsLodTransition.isBaked);
        }
    }

    SECTION("the same name twice keeps one entry in first-set order; colours and vectors share the list")
    {
        Material material;
        // Seven calls leave four entries. Setting uparam_a again as a vector rewrites slot 0, and
        // setting uparam_b as a colour rewrites slot 1. The empty name is a key like any other, so
        // its second value replaces the first in slot 2. Names are case sensitive, so uparam_A
        // takes slot 3.
        material.SetColor("uparam_a", Color(1.0f, 0.0f, 0.0f, 1.0f));
        material.SetVector4("uparam_b", qx::Vector4(5.0f, 6.0f, 7.0f, 8.0f));
        material.SetVector4("uparam_a", qx::Vector4(0.5f, 0.5f, 0.5f, 0.5f));
        material.SetColor("uparam_b", Color(0.0f, 1.0f, 0.0f, 1.0f));
        material.SetColor("", Color(9.0f, 9.0f, 9.0f, 9.0f));
        material.SetColor("", Color(3.0f, 3.0f, 3.0f, 3.0f));
        material.SetColor("uparam_A", Color(2.0f, 2.0f, 2.0f, 2.0f));
        REQUIRE(material.params.vectors.size() == 4);
        CHECK(material.params.vectors[0].name == "uparam_a");
        CHECK(Same(material.params.vectors[0].value, qx::Vector4(0.5f, 0.5f, 0.5f, 0.5f)));
        CHECK(material.params.vectors[1].name == "uparam_b");
        CHECK(Same(material.params.vectors[1].value, qx::Vector4(0.0f, 1.0f, 0.0f, 1.0f)));
        CHECK(material.params.vectors[2].name.empty());
        CHECK(Same(material.params.vectors[2].value, qx::Vector4(3.0f, 3.0f, 3.0f, 3.0f)));
        CHECK(material.params.vectors[3].name == "uparam_A");
        CHECK(material.params.textures.empty());

        material.SetTexture("sparam_t", texture);
        // Null does not remove an entry: the name keeps its slot and only the value is emptied.
        // Setting the texture again refills that slot, which leaves two owners, the local pointer
        // and the entry.
        material.SetTexture("sparam_t", nullptr);
        REQUIRE(material.params.textures.size() == 1);
        CHECK(material.params.textures[0].value == nullptr);
        material.SetTexture("sparam_t", texture);
        CHECK(texture.use_count() == 2); // the entry holds its own reference
    }

    SECTION("a copy takes both lists, both caches as they are, the shader and the variant")
    {
        Material material;
        material.SetColor("uparam_a", Color(1.0f, 0.0f, 0.0f, 1.0f));
        material.SetTexture("sparam_t", texture);
        material.params.isWireframe = true;
        // Only this cache is marked as baked, which shows that assignment carries the flag over
        // and does not mark the copy stale the way a setter would.
        material.backedParamsLodTransition.isBaked = true;
        material.shaderVariantIndex = 3;
        Material copy;
        copy = material;
        CHECK(copy.params.vectors.size() == 1);
        CHECK(copy.params.textures[0].value == texture);
        CHECK(copy.params.isWireframe);
        CHECK(copy.backedParamsLodTransition.isBaked);
        CHECK(copy.shaderVariantIndex == 3);
    }

    SECTION("only the parameters and the shader are stored")
    {
        scene_tests::RegistryScope registry;
        Material material;
        material.SetColor("uparam_a", Color(1.0f, 0.5f, 0.0f, 1.0f));
        // A value other than the default of 0. If the index were written to the text, the material
        // read back would hold 2 and the last check would fail.
        material.shaderVariantIndex = 2;
        const std::string yaml = TextSerializer::SerializeToString(Material::TypeOf(), &material, nullptr);
        CHECK(yaml.find("params") != std::string::npos);
        CHECK(yaml.find("uparam_a") != std::string::npos);
        CHECK(yaml.find("shaderVariantIndex") == std::string::npos);
        CHECK(yaml.find("backedParams") == std::string::npos);
        Material read;
        // The material read into starts with both caches marked as baked, as one reloaded in place
        // would. The callback after the read has to clear them, or old baked values would be used
        // with the new parameters.
        read.backedParams.isBaked = true;
        read.backedParamsLodTransition.isBaked = true;
        REQUIRE(TextSerializer::DeserializeFromString(Material::TypeOf(), &read, yaml));
        read.OnAfterDeserializeCallback();
        REQUIRE(read.params.vectors.size() == 1);
        CHECK(Same(read.params.vectors[0].value, qx::Vector4(1.0f, 0.5f, 0.0f, 1.0f)));
        CHECK_FALSE(read.backedParams.isBaked);
        CHECK_FALSE(read.backedParamsLodTransition.isBaked);
        CHECK(read.shaderVariantIndex == 0);
    }
}

namespace
{
// Counts entries by pointer inside a box reaching 10000 units each way from the origin, which
// holds everything these tests place. A renderer inserted twice gives 2, so comparing with 1 also
// catches duplicates, and an absent one gives 0.
size_t CountInTree(const Octree<MeshRenderer*, Sphere>& tree, const MeshRenderer* renderer)
{
    size_t count = 0;
    tree.IterateIntersection(AABB(qx::Vector3(-1e4f, -1e4f, -1e4f), qx::Vector3(1e4f, 1e4f, 1e4f)),
                             [&](MeshRenderer* const& r) { count += r == renderer ? 1 : 0; });
    return count;
}

std::shared_ptr<Mesh> MeshWithBones(int bones)
{
    auto mesh = std::make_shared<Mesh>(MakeGridMesh("skinned", 6, bones, 2));
    // The sphere is set by hand, centred on the origin. The centre of a renderer's world sphere is
    // then simply the position of its transform.
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    return mesh;
}

// Element e holds value + e, so all sixteen differ and a mixed-up element shows. A linear blend of
// two such matrices is another one: halfway between Filled(0) and Filled(2), element 3 goes from 3
// to 5 and gives 4, which is Filled(1). These small numbers are exact in floats, so == can be
// used.
qx::Matrix4 Filled(float value)
{
    qx::Matrix4 m;
    for (int e = 0; e < 16; ++e)
        m(e) = value + float(e);
    return m;
}
} // namespace

TEST_CASE("Mesh renderers enter and leave the scene's indexes as they become drawable", "[meshes]")
{
    scene_tests::RegistryScope registry;
    auto scene = scene_tests::MakeScene();
    auto go = scene_tests::MakeObject("renderer");
    auto transform = go->AddComponent<Transform>();
    transform->SetPosition(qx::Vector3(10.0f, 0.0f, 0.0f));
    auto renderer = go->AddComponent<MeshRenderer>();
    scene->AddGameObject(go);
    const auto mesh = MeshWithBones(0);
    const auto material = std::make_shared<Material>();

    struct Step
    {
        const char* what;
        std::function<void()> act;
        // Expected number of entries in the tree of enabled renderers after the step, 0 or 1. The
        // addedToRenderers flag is checked against the same number.
        size_t inRenderers;
        // Expected number of entries in the shadow casters' tree. It is 1 only in rows where the
        // renderer is also in the first tree.
        size_t inCasters;
    };
    // The rows act on one renderer and build on each other, so their order matters. Shadows
    // switched off while disabled change neither tree at that moment, but the stored flag shows on
    // enabling: the counts become 1 and 0, not 1 and 1. The same flag keeps the last row at 1 and
    // 0 after the mesh has been taken away and put back.
    const std::vector<Step> steps = {
        {"enabled without mesh or material", [] {}, 0, 0},
        {"a mesh without a material", [&] { renderer->SetMesh(mesh); }, 0, 0},
        {"the material while enabled", [&] { renderer->SetMaterial(material); }, 1, 1},
        {"SetCastShadows(false)", [&] { renderer->SetCastShadows(false); }, 1, 0},
        {"SetCastShadows(true)", [&] { renderer->SetCastShadows(true); }, 1, 1},
        {"disabled", [&] { renderer->SetEnabled(false); }, 0, 0},
        {"a setter while disabled only stores", [&] { renderer->SetCastShadows(false); }, 0, 0},
        {"enabled again", [&] { renderer->SetEnabled(true); }, 1, 0},
        {"the mesh removed", [&] { renderer->SetMesh(nullptr); }, 0, 0},
        {"the mesh back", [&] { renderer->SetMesh(mesh); }, 1, 0},
    };
    for (const Step& step : steps)
    {
        INFO(step.what);
        step.act();
        CHECK(CountInTree(scene->enabledMeshRenderersTree, renderer.get()) == step.inRenderers);
        CHECK(CountInTree(scene->enabledShadowCastersTree, renderer.get()) == step.inCasters);
        // The renderer's own flag must agree with the tree after each step, because the two are
        // separate records of the same fact.
        CHECK(renderer->addedToRenderers == (step.inRenderers == 1));
    }
    // The renderer keeps a raw pointer to the transform on its own object, and by now it must be
    // filled in.
    CHECK(renderer->m_transform == transform.get());
    // Indexed at the transformed sphere.
    const Sphere world = renderer->GetBoundingSphere();
    // The mesh's sphere is centred on the origin and the object stands at x = 10, so the centre
    // lands at 10. An untransformed sphere would give 0.
    CHECK(world.pos.x == Approx(10.0f));

    SECTION("a renderer read in place joins the indexes by its after-read refresh")
    {
        auto loaded = scene_tests::MakeObject("loaded");
        loaded->AddComponent<Transform>();
        auto read = loaded->AddComponent<MeshRenderer>();
        scene->AddGameObject(loaded);
        CHECK(CountInTree(scene->enabledMeshRenderersTree, read.get()) == 0);
        // The text leaves mesh and material null, so the read alone cannot make the renderer
        // drawable. The false castsShadows is what keeps it out of the casters' tree at the end.
        const std::string yaml = "mask: 16\nmesh: null\nmaterial: null\ncastsShadows: false\n";
        REQUIRE(TextSerializer::DeserializeFromString(MeshRenderer::TypeOf(), read.get(), yaml));
        CHECK(read->mask == 16);
        CHECK_FALSE(read->castsShadows);
        // Written straight to the fields, past the setters, so nothing updates the trees yet. The
        // callback below has to notice that the renderer can now be drawn.
        read->mesh = mesh;
        read->material = material;
        read->OnAfterDeserializeCallback();
        CHECK(CountInTree(scene->enabledMeshRenderersTree, read.get()) == 1);
        CHECK(CountInTree(scene->enabledShadowCastersTree, read.get()) == 0);
    }
    scene->Term();
}

TEST_CASE("Mesh renderer bone arrays and skinning interpolation", "[meshes]")
{
    scene_tests::RegistryScope registry;
    auto go = scene_tests::MakeObject("skinned");
    auto transform = go->AddComponent<Transform>();
    auto renderer = go->AddComponent<MeshRenderer>();
    // The flag is set directly because this object is never added to a scene. The setters called
    // below must therefore work for an enabled renderer that has no scene.
    renderer->SetFlag(Component::Flags::IsEnabled, true);

    SECTION("the four arrays follow the mesh's bone count, keeping existing entries")
    {
        // The bone count goes from 3 to 1 and then to no mesh at all. Entry 0 is the one marked,
        // since it is inside the range of both meshes and so must survive the shrinking.
        renderer->SetMesh(MeshWithBones(3));
        CHECK(renderer->bonesFinalMatrices.size() == 3);
        CHECK(renderer->bonesFinalMatricesPrevFrame.size() == 3);
        CHECK(renderer->bonesWorldMatrices.size() == 3);
        CHECK(renderer->bonesLocalMatrices.size() == 3);
        renderer->bonesLocalMatrices[0] = Filled(5.0f);
        renderer->SetMesh(MeshWithBones(1));
        REQUIRE(renderer->bonesLocalMatrices.size() == 1);
        CHECK(renderer->bonesLocalMatrices[0] == Filled(5.0f));
        CHECK(renderer->bonesFinalMatrices.size() == 1);
        renderer->SetMesh(nullptr);
        CHECK(renderer->bonesFinalMatrices.size() == 1); // no mesh: left as they are
    }

    SECTION("interpolation clamps t to [0, 1]; a teleported transform takes the current matrices")
    {
        renderer->SetMesh(MeshWithBones(2));
        // Bone 0 moves from Filled(0) to Filled(2), so its result depends on t. Bone 1 is the same
        // in both frames and must come out as Filled(10) for every t.
        renderer->bonesFinalMatricesPrevFrame = {Filled(0.0f), Filled(10.0f)};
        renderer->bonesFinalMatrices = {Filled(2.0f), Filled(10.0f)};
        transform->Update(); // clears the teleport flag of a new transform
        REQUIRE_FALSE(transform->HasTeleportedFlag());
        struct Case
        {
            float t;
            float first;
        };
        // Expected values for bone 0: t = 0.5 gives 0 + (2 - 0) * 0.5 = 1. A t of -1 is treated as
        // 0 and gives the previous frame, and a t of 2 is treated as 1 and gives the current one,
        // so nothing is extrapolated.
        for (const Case& c : std::vector<Case>{{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 2.0f}, {2.0f, 2.0f}})
        {
            INFO("t = " << c.t);
            // One matrix is already in the output. With two bones the size must become 3 and the
            // first entry must stay as it was, so callers can gather several renderers in one
            // array and have to clear it themselves.
            std::vector<qx::Matrix4> out = {Filled(-7.0f)};
            renderer->GetInterpolatedFinalMatrices(out, c.t);
            REQUIRE(out.size() == 3); // appended, not cleared
            CHECK(out[0] == Filled(-7.0f));
            CHECK(out[1] == Filled(c.first));
            CHECK(out[2] == Filled(10.0f));
        }
        // With the same matrices t = 0.5 gave Filled(1) above. After a teleport it must give
        // Filled(2), since blending would show the mesh somewhere along the jump.
        transform->SetTeleportedFlag();
        std::vector<qx::Matrix4> out;
        renderer->GetInterpolatedFinalMatrices(out, 0.5f);
        REQUIRE(out.size() == 2);
        CHECK(out[0] == Filled(2.0f));
    }
}

namespace
{
// Installs itself as the global source of default assets for as long as it lives. The destructor
// sets null and does not restore an earlier source, so two of these must not overlap.
class StubDefaults final : public IMeshRendererDefaults
{
public:
    StubDefaults() { mesh_renderer_defaults::SetInterface(this); }
    ~StubDefaults() override { mesh_renderer_defaults::SetInterface(nullptr); }
    std::shared_ptr<DefaultRenderAssets> GetDefaultAssets() const override { return assets; }
    // Members are initialised before the constructor body runs, so the assets object exists by the
    // time the interface is installed. Its meshes and materials are filled in by the test.
    std::shared_ptr<DefaultRenderAssets> assets = std::make_shared<DefaultRenderAssets>();
};

/// An editor stand-in that keeps the steps the creator records.
class RecordingHost final : public editor_utils::IAssetActionsHost
{
public:
    RecordingHost() { editor_utils::SetAssetActionsHost(this); }
    ~RecordingHost() override { editor_utils::SetAssetActionsHost(nullptr); }
    void SetDirty(std::string_view) override {}
    // Takes ownership of each action and keeps it, so the test can look at its type after the
    // creator has returned. The other calls do nothing and leave no trace.
    void AddDoneAction(std::unique_ptr<editor_utils::UndoableAction> action) override { done.push_back(std::move(action)); }
    void BeginAtomicAction() override {}
    void EndAtomicAction() override {}
    std::vector<std::unique_ptr<editor_utils::UndoableAction>> done;
};
} // namespace

TEST_CASE("Mesh renderer reflection and its default creator", "[meshes]")
{
    scene_tests::RegistryScope registry;

    SECTION("fields, their order, the hexadecimal mask and the creator attribute")
    {
        std::vector<std::string> names;
        // Stays null unless the mask field carries a display format. The REQUIRE after the loop
        // stops the test before the pointer is used.
        const DisplayFormatAttribute* maskFormat = nullptr;
        for (const ReflectedField& field : MeshRenderer::TypeOf()->fields)
        {
            names.push_back(field.name);
            if (field.name == "mask")
                for (FieldAttribute* attribute : field.attributes)
                    if (auto* format = dynamic_cast<DisplayFormatAttribute*>(attribute))
                        maskFormat = format;
        }
        // The check below steps back four places from the end, which needs at least four names.
        // Only the last four are compared, so fields listed ahead of them can change freely.
        REQUIRE(names.size() >= 4);
        CHECK(std::vector<std::string>(names.end() - 4, names.end()) == std::vector<std::string>{"mask", "mesh", "material", "castsShadows"});
        REQUIRE(maskFormat);
        CHECK(std::string(maskFormat->format) == "0x%08X");
        // The attribute is looked up by its type, which is what makes the static_cast valid. The
        // creator is then compared by function address.
        const auto* creator = static_cast<DefaultObjectCreatorAttribute*>(MeshRenderer::TypeOf()->FindAttribute(DefaultObjectCreatorAttribute::TypeOf()));
        REQUIRE(creator);
        CHECK(creator->defaultCreator == &CreateDefaultMeshRenderer);
        MeshRenderer fresh;
        CHECK(fresh.mask == 0);
        CHECK(fresh.castsShadows);
        // The largest 64-bit value, so a renderer that was never drawn does not look as if it had
        // been drawn in frame 0.
        CHECK(fresh.lastRenderFrame == UINT64_MAX);
    }

    SECTION("a new renderer gets the unit cube and the default material, each recorded as an edit")
    {
        StubDefaults defaults;
        RecordingHost host;
        defaults.assets->unitCube = std::make_shared<Mesh>();
        defaults.assets->defaultMaterial = std::make_shared<Material>();
        std::shared_ptr<Object> renderer = std::make_shared<MeshRenderer>();
        CreateDefaultMeshRenderer(renderer);
        CHECK(static_cast<MeshRenderer&>(*renderer).mesh == defaults.assets->unitCube);
        CHECK(static_cast<MeshRenderer&>(*renderer).material == defaults.assets->defaultMaterial);
        // Outside any asset each change is an empty step of its own.
        REQUIRE(host.done.size() == 2);
        CHECK(dynamic_cast<editor_utils::EmptyUndoable*>(host.done[0].get()));
        CHECK(dynamic_cast<editor_utils::EmptyUndoable*>(host.done[1].get()));

        // An object of another type must be left alone: no cast to a mesh renderer and no new
        // step, so the count stays at 2.
        std::shared_ptr<Object> other = std::make_shared<Transform>();
        CreateDefaultMeshRenderer(other);
        CHECK(host.done.size() == 2);
    }

    SECTION("without an installed answer the running render system's default assets are used")
    {
        // No StubDefaults is alive in this section, so the creator has to fall back on this Render
        // object. No recording host is made either.
        Render render;
        render.defaultAssets = std::make_shared<DefaultRenderAssets>();
        render.defaultAssets->unitCube = std::make_shared<Mesh>();
        render.defaultAssets->defaultMaterial = std::make_shared<Material>();
        // Passing this pointer converts it to a temporary pointer to Object. The creator changes
        // the object and not the pointer, so the result can be read through the original.
        auto renderer = std::make_shared<MeshRenderer>();
        CreateDefaultMeshRenderer(renderer);
        CHECK(renderer->mesh == render.defaultAssets->unitCube);
        CHECK(renderer->material == render.defaultAssets->defaultMaterial);
    }
}

TEST_CASE("Materials answer the render system: program, baked parameters and their upload", "[meshes]")
{
    shader_asset_test::Device device;
    REQUIRE(device.ok);
    shader_asset_test::ShaderWorkspace w("material-answers");
    // Declared outside the inner block, so the layouts, the material and the texture pointer go
    // away first, then the render system, the workspace and the device.
    Render render;
    {
        VertexLayoutSystem layouts;
        // The access object is there between Init and Term. After Term the interface returns null,
        // so the pointer taken below must not be used past that point.
        REQUIRE(layouts.Init());
        IRenderMaterials* access = RenderInterfaces::GetMaterials();
        REQUIRE(access);
        // Pins the size of a raw vertex in bytes. A change to the layout fails here.
        CHECK(VertexLayoutSystem::rawBufferLayout.getStride() == 68);

        Material material;
        CHECK(access->GetShader(material) == nullptr);
        CHECK_FALSE(gfx::isValid(access->GetProgram(material)));
        // Without a shader there is nothing to bake against.
        access->ApplyMaterialProperties(material, false, false);
        // The flag must stay false. If it were raised without a shader, a shader assigned later
        // would find the cache marked as ready with nothing in it.
        CHECK_FALSE(material.backedParams.isBaked);

        w.WriteGame("m.vs", "#include \"common.sh\"\nvoid main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }\n");
        w.WriteGame("m.fs", "#include \"common.sh\"\nuniform vec4 uparam_tint;\nuniform sampler2D sparam_albedo;\n"
                            "void main() { o_color = uparam_tint * texture(sparam_albedo, vec2(0.5)); }\n");
        w.WriteGame("m.asset", shader_asset_test::ShaderAssetText("m.vs", "m.fs"));
        material.shader = w.Load("m.asset");
        REQUIRE(material.shader);
        CHECK(access->GetShader(material) == material.shader.get());
        const gfx::ProgramHandle program = access->GetProgram(material);
        REQUIRE(gfx::isValid(program));
        // The index is stored and returned without being checked or clamped. Only the program
        // lookup fails, with an invalid handle, so callers must test the handle before submitting.
        // It goes back to 0 for the draws below, which use the program fetched for variant 0.
        material.shaderVariantIndex = 2;
        CHECK(access->GetShaderVariantIndex(material) == 2);
        CHECK_FALSE(gfx::isValid(access->GetProgram(material))); // no such variant
        material.shaderVariantIndex = 0;

        auto texture = std::make_shared<Texture>();
        texture->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8);
        material.SetColor("uparam_tint", Color(0.25f, 0.5f, 0.75f, 1.0f));
        material.SetTexture("sparam_albedo", nullptr);
        material.SetTexture("sparam_missing", texture);
        // Pushed directly, because SetTexture would have filled the null entry of the same name.
        // The list now has a null entry, one whose name the shader does not declare, and the
        // usable one. Baking has to pass over the first two.
        material.params.textures.push_back(MaterialProperty_Texture{"sparam_albedo", texture});

        gfx::setViewRect(0, 0, 0, 64, 64);
        // Parameters are applied before the submit because the device attaches uniforms and
        // textures to the next draw submitted. The recording is read after the frame has ended.
        // The draw is returned by value, so it stays valid when a later frame is recorded.
        const auto drawOnce = [&](bool lodTransition) {
            access->ApplyMaterialProperties(material, lodTransition, false);
            gfx::submit(0, program);
            gfx::frame();
            const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
            REQUIRE(frame);
            REQUIRE(frame->views.size() == 1);
            REQUIRE(frame->views[0].draws.size() == 1);
            return frame->views[0].draws[0];
        };
        gfx::RecordedDraw draw = drawOnce(false);
        CHECK(material.backedParams.isBaked);
        // An ordinary draw bakes only its own cache; the one for LOD transitions waits for its
        // first use.
        CHECK_FALSE(material.backedParamsLodTransition.isBaked);
        // The shader's one sampler, with the first entry of its name that has a texture.
        REQUIRE(draw.textures.size() == 1);
        CHECK(draw.textures[0].stage == 0);
        CHECK(draw.textures[0].texture.idx == texture->handle.idx);
        const auto tint = [](const gfx::RecordedDraw& d) {
            for (const gfx::RecordedUniform& u : d.uniforms)
                if (u.name == "uparam_tint")
                    return u.values;
            // An empty list when the draw carried no such uniform, so the comparison fails cleanly
            // instead of reading past the end.
            return std::vector<float>{};
        };
        CHECK(tint(draw) == std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f});

        // A change reaches both kinds of draw.
        drawOnce(true);
        CHECK(material.backedParamsLodTransition.isBaked);
        // Both caches are baked at this point, so the new colour has to make both stale. If the
        // setter missed one, the matching draw below would still upload 0.25, 0.5, 0.75.
        material.SetColor("uparam_tint", Color(1.0f, 0.0f, 0.0f, 1.0f));
        CHECK(tint(drawOnce(false)) == std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f});
        CHECK(tint(drawOnce(true)) == std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f});
        material.shader.reset();
        layouts.Term();
        CHECK(RenderInterfaces::GetMaterials() == nullptr);
    }
}
