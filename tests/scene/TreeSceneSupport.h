#pragma once
// A generated scene of a given number of game objects, shaped as a level is: one root and a
// tree of branching factor ten written depth first. Every object of the tree has a transform
// with a position, Euler angles and a scale, and a first child with an identity transform and
// a mesh renderer, so a scene of n objects holds 2n game objects and 3n components. Used by
// the tests and benchmarks that check how loading, copying and unloading grow with the scene.

#include "SceneTestSupport.h"
#include "TestLogCapture.h"
#include "assets/AssetTestSupport.h"

#include "assets/AssetDatabase.h"
#include "scene/Scene.h"

#include <cstddef>
#include <memory>
#include <string>

namespace scene_tests
{
/// The text of the scene asset of objectCount tree objects (and as many leaves).
std::string MakeTreeSceneText(int objectCount);

/// The number of game objects under the scene's roots (every depth), or 0 when one of them
/// is not shaped as MakeTreeSceneText writes it (a leaf without its transform and mesh
/// renderer, a child whose parent link is not its parent, a component not linked to its object).
size_t CountTreeSceneObjects(const Scene& scene);

/// A scratch working folder whose "game" folder is mounted as the assets, the type registry
/// filled, and the process-wide asset database started over it.
struct TreeSceneWorkspace
{
    explicit TreeSceneWorkspace(const std::string& name);
    ~TreeSceneWorkspace();
    TreeSceneWorkspace(const TreeSceneWorkspace&) = delete;
    TreeSceneWorkspace& operator=(const TreeSceneWorkspace&) = delete;

    /// Writes the scene of objectCount tree objects as game/<path> and returns its text.
    std::string WriteScene(const std::string& path, int objectCount);

    RegistryScope registry;
    assets_test::ScratchWorkspace workspace;
    qxtest::LogCapture log;
    AssetDatabase database;
};
} // namespace scene_tests
