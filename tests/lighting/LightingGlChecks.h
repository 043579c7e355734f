#pragma once
// The cases shared by the GL lighting tests of direct drawing and of the scene passes, over the
// lit plane with its cube under a directional light: the cube's shadow, and a lamp of radius 2.5
// placed 1 above the plane at x = -2.5. Fixture supplies `static int Red(pixels, x, z)`, the
// plane's red at a point of the plane, `DrawFrame(picture)` and its directional `light`.

#include "lighting/Light.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "../scene/SceneTestSupport.h"

#include <catch2/catch.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace lighting_gl_tests
{
/// Adds the lamp to the scene.
inline void AddLamp(Scene& scene)
{
    auto go = scene_tests::MakeObject("lamp");
    auto lampTransform = go->AddComponent<Transform>();
    auto lamp = go->AddComponent<PointLight>();
    lamp->radius = 2.5f;
    lamp->intensity = 4.0f;
    scene.AddGameObject(go);
    lampTransform->SetPosition({-2.5f, 1.0f, 0.0f});
    lampTransform->SetTeleportedFlag();
}

/// The plane under the lamp brightens, less so 1.5 aside, and not at all beyond its radius.
template <class Fixture>
void CheckLampBrightensThePlane(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
{
    const int underBefore = Fixture::Red(before, -2.5f, 0.0f);
    const int under = Fixture::Red(after, -2.5f, 0.0f);
    const int edge = Fixture::Red(after, -2.5f, 1.5f);
    const int far = Fixture::Red(after, 2.5f, 2.0f);
    INFO("under the lamp " << underBefore << " then " << under << ", 1.5 aside " << edge << ", far away " << far);
    CHECK(under > underBefore + 30);
    CHECK(edge > underBefore);
    CHECK(edge < under);
    CHECK(std::abs(far - Fixture::Red(before, 2.5f, 2.0f)) <= 2); // beyond its radius: unchanged
}
/// The cube's shadow (the cube 0.5 … 1.5 high, covering |x| < 0.5 from above) falls at
/// x ≈ 0.25 … 1.25 beside its foot and darkens the plane there; without shadows the plane is
/// alike there and in the open. Pictures are named picturePrefix + "shadowed" / "no-shadows".
template <class Fixture>
void CheckCubeShadowsThePlane(Fixture& fixture, const std::string& picturePrefix)
{
    const std::vector<uint8_t> shadowed = fixture.DrawFrame(picturePrefix + "shadowed");
    const int inShadow = Fixture::Red(shadowed, 1.0f, 0.0f);
    const int lit = Fixture::Red(shadowed, -2.5f, 0.0f);
    const int litFar = Fixture::Red(shadowed, 2.5f, 2.0f);
    INFO("in shadow " << inShadow << ", lit " << lit << " and " << litFar);
    CHECK(lit > 60);
    CHECK(std::abs(lit - litFar) <= 2);
    CHECK(inShadow < lit / 2);

    fixture.light->shadowDrawingMode = ShadowDrawingMode::None;
    const std::vector<uint8_t> plain = fixture.DrawFrame(picturePrefix + "no-shadows");
    const int formerShadow = Fixture::Red(plain, 1.0f, 0.0f), formerLit = Fixture::Red(plain, -2.5f, 0.0f);
    INFO("without shadows " << formerShadow << " and " << formerLit);
    CHECK(std::abs(formerShadow - formerLit) <= 2);
    CHECK(std::abs(formerLit - lit) <= 2);
}
} // namespace lighting_gl_tests
