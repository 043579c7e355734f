/*
 * Builds the text of a large tree-shaped scene, writes it into a temporary game folder with an
 * asset database, and checks a loaded scene against the same shape. The generator and the counter
 * have to agree: each tree object has a tag, one transform, and an untagged leaf as its first
 * child, and the leaf holds a transform followed by a mesh renderer. A test writes the scene,
 * loads it, and compares the count with twice the number of tree objects, because every leaf
 * counts too.
 */
#include "TreeSceneSupport.h"

#include "scene/GameObject.h"
#include "mesh/MeshRenderer.h"
#include "scene/Transform.h"

#include <catch2/catch.hpp>

#include <vector>

namespace scene_tests
{
namespace
{
/// The first of the five ids of tree object index: its game object, its transform, its leaf,
/// the leaf's transform and the leaf's mesh renderer.
int FirstId(int index)
{
    // Id 1 belongs to the scene, so index 0 takes ids 2 to 6 and index 1 takes 7 to 11.
    return 2 + 5 * index;
}
} // namespace

std::string MakeTreeSceneText(int objectCount, TreeLeaves leaves)
{
    std::string text = "Scene$1:\n  gameObjects: [$2]\n";
    // An estimate of the characters per object that saves regrowing the string; the text may be
    // shorter or longer.
    text.reserve(static_cast<size_t>(objectCount) * 330);
    // Depth first: the children of index i are 10i + 1 ... 10i + 10, written before i's next sibling.
    std::vector<int> stack;
    if (objectCount > 0)
        stack.push_back(0);
    while (!stack.empty())
    {
        const int index = stack.back();
        stack.pop_back();
        const int id = FirstId(index);
        const std::string number = std::to_string(index);
        text += "GameObject$" + std::to_string(id) + ":\n  tag: object" + number + "\n  components: [$" +
                std::to_string(id + 1) + "]\n  children: [$" + std::to_string(id + 2);
        // The last parent may have fewer than ten children: with 12 objects, index 1 lists only
        // index 11.
        for (int child = 10 * index + 1; child <= 10 * index + 10 && child < objectCount; ++child)
            text += ", $" + std::to_string(FirstId(child));
        text += "]\n";
        // The remainders vary the values from object to object. Index 105 gets pos [5.5, 0,
        // -1.25], euler [15, 15.5, 0] and scale [1.5, 1, 1].
        text += "Transform$" + std::to_string(id + 1) + ":\n  pos: [" + std::to_string(index % 100) + ".5, " +
                std::to_string(index % 7) + ", -" + std::to_string(index % 13) + ".25]\n  euler: [" +
                std::to_string(index % 90) + ", " + std::to_string(index % 45) + ".5, 0]\n  scale: [1.5, 1, " +
                std::to_string(1 + index % 3) + "]\n";
        if (leaves == TreeLeaves::FromPrefab)
        {
            // The leaf's transform comes from the prefab; its own list adds the mesh renderer.
            text += "GameObject$" + std::to_string(id + 2) + ":\n  __parent: " + std::string(kTreeLeafPrefabPath) +
                    "$1\n  components: [$" + std::to_string(id + 4) + "]\n";
        }
        else
        {
            text += "GameObject$" + std::to_string(id + 2) + ":\n  components: [$" + std::to_string(id + 3) + ", $" +
                    std::to_string(id + 4) + "]\n";
            text += "Transform$" + std::to_string(id + 3) +
                    ":\n  pos: [0, 0, 0]\n  euler: [0, 0, 0]\n  scale: [1, 1, 1]\n";
        }
        text += "MeshRenderer$" + std::to_string(id + 4) + ":\n  castsShadows: " + (index % 2 ? "false" : "true") + "\n";
        // Pushed from last to first, so the lowest index is popped next. With 12 objects the order
        // is 0, 1, 11, 2 and on to 10. For an object without children the start lies below the end
        // and nothing is pushed.
        for (int child = std::min(10 * index + 10, objectCount - 1); child >= 10 * index + 1; --child)
            stack.push_back(child);
    }
    return text;
}

// Returns 0 as soon as one object departs from the expected shape, so a wrong tree cannot pass as
// a smaller one. An empty scene gives 0 as well.
size_t CountTreeSceneObjects(const Scene& scene)
{
    std::vector<std::shared_ptr<GameObject>> roots = scene.GetAllGameObjects();
    if (roots.empty())
        roots = scene.gameObjects;
    size_t count = 0;
    std::vector<std::shared_ptr<GameObject>> stack;
    // Only objects without a parent start the walk. The others are reached through their parents
    // and would otherwise be counted again.
    for (const std::shared_ptr<GameObject>& root : roots)
        if (root && !root->GetParent())
            stack.push_back(root);
    while (!stack.empty())
    {
        // A copy, not a reference, since pop_back destroys the stack's element.
        const std::shared_ptr<GameObject> object = stack.back();
        stack.pop_back();
        ++count;
        const auto& components = object->GetComponents();
        if (components.empty() || !std::dynamic_pointer_cast<Transform>(components[0]))
            return 0;
        for (const std::shared_ptr<Component>& component : components)
            if (!component || component->gameObject() != object)
                return 0;
        // The missing tag is what marks a leaf, as the generator gives one to every tree object.
        const bool isLeaf = object->tag.empty();
        if (isLeaf && (components.size() != 2 || !std::dynamic_pointer_cast<MeshRenderer>(components[1]) ||
                       !object->children.empty()))
            return 0;
        if (!isLeaf && (components.size() != 1 || object->children.empty() || !object->children[0] ||
                        !object->children[0]->tag.empty()))
            return 0;
        for (const std::shared_ptr<GameObject>& child : object->children)
        {
            // The link must hold both ways: the child is in the list and names this object as its
            // parent.
            if (!child || child->GetParent() != object)
                return 0;
            stack.push_back(child);
        }
    }
    return count;
}

TreeSceneWorkspace::TreeSceneWorkspace(const std::string& name)
    : workspace("tree-scene-" + name, "mountAssets: [game]\n")
{
    std::filesystem::create_directories("game/levels");
    // If this fails, the exception leaves the constructor and the destructor does not run, so Term
    // is not called for a database that did not start.
    REQUIRE(database.Init());
}

TreeSceneWorkspace::~TreeSceneWorkspace()
{
    // Runs before the members are destroyed, so the database ends while the workspace still
    // exists.
    database.Term();
}

std::string TreeSceneWorkspace::WriteScene(const std::string& path, int objectCount, TreeLeaves leaves)
{
    // The prefab supplies the leaf's transform, and its object has id 1, the one the scene text
    // names after the prefab path.
    if (leaves == TreeLeaves::FromPrefab)
        assets_test::WriteFile(std::filesystem::path("game") / kTreeLeafPrefabPath,
                               "GameObject$1:\n  components: [$2]\nTransform$2:\n  pos: [0, 0, 0]\n");
    std::string text = MakeTreeSceneText(objectCount, leaves);
    assets_test::WriteFile(std::filesystem::path("game") / path, text);
    return text;
}
} // namespace scene_tests
