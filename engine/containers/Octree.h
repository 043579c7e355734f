#pragma once
// Octree: the spatial index of a scene. Each element is an object (a mesh renderer, a flag)
// with a bounding shape, a Sphere or a point (qx::Vector3); IterateIntersection reports every
// element whose shape overlaps a Frustum or an AABB. Nodes and elements live in two flat
// arrays addressed by index, a node's eight children are consecutive entries, and a leaf
// splits when it holds maxChildren elements, never below maxDepth. An element that reaches
// across a node's middle planes stays in that node. Shapes outside the root cube are kept
// too: the nodes on the root's faces are tested against a box that grows to hold them, so
// queries never miss an element wherever it lies. The tree grows and never shrinks.
//
//   Octree<MeshRenderer*, Sphere> tree(Vector3_zero, 1000.0f);
//   tree.Insert(renderer, renderer->GetBoundingSphere());
//   tree.IterateIntersection(frustum, [&](MeshRenderer* const& r) { outVisible.push_back(r); });
//
// An object is stored at most once: Remove it before inserting it again. Inserting a stored
// object again adds a second element and leaves the first one in the tree, out of reach of
// Remove (the flag octree of the built-in tests stores every point under the same value on
// purpose). Callbacks must not insert into or remove from the tree they are iterating.

#include "containers/sparse_set.h"
#include "core/Logging.h"
#include "math/AABB.h"
#include "math/Frustum.h"
#include "math/Sphere.h"
#include "math/Vector3.h"

#include <tsl/robin_map.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qx::octree_detail
{
/// Spreads the bits of std::hash, which is the identity for pointers and integers, so that
/// aligned addresses do not crowd the low buckets of a power-of-two table.
template <typename T>
struct MixedHash
{
    size_t operator()(const T& value) const
    {
        uint64_t z = static_cast<uint64_t>(std::hash<T>()(value));
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<size_t>(z ^ (z >> 31));
    }
};

/// The position of a shape: a sphere's centre, a point itself.
inline const qx::Vector3& ShapePosition(const Sphere& s) { return s.pos; }
inline const qx::Vector3& ShapePosition(const qx::Vector3& p) { return p; }
/// The sphere of a shape: a point is a sphere of radius 0.
inline const Sphere& ShapeSphere(const Sphere& s) { return s; }
inline Sphere ShapeSphere(const qx::Vector3& p) { return Sphere(p, 0.0f); }

/// Does the shape reach across one of the planes through mid: its box lies on both sides of
/// it (touching a plane does not count). A point never does.
inline bool ReachesAcross(const Sphere& s, const qx::Vector3& mid)
{
    const AABB box = s.ToAABB();
    return (box.min.x < mid.x && box.max.x > mid.x) || (box.min.y < mid.y && box.max.y > mid.y) ||
           (box.min.z < mid.z && box.max.z > mid.z);
}
inline bool ReachesAcross(const qx::Vector3&, const qx::Vector3&) { return false; }

/// Node tests: may a node's box hold something that overlaps the query.
inline bool NodeOverlaps(const Frustum& query, const AABB& box) { return query.IsOverlappingAABB(box); }
inline bool NodeOverlaps(const AABB& query, const AABB& box) { return query.IsOverlapping(box); }
/// Containment tests: does the query hold all of a node's box, with a margin that covers the
/// rounding of the element tests, so that every shape inside the box passes them.
inline bool NodeInside(const Frustum& query, const AABB& box)
{
    for (const qx::Vector4& p : query.frustumPlanes)
    {
        const float x = p.x < 0.0f ? box.max.x : box.min.x;
        const float y = p.y < 0.0f ? box.max.y : box.min.y;
        const float z = p.z < 0.0f ? box.max.z : box.min.z;
        const float margin = 1e-5f * (std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(p.w));
        if (!(p.x * x + p.y * y + p.z * z + p.w > margin))
            return false;
    }
    return true;
}
inline bool NodeInside(const AABB& query, const AABB& box)
{
    return box.min.x >= query.min.x && box.max.x <= query.max.x && box.min.y >= query.min.y &&
           box.max.y <= query.max.y && box.min.z >= query.min.z && box.max.z <= query.max.z;
}
/// Element tests: does the element's shape overlap the query.
inline bool ShapeOverlaps(const Frustum& query, const Sphere& s) { return query.IsOverlapingSphere(s); }
inline bool ShapeOverlaps(const Frustum& query, const qx::Vector3& p) { return query.IsOverlapingSphere(Sphere(p, 0.0f)); }
inline bool ShapeOverlaps(const AABB& query, const Sphere& s) { return query.IsOverlapping(s.ToAABB()); }
inline bool ShapeOverlaps(const AABB& query, const qx::Vector3& p) { return query.Contains(p); }
} // namespace qx::octree_detail

template <typename T, typename Shape>
class Octree
{
public:
    /// A node's cube, computed on the way down.
    struct NodeLocation
    {
        qx::Vector3 offset; ///< The cube's minimum corner.
        float scale = 0.0f; ///< The cube's edge length.
        int32_t depth = 0;  ///< 0 at the root.
    };

    struct Node
    {
        std::vector<int32_t> elementIndices; ///< The elements stored in this node.
        int32_t childrenIndex = 0;           ///< First of the eight children in nodes; 0 for a leaf.

        /// True when the node has children.
        bool IsSplit() const { return childrenIndex != 0; }
    };

    struct Element
    {
        T object;
        Shape pos;             ///< The bounding shape.
        int32_t nodeIndex = -1; ///< The node whose list holds the element; -1 before it is placed.
    };

    int32_t maxDepth = 8;     ///< A node at this depth is never split.
    int32_t maxChildren = 64; ///< Elements a leaf holds before it is split.
    NodeLocation rootLocation;
    std::vector<Node> nodes;  ///< The root is entry 0; a node's children are consecutive.
    qx::sparse_set<Element> elements; ///< An element's handle is its index.
    tsl::robin_map<T, int32_t, qx::octree_detail::MixedHash<T>> objectsRecordedElementIndex;
    /// The root cube grown by every shape inserted so far (it never shrinks): the faces of the
    /// nodes that lie on the root's faces are tested at its faces instead.
    AABB bounds;

    /// Minimum corner of child i as a fraction of its parent's edge: 0.5 × bits 0, 1, 2 of i.
    static constexpr qx::Vector3 offsets[8] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f},
                                               {0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.5f},
                                               {0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};

    /// An empty index whose root cube spans center ± halfSize on every axis.
    Octree(const qx::Vector3& center, float halfSize)
    {
        qx::Vector3 c = center;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !(halfSize > 0.0f) ||
            !std::isfinite(halfSize))
        {
            // A degenerate cube would send every element down one side: use the unit cube.
            LOG_ERROR("Octree: root cube (%g, %g, %g) half-size %g is not finite and positive, using the unit cube",
                      c.x, c.y, c.z, halfSize);
            c = Vector3_zero;
            halfSize = 1.0f;
        }
        rootLocation.offset = c - qx::Vector3(halfSize, halfSize, halfSize);
        rootLocation.scale = 2.0f * halfSize;
        rootLocation.depth = 0;
        bounds = AABB(rootLocation.offset, rootLocation.offset + qx::Vector3(rootLocation.scale, rootLocation.scale,
                                                                             rootLocation.scale));
        nodes.emplace_back();
    }

    /// Stores object with its bounding shape (a new element, even when the object is stored).
    void Insert(const T& object, const Shape& shape)
    {
        const int32_t handle = static_cast<int32_t>(elements.insert(Element{object, shape, -1}));
        objectsRecordedElementIndex.insert_or_assign(object, handle);
        bounds.Expand(qx::octree_detail::ShapeSphere(shape).ToAABB());
        Put(0, handle, shape, rootLocation);
    }

    /// Removes object's element; nothing happens when the object is not stored.
    void Remove(const T& object)
    {
        const auto it = objectsRecordedElementIndex.find(object);
        if (it == objectsRecordedElementIndex.end())
            return;
        const int32_t handle = it->second;
        const int32_t nodeIndex = elements[static_cast<uint32_t>(handle)].nodeIndex;
        if (nodeIndex >= 0 && static_cast<size_t>(nodeIndex) < nodes.size())
        {
            std::vector<int32_t>& list = nodes[nodeIndex].elementIndices;
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (list[i] == handle)
                {
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            }
        }
        elements.remove(static_cast<uint32_t>(handle));
        objectsRecordedElementIndex.erase(it);
    }

    /// Calls callback(const T&) for every element whose shape overlaps query (a Frustum or an
    /// AABB): a node's children first, then the node's own elements. Allocates nothing.
    template <typename Query, typename Callback>
    void IterateIntersection(const Query& query, Callback&& callback) const
    {
        IterateNode(0, rootLocation, bounds, query, callback);
    }

    /// Places an element into the subtree of nodeIndex, whose cube is location: down through
    /// split nodes to the leaf on its side, which is split first when it is full.
    void Put(int32_t nodeIndex, int32_t elementIndex, Shape pos, NodeLocation location)
    {
        for (;;)
        {
            if (!nodes[nodeIndex].IsSplit())
            {
                if (static_cast<int64_t>(nodes[nodeIndex].elementIndices.size()) < maxChildren ||
                    location.depth >= maxDepth)
                {
                    Keep(nodeIndex, elementIndex);
                    return;
                }
                Split(nodeIndex, location);
            }
            const int child = ChildOf(pos, location);
            if (child < 0)
            {
                Keep(nodeIndex, elementIndex);
                return;
            }
            nodeIndex = nodes[nodeIndex].childrenIndex + child;
            location = GetChildLocation(location, child);
        }
    }

    /// Places an element of a split node: kept in the node when it reaches across one of the
    /// cube's middle planes, otherwise put into the child on its side.
    void PutToChild(int32_t nodeIndex, int32_t elementIndex, Shape pos, const NodeLocation& location)
    {
        const int child = ChildOf(pos, location);
        if (child < 0)
        {
            Keep(nodeIndex, elementIndex);
            return;
        }
        Put(nodes[nodeIndex].childrenIndex + child, elementIndex, pos, GetChildLocation(location, child));
    }

    /// Gives the leaf nodeIndex eight children and re-places the elements it held.
    void Split(int32_t nodeIndex, const NodeLocation& location)
    {
        nodes[nodeIndex].childrenIndex = static_cast<int32_t>(nodes.size());
        nodes.resize(nodes.size() + 8);
        // The shapes are read in one pass first: the elements lie scattered through the
        // element array, and loads that do not wait on each other overlap their cache misses.
        // A child that splits in turn stacks its shapes above these ones.
        const size_t base = splitShapes.size();
        for (const int32_t elementIndex : nodes[nodeIndex].elementIndices)
            splitShapes.push_back(elements[static_cast<uint32_t>(elementIndex)].pos);
        // Taken from the last: the list's last entry fills the freed place, and an element that
        // comes back to this node is appended behind the ones still waiting, so each is placed
        // once, and entry k is still the k-th element read above when its turn comes.
        for (size_t k = splitShapes.size() - base; k-- > 0;)
        {
            std::vector<int32_t>& list = nodes[nodeIndex].elementIndices;
            const int32_t elementIndex = list[k];
            list[k] = list.back();
            list.pop_back();
            PutToChild(nodeIndex, elementIndex, splitShapes[base + k], location);
        }
        splitShapes.resize(base);
        // A split node that kept nothing (a point never stays) gives its list's room back.
        if (nodes[nodeIndex].elementIndices.empty())
            std::vector<int32_t>().swap(nodes[nodeIndex].elementIndices);
    }

    /// The cube of child i of a node whose cube is location.
    static NodeLocation GetChildLocation(const NodeLocation& location, int child)
    {
        NodeLocation out;
        out.offset = location.offset + offsets[child] * location.scale;
        out.scale = location.scale * 0.5f;
        out.depth = location.depth + 1;
        return out;
    }

private:
    /// The shapes of the elements being re-placed by Split, a stack shared by nested splits.
    std::vector<Shape> splitShapes;

    static qx::Vector3 MiddleOf(const NodeLocation& location)
    {
        const float half = location.scale * 0.5f;
        return location.offset + qx::Vector3(half, half, half);
    }

    /// The child of a split node whose cube is location that holds pos, or -1 when pos
    /// reaches across one of the middle planes and stays in the node.
    static int ChildOf(const Shape& pos, const NodeLocation& location)
    {
        // Compared against the middle planes exactly as the query computes them, so a node's
        // box always holds the bounds of its elements (touching a plane goes down).
        const qx::Vector3 mid = MiddleOf(location);
        if (qx::octree_detail::ReachesAcross(pos, mid))
            return -1;
        const qx::Vector3& c = qx::octree_detail::ShapePosition(pos);
        return (c.x > mid.x ? 1 : 0) + (c.y > mid.y ? 2 : 0) + (c.z > mid.z ? 4 : 0);
    }

    void Keep(int32_t nodeIndex, int32_t elementIndex)
    {
        nodes[nodeIndex].elementIndices.push_back(elementIndex);
        elements[static_cast<uint32_t>(elementIndex)].nodeIndex = nodeIndex;
    }

    template <typename Query, typename Callback>
    void IterateNode(int32_t nodeIndex, const NodeLocation& location, const AABB& box, const Query& query,
                     Callback& callback, bool inside = false) const
    {
        if (!inside)
        {
            if (!qx::octree_detail::NodeOverlaps(query, box))
                return;
            inside = qx::octree_detail::NodeInside(query, box);
        }
        const Node& node = nodes[nodeIndex];
        if (node.IsSplit())
        {
            // A child's box is its cube, except that faces on the root's faces keep the
            // parent's (grown) faces.
            const qx::Vector3 mid = MiddleOf(location);
            for (int child = 0; child < 8; ++child)
            {
                AABB childBox;
                childBox.min.x = (child & 1) ? mid.x : box.min.x;
                childBox.max.x = (child & 1) ? box.max.x : mid.x;
                childBox.min.y = (child & 2) ? mid.y : box.min.y;
                childBox.max.y = (child & 2) ? box.max.y : mid.y;
                childBox.min.z = (child & 4) ? mid.z : box.min.z;
                childBox.max.z = (child & 4) ? box.max.z : mid.z;
                IterateNode(node.childrenIndex + child, GetChildLocation(location, child), childBox, query, callback,
                            inside);
            }
        }
        if (inside)
        {
            // The box holds every element below it, so each one overlaps the query.
            for (const int32_t elementIndex : node.elementIndices)
                callback(elements[static_cast<uint32_t>(elementIndex)].object);
            return;
        }
        for (const int32_t elementIndex : node.elementIndices)
        {
            const Element& element = elements[static_cast<uint32_t>(elementIndex)];
            if (qx::octree_detail::ShapeOverlaps(query, element.pos))
                callback(element.object);
        }
    }
};
