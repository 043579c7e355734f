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
#include <string_view>

namespace scene_tests
{
/// How the leaves of a tree scene are written.
enum class TreeLeaves
{
    /// Each leaf with its own transform and mesh renderer.
    Own,
    /// Each leaf an instance of the prefab at kTreeLeafPrefabPath (a game object with a
    /// transform) that adds its mesh renderer, so its components list grows past what the
    /// prefab gave it.
    FromPrefab,
};

/// The prefab of TreeLeaves::FromPrefab, written by TreeSceneWorkspace::WriteScene.
inline constexpr std::string_view kTreeLeafPrefabPath = "levels/leaf.asset";

/// The text of the scene asset of objectCount tree objects (and as many leaves).
std::string MakeTreeSceneText(int objectCount, TreeLeaves leaves = TreeLeaves::Own);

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

    /// Writes the scene of objectCount tree objects as game/<path> (and the leaf prefab when
    /// the leaves come from it) and returns its text.
    std::string WriteScene(const std::string& path, int objectCount, TreeLeaves leaves = TreeLeaves::Own);

    RegistryScope registry;
    assets_test::ScratchWorkspace workspace;
    qxtest::LogCapture log;
    AssetDatabase database;
};
} // namespace scene_tests
