#pragma once
// The point-light case shared by the GL lighting tests: a lamp of radius 2.5 placed 1 above the
// lit plane at x = -2.5, and what it must do to the plane's red channel. Fixture supplies
// `static int Red(pixels, x, z)`, the plane's red at a point of the plane.

#include "lighting/Light.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "../scene/SceneTestSupport.h"

#include <catch2/catch.hpp>

#include <cstdint>
#include <cstdlib>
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
} // namespace lighting_gl_tests
