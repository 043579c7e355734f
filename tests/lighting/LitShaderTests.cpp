// The engine's lit mesh shader reads what the lighting code sends: the shadow atlas and its
// arrays, the clustered light textures, the decal atlases, the probe field, the reflection
// probe and the fog.

#include <catch2/catch.hpp>

#include "render/ShaderAssetTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace shader_asset_test;

// Loads the mesh shader and compares the uniforms its compiled fragment stages report with a table
// of names and array lengths. It draws nothing: it guards the agreement on names and sizes between
// the shader and the code that sets the values.
TEST_CASE("The lit mesh shader declares the lighting uniforms and samplers", "[lighting]")
{
    Device device;
    REQUIRE(device.ok);
    ShaderWorkspace w("lit-mesh");
    const std::shared_ptr<Shader> mesh = w.Load("engine/shaders/mesh.asset");
    REQUIRE(mesh);
    CHECK(w.log.Count(LogLevel::Error) == 0);
    // Each of the two variants is compiled on its own, so each has to declare the full set.
    for (int variant = 0; variant < 2; ++variant)
    {
        INFO("variant " << variant);
        const gfx::ShaderHandle fragment = mesh->GetCompiledVariant(variant).fsHandle;
        // The first call only returns the number of uniforms, which sizes the vector; the second
        // fills it.
        std::vector<gfx::UniformHandle> handles(gfx::getShaderUniforms(fragment));
        gfx::getShaderUniforms(fragment, handles.data(), uint16_t(handles.size()));
        std::vector<std::pair<std::string, uint16_t>> uniforms;
        for (gfx::UniformHandle u : handles)
        {
            gfx::UniformInfo info;
            gfx::getUniformInfo(u, info);
            uniforms.emplace_back(info.name, info.num);
        }
        // Gives the array length of a uniform, or 0 if the shader lacks it. Since the table
        // expects at least 1 everywhere, a missing name fails as well as a wrong length.
        const auto count = [&](const char* name) {
            for (const auto& [n, num] : uniforms)
                if (n == name)
                    return int(num);
            return 0;
        };
        struct Expected
        {
            const char* name;
            int num;
        };
        const Expected expected[] = {
            {"u_shadowmapOffsetSizes", 8}, {"u_shadowmapParams", 8}, {"u_shadowmapMatrices", 8}, {"u_shadowParams", 1},
            {"u_cameraPosForShadows", 1},  {"s_shadowMap", 1},       {"s_texClusterAndItems", 1}, {"s_texLightParams", 1},
            {"u_envParams", 3},            {"u_shFallbackC", 7},     {"u_fogParams", 2},          {"s_texGIIrradiance", 1},
            {"s_reflectionProbe", 1},      {"s_texDecalsAlbedo", 1}, {"s_texDecalsPbr", 1},
        };
        for (const Expected& e : expected)
        {
            INFO(e.name);
            CHECK(count(e.name) == e.num);
        }
    }
}
