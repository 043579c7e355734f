// The YAML tree and its node handles: node storage with a free list, child links, the
// setters that copy text into the arena, and deep copies between (or within) trees. Every
// walk over a subtree is iterative, so arbitrarily deep documents cannot exhaust the stack.
#include "Internal.h"

namespace qx::yaml
{
using detail::TreeAccess;

namespace
{
// These flags belong to a node's place under its parent, so a copy onto an existing node keeps the
// target's own.
constexpr uint8_t kKeyFlags = NodeFlag::HasKey | NodeFlag::KeyQuoted;
// These flags describe the value or sequence itself; they are dropped when the content changes and
// travel with it in a copy.
constexpr uint8_t kContentFlags = NodeFlag::ValQuoted | NodeFlag::Flow | NodeFlag::Folded;

// Climbs the parent links from node, so the cost is its depth rather than the size of the subtree.
// A node counts as inside its own subtree.
bool IsInSubtree(const std::vector<Node>& nodes, NodeId node, NodeId root)
{
    for (NodeId at = node; at != NONE; at = nodes[at].parent)
        if (at == root)
            return true;
    return false;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Tree

Tree::Tree()
{
    Reset();
}

// The copy walks the live nodes from the root, so free slots in other are not carried over and ids
// may differ between the two trees.
Tree::Tree(const Tree& other) : Tree()
{
    TreeAccess::CopySubtree(*this, 0, other, 0);
}

Tree& Tree::operator=(const Tree& other)
{
    if (this != &other)
    {
        // The copy is finished before this tree changes, so an exception while copying leaves the
        // old content in place.
        Tree copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Ids are indices into m_nodes, so they keep their meaning in the new tree. The source is reset to
// a lone empty root and can be filled again.
Tree::Tree(Tree&& other) noexcept
    : m_nodes(std::move(other.m_nodes)), m_freeHead(other.m_freeHead), m_freeCount(other.m_freeCount), m_arena(std::move(other.m_arena))
{
    other.m_arena.Release();
    other.Reset();
}

Tree& Tree::operator=(Tree&& other) noexcept
{
    if (this != &other)
    {
        m_nodes = std::move(other.m_nodes);
        m_freeHead = other.m_freeHead;
        m_freeCount = other.m_freeCount;
        m_arena = std::move(other.m_arena);
        // The remembered lookup holds ids of the replaced nodes, which could name unrelated nodes
        // in the new storage.
        ForgetIndexLookup();
        other.m_arena.Release();
        other.Reset();
    }
    return *this;
}

// Leaves a single empty map as node 0, the root that the rest of the code relies on. The text
// arena is left alone here; Clear() empties it as well.
void Tree::Reset()
{
    ForgetIndexLookup();
    m_nodes.clear();
    m_freeHead = NONE;
    m_freeCount = 0;
    Node root;
    root.type = NodeType::Map;
    m_nodes.push_back(root);
}

void Tree::Clear()
{
    Reset();
    m_arena.Clear();
}

void Tree::Reserve(size_t nodeCount, size_t textBytes)
{
    // The advice is tied to the buffer, so it is repeated only when reserve() has to allocate a
    // larger one.
    const bool grows = nodeCount > m_nodes.capacity();
    m_nodes.reserve(nodeCount);
    if (grows)
        detail::AdviseHugePages(m_nodes.data(), m_nodes.capacity() * sizeof(Node));
    m_arena.Reserve(textBytes);
}

// Takes the most recently freed slot first and grows the vector otherwise. Growing can move all
// nodes, so a Node reference taken before this call must not be used after it.
NodeId Tree::NewNode()
{
    if (m_freeHead != NONE)
    {
        const NodeId id = m_freeHead;
        // The free list is threaded through nextSibling, which has to be read before the slot is
        // overwritten with a default node.
        m_freeHead = m_nodes[id].nextSibling;
        m_nodes[id] = Node{};
        --m_freeCount;
        return id;
    }
    // NONE marks a missing link, so a vector that already holds NONE nodes is full: the next index
    // would be NONE itself.
    if (m_nodes.size() >= size_t(NONE))
        return NONE;
    m_nodes.emplace_back();
    return NodeId(m_nodes.size() - 1);
}

// Appends in constant time, without walking the siblings. Positions of existing children do not
// change, so the remembered index lookup stays correct.
NodeId Tree::AppendNode(NodeId parent)
{
    const NodeId id = NewNode();
    if (id == NONE)
        return NONE;
    Node& node = m_nodes[id];
    Node& owner = m_nodes[parent];
    node.parent = parent;
    if (owner.firstChild == NONE)
    {
        owner.firstChild = id;
        // A lone child is its own previous sibling. This keeps the rule that the first child's
        // prevSibling names the last child, while the last child's nextSibling stays NONE.
        node.prevSibling = id;
    }
    else
    {
        // The first child's previous sibling is the last child.
        Node& first = m_nodes[owner.firstChild];
        const NodeId last = first.prevSibling;
        m_nodes[last].nextSibling = id;
        node.prevSibling = last;
        first.prevSibling = id;
    }
    ++owner.numChildren;
    return id;
}

// Takes a node out of its parent's list but leaves its own children attached. For a node without a
// parent, such as the root, just the lookup is forgotten.
void Tree::Unlink(NodeId id)
{
    ForgetIndexLookup();
    Node& node = m_nodes[id];
    if (node.parent == NONE)
        return;
    Node& owner = m_nodes[node.parent];
    const NodeId next = node.nextSibling;
    if (owner.firstChild == id)
    {
        // The next child becomes the first and takes over the link to the last one.
        owner.firstChild = next;
        if (next != NONE)
            m_nodes[next].prevSibling = node.prevSibling;
    }
    else
    {
        m_nodes[node.prevSibling].nextSibling = next;
        // When the last child goes, the first child's link must move to the new last one. With
        // children A, B, C, removing C sets B.nextSibling to NONE and A.prevSibling to B.
        m_nodes[next != NONE ? next : owner.firstChild].prevSibling = node.prevSibling;
    }
    --owner.numChildren;
    node.parent = node.prevSibling = node.nextSibling = NONE;
}

void Tree::FreeChildren(NodeId id)
{
    // Always frees the first child of the deepest first-child chain: that node is a leaf, and
    // taking it off the front keeps every remaining link intact.
    ForgetIndexLookup();
    NodeId at = m_nodes[id].firstChild;
    while (at != NONE)
    {
        while (m_nodes[at].firstChild != NONE)
            at = m_nodes[at].firstChild;
        // Both links are read first because Unlink and Release wipe them. With children A(a1, a2)
        // and B, the order freed is a1, a2, A, B: once its last child is gone, a parent is a leaf
        // itself. The walk ends on reaching id, which stays.
        const NodeId next = m_nodes[at].nextSibling;
        const NodeId parent = m_nodes[at].parent;
        Unlink(at);
        Release(at);

        if (next != NONE)
            at = next;
        else
            at = parent == id ? NONE : parent;
    }
}

// The children go first, since Release overwrites the link to them. Callers must not pass the
// root; Remove and RemoveChild both rule it out.
void Tree::FreeSubtree(NodeId id)
{
    FreeChildren(id);
    Unlink(id);
    Release(id);
}

// Expects a node that is already unlinked and has no children, because the reset drops its links.
// Its text stays in the arena.
void Tree::Release(NodeId id)
{
    m_nodes[id] = Node{};
    m_nodes[id].flags = NodeFlag::Free;
    m_nodes[id].nextSibling = m_freeHead;
    m_freeHead = id;
    ++m_freeCount;
}

// Replaces the content of to with that of from, while to keeps its own key. Returns false when
// node ids run out, and dst then holds the part copied so far.
bool TreeAccess::CopySubtree(Tree& dst, NodeId to, const Tree& src, NodeId from)
{
    const bool sameTree = &dst == &src;
    if (sameTree)
    {
        if (to == from)
            return true;
        // If to lies inside from, the walk would meet its own new nodes; if from lies inside to,
        // FreeChildren(to) would free the source. Both inner calls work across two trees, so they
        // do not come back to this branch.
        if (IsInSubtree(src.m_nodes, to, from) || IsInSubtree(src.m_nodes, from, to))
        {
            // The copy would read what it writes: go through a tree of its own.
            Tree staging;
            return CopySubtree(staging, 0, src, from) && CopySubtree(dst, to, staging, 0);
        }
    }

    // Within one tree both nodes can share the same text. Across trees the bytes are copied, so
    // dst does not depend on the life of src.
    auto text = [&](std::string_view view) { return sameTree ? view : dst.m_arena.Copy(view); };

    dst.FreeChildren(to);
    {
        const Node& source = src.m_nodes[from];
        Node& target = dst.m_nodes[to];
        target.type = source.type;
        target.SetValText(text(source.Val()));
        target.flags = uint8_t((target.flags & kKeyFlags) | (source.flags & kContentFlags));
    }

    NodeId at = src.m_nodes[from].firstChild;
    NodeId parent = to; // the copy of at's parent
    while (at != NONE)
    {
        const NodeId copy = dst.AppendNode(parent);
        if (copy == NONE)
            return false;
        {
            // These references are taken after AppendNode, which may have moved the nodes, and in
            // a copy within one tree source and target share that vector.
            const Node& source = src.m_nodes[at];
            Node& target = dst.m_nodes[copy];
            target.type = source.type;
            target.SetKeyText(text(source.Key()));
            target.SetValText(text(source.Val()));
            target.flags = uint8_t(source.flags & (kKeyFlags | kContentFlags));
        }
        if (src.m_nodes[at].firstChild != NONE)
        {
            parent = copy;
            at = src.m_nodes[at].firstChild;
            continue;
        }
        // Climbs until a node has a next sibling, moving parent up in step so that it stays the
        // copy of at's parent. For from(A(a1), B), a1 has no sibling, so at becomes A and parent
        // becomes to, and B is copied next. Reaching from ends both loops.
        while (at != NONE)
        {
            if (src.m_nodes[at].nextSibling != NONE)
            {
                at = src.m_nodes[at].nextSibling;
                break;
            }
            at = src.m_nodes[at].parent;
            parent = dst.m_nodes[parent].parent;
            if (at == from)
                at = NONE;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// ConstNodeRef

ConstNodeRef ConstNodeRef::operator[](std::string_view key) const
{
    const Node* node = Get();
    if (!node || node->type != NodeType::Map)
        return ConstNodeRef(m_tree, NONE);
    // A linear scan in document order, so with duplicate keys the first one is found.
    for (NodeId at = node->firstChild; at != NONE; at = m_tree->m_nodes[at].nextSibling)
        if (m_tree->m_nodes[at].Key() == key)
            return ConstNodeRef(m_tree, at);
    return ConstNodeRef(m_tree, NONE);
}

ConstNodeRef ConstNodeRef::operator[](size_t index) const
{
    const Node* node = Get();
    if (!node || index >= node->numChildren)
        return ConstNodeRef(m_tree, NONE);
    NodeId at = node->firstChild;
    size_t position = 0;
    // Sibling links run forward, so the remembered position helps for the same or a larger index:
    // after [5], [6] takes one step, while [2] starts again at the first child. A loop over all
    // indices thus stays linear.
    if (m_tree->m_lookupParent == m_id && m_tree->m_lookupIndex <= index)
    {
        at = m_tree->m_lookupNode;
        position = m_tree->m_lookupIndex;
    }
    for (; position < index; ++position)
        at = m_tree->m_nodes[at].nextSibling;
    m_tree->m_lookupParent = m_id;
    m_tree->m_lookupNode = at;
    m_tree->m_lookupIndex = index;
    return ConstNodeRef(m_tree, at);
}

ConstNodeRef ConstNodeRef::Parent() const
{
    const Node* node = Get();
    return ConstNodeRef(m_tree, node ? node->parent : NONE);
}

// ---------------------------------------------------------------------------------------------
// NodeRef

NodeRef NodeRef::operator[](std::string_view key) const
{
    return NodeRef(GetTree(), ConstNodeRef::operator[](key).Id());
}

NodeRef NodeRef::operator[](size_t index) const
{
    return NodeRef(GetTree(), ConstNodeRef::operator[](index).Id());
}

NodeRef NodeRef::Parent() const
{
    return NodeRef(GetTree(), ConstNodeRef::Parent().Id());
}

void NodeRef::SetType(NodeType type) const
{
    if (!IsValid())
        return;
    Tree& tree = *GetTree();
    // This reference survives FreeChildren, which relinks slots but does not resize the vector.
    Node& node = tree.m_nodes[m_id];
    // An unchanged type keeps children, value and flags, which is what lets AppendChild call
    // SetType for every child it adds.
    if (node.type == type)
        return;
    tree.FreeChildren(m_id);
    node.type = type;
    node.SetValText({});
    node.flags = uint8_t(node.flags & ~kContentFlags);
}

void NodeRef::SetVal(std::string_view text, ScalarStyle style) const
{
    if (!IsValid())
        return;
    Tree& tree = *GetTree();
    const std::string_view copy = tree.m_arena.Copy(text);
    SetType(NodeType::Val);
    Node& node = tree.m_nodes[m_id];
    node.SetValText(copy);
    // SetType returns early on a node that is already a Val, so an old quoted or folded style has
    // to be cleared here.
    node.flags = uint8_t(node.flags & ~kContentFlags);
    if (style == ScalarStyle::Quoted)
        node.flags |= NodeFlag::ValQuoted;
}

bool NodeRef::SetKey(std::string_view key, ScalarStyle style) const
{
    // The root and sequence items carry no key, so they are refused.
    if (!HasKey())
        return false;
    Tree& tree = *GetTree();
    const std::string_view copy = tree.m_arena.Copy(key);
    Node& node = tree.m_nodes[m_id];
    node.SetKeyText(copy);
    node.flags = uint8_t(node.flags & ~NodeFlag::KeyQuoted);
    if (style == ScalarStyle::Quoted)
        node.flags |= NodeFlag::KeyQuoted;
    return true;
}

void NodeRef::SetFlow(bool flow) const
{
    // Ignored on a node that is not yet a sequence, so call it after SetType or the first
    // AppendChild().
    if (!IsSeq())
        return;
    Node& node = GetTree()->m_nodes[m_id];
    node.flags = uint8_t(flow ? node.flags | NodeFlag::Flow : node.flags & ~NodeFlag::Flow);
}

// Turns the node into a sequence first, which discards a value or map entries it held.
NodeRef NodeRef::AppendChild() const
{
    if (!IsValid())
        return NodeRef(GetTree(), NONE);
    SetType(NodeType::Seq);
    return NodeRef(GetTree(), GetTree()->AppendNode(m_id));
}

NodeRef NodeRef::AppendChild(std::string_view key, ScalarStyle keyStyle) const
{
    if (!IsValid())
        return NodeRef(GetTree(), NONE);
    Tree& tree = *GetTree();
    SetType(NodeType::Map);
    // The key is not compared with existing ones: a repeated key adds a second entry, and lookup
    // by key keeps finding the first.
    const std::string_view copy = tree.m_arena.Copy(key);
    const NodeId id = tree.AppendNode(m_id);
    if (id == NONE)
        return NodeRef(GetTree(), NONE);
    Node& child = tree.m_nodes[id];
    child.SetKeyText(copy);
    child.flags = uint8_t(NodeFlag::HasKey | (keyStyle == ScalarStyle::Quoted ? NodeFlag::KeyQuoted : 0));
    return NodeRef(GetTree(), id);
}

bool NodeRef::RemoveChild(std::string_view key) const
{
    return RemoveChild(ConstNodeRef::operator[](key));
}

bool NodeRef::RemoveChild(size_t index) const
{
    return RemoveChild(ConstNodeRef::operator[](index));
}

bool NodeRef::RemoveChild(ConstNodeRef child) const
{
    // Only a direct child is accepted. The tree is compared before the id is used, because an id
    // means nothing in another tree.
    if (!IsValid() || child.GetTree() != m_tree || !child.IsValid() || GetTree()->m_nodes[child.Id()].parent != m_id)
        return false;
    GetTree()->FreeSubtree(child.Id());
    return true;
}

void NodeRef::ClearChildren() const
{
    // The node keeps its type and flags, so a map becomes an empty map rather than null.
    if (IsValid())
        GetTree()->FreeChildren(m_id);
}

bool NodeRef::Remove() const
{
    // Node 0 must stay the root, so it can be emptied but not removed.
    if (!IsValid() || m_id == 0)
        return false;
    GetTree()->FreeSubtree(m_id);
    return true;
}

bool NodeRef::CopyFrom(ConstNodeRef source) const
{
    if (!IsValid() || !source.IsValid())
        return false;
    return TreeAccess::CopySubtree(*GetTree(), m_id, *source.GetTree(), source.Id());
}
} // namespace qx::yaml
