#pragma once
// The YAML layer: every YAML document of the engine (assets, metas, scenes, "config.yaml",
// "settings.yaml", recordings) and every JSON output goes through this one header.
//
// A Tree keeps all of its nodes in one array and all of its text in an arena whose blocks
// never move, so the handles (NodeRef, ConstNodeRef: a tree pointer and a node index) and the
// string views they hand out stay valid while the tree grows; only removing a node, clearing
// or destroying the tree ends them. Parse() fills a tree from the first document of a text
// through libyaml's event API; Emit() writes a node back in one fixed style (block maps and
// sequences, flow sequences for vectors, keys in insertion order, 2-space indent), or as JSON.
//
// Scalars keep their text exactly as read and remember whether they were quoted, so "~",
// "null", an empty plain scalar and a quoted '' stay distinguishable. Errors go to one
// process-wide callback (ReportError), which prints to standard error unless replaced.
// WriteFileReplacing, the way EmitToFile replaces a file, serves the engine's other whole-file
// writes too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx::yaml
{
using NodeId = uint32_t;
/// The id of no node (an invalid handle, the end of a child list).
inline constexpr NodeId NONE = 0xFFFFFFFFu;

/// What a node holds: a scalar text, a map of keyed children or a sequence of children.
enum class NodeType : uint8_t
{
    Val = 0,
    Map = 1,
    Seq = 2,
};

/// How a scalar (value or key) is written: Plain when its text can be written bare (it is
/// quoted anyway when it cannot), Quoted to always quote it, so that a string such as "123",
/// "true", "~" or "" reads back as a quoted string.
enum class ScalarStyle : uint8_t
{
    Plain = 0,
    Quoted = 1,
};

/// The text form Emit() writes.
enum class EmitFormat : uint8_t
{
    Yaml = 0,
    Json = 1,
};

/// Bits of Node::flags.
namespace NodeFlag
{
inline constexpr uint8_t HasKey = 1;    // the node is a child of a map and has a key
inline constexpr uint8_t KeyQuoted = 2; // the key was read quoted / is to be written quoted
inline constexpr uint8_t ValQuoted = 4; // the scalar was read quoted (or as a block scalar, or tagged !!str)
inline constexpr uint8_t Flow = 8;      // a sequence of scalars written inline: [1, 2, 3]
inline constexpr uint8_t Free = 16;     // the slot is on the tree's free list
inline constexpr uint8_t Folded = 32;   // a plain scalar the text spread over several lines (read joined by spaces)
} // namespace NodeFlag

/// One node of a Tree. Reached through NodeRef/ConstNodeRef; the links are node ids. Texts are
/// views into the tree's arena, which holds no text of 4 GiB or more.
struct Node
{
    std::string_view Key() const { return {keyData, keySize}; }
    std::string_view Val() const { return {valData, valSize}; }
    void SetKeyText(std::string_view text)
    {
        keyData = text.data();
        keySize = static_cast<uint32_t>(text.size());
    }
    void SetValText(std::string_view text)
    {
        valData = text.data();
        valSize = static_cast<uint32_t>(text.size());
    }

    const char* keyData = nullptr;
    const char* valData = nullptr;
    uint32_t keySize = 0;
    uint32_t valSize = 0;
    NodeId parent = NONE;
    NodeId firstChild = NONE;
    /// The previous sibling; a first child's is the last child of its parent, so that an
    /// append finds the end of the list without a link of the parent's own.
    NodeId prevSibling = NONE;
    NodeId nextSibling = NONE;
    uint32_t numChildren = 0;
    NodeType type = NodeType::Val;
    uint8_t flags = 0;
};
// A parsed file keeps its tree for as long as it is loaded: every byte of a node counts.
static_assert(sizeof(Node) == 48, "a node is three quarters of a cache line");

class Tree;
class NodeRef;

namespace detail
{
struct TreeAccess;

/// Chunked text storage: copies never move once made, so views into it stay valid.
class TextArena
{
public:
    /// Copies text into the arena and returns the view of the copy (empty text gives an empty view).
    std::string_view Copy(std::string_view text);
    /// Makes sure copies of this many bytes in total need no new block.
    void Reserve(size_t bytes);
    /// Forgets all text, keeping the largest block for reuse.
    void Clear();
    /// Releases every block.
    void Release();

private:
    struct Block
    {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<Block> m_blocks;
    size_t m_nextBlockSize = 4096;
};

/// Walks the children of one node. Removing the child it stands on ends the walk early.
template <class RefT>
class ChildIterator
{
public:
    explicit ChildIterator(RefT ref) : m_ref(ref) {}
    RefT operator*() const { return m_ref; }
    ChildIterator& operator++()
    {
        m_ref = m_ref.NextSibling();
        return *this;
    }
    bool operator==(const ChildIterator& other) const { return m_ref.Id() == other.m_ref.Id(); }
    bool operator!=(const ChildIterator& other) const { return !(*this == other); }

private:
    RefT m_ref;
};
} // namespace detail

/// A read-only handle to one node: the tree and the node's id. Every query on an invalid
/// handle gives an empty or false answer.
class ConstNodeRef
{
public:
    ConstNodeRef() = default;
    ConstNodeRef(const Tree* tree, NodeId id) : m_tree(tree), m_id(id) {}

    /// True when the handle names a live node of a tree.
    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }
    /// The tree the handle points into (null for a default handle).
    const Tree* GetTree() const { return m_tree; }
    /// The node's index in its tree.
    NodeId Id() const { return m_id; }

    /// The node's kind; Val for an invalid handle.
    NodeType Type() const;
    bool IsMap() const { return IsValid() && Type() == NodeType::Map; }
    bool IsSeq() const { return IsValid() && Type() == NodeType::Seq; }
    bool IsVal() const { return IsValid() && Type() == NodeType::Val; }
    /// True for the children of a map.
    bool HasKey() const;
    bool IsKeyQuoted() const;
    bool IsValQuoted() const;
    /// True for a sequence flagged to be written inline.
    bool IsFlow() const;
    /// True for a plain scalar that the parsed text spread over several lines.
    bool IsFolded() const { return IsValid() && (Get()->flags & NodeFlag::Folded); }
    /// True for a plain (unquoted) scalar that YAML reads as null: "", "~", "null", "Null", "NULL".
    bool IsNull() const;

    /// The key text; empty when the node has none.
    std::string_view Key() const;
    /// The scalar text; empty for maps and sequences.
    std::string_view Val() const;

    size_t NumChildren() const;
    /// True when a map holds a child with this key.
    bool HasChild(std::string_view key) const { return (*this)[key].IsValid(); }
    /// The first child with this key, or an invalid handle.
    ConstNodeRef operator[](std::string_view key) const;
    /// The child at this position, or an invalid handle. Walks from the first child, or on
    /// from the previous position asked of the same node.
    ConstNodeRef operator[](size_t index) const;
    ConstNodeRef Parent() const;
    ConstNodeRef FirstChild() const;
    ConstNodeRef NextSibling() const;

    /// Asks the processor to fetch the node from memory, so that reading it a little later
    /// does not wait (a hint only: nothing is read, any handle may be given); with a count,
    /// the nodes that follow it in the tree's array as well (a parsed node's subtree).
    void Prefetch(size_t nodeCount = 1) const;
    /// Asks the processor to fetch the node's key text; reads the node itself, so it should
    /// be fetched first.
    void PrefetchKey() const;

    detail::ChildIterator<ConstNodeRef> begin() const { return detail::ChildIterator<ConstNodeRef>(FirstChild()); }
    detail::ChildIterator<ConstNodeRef> end() const { return detail::ChildIterator<ConstNodeRef>(ConstNodeRef(m_tree, NONE)); }

    bool operator==(const ConstNodeRef& other) const { return m_tree == other.m_tree && m_id == other.m_id; }
    bool operator!=(const ConstNodeRef& other) const { return !(*this == other); }

protected:
    const Node* Get() const;

    const Tree* m_tree = nullptr;
    NodeId m_id = NONE;
};

/// A handle that may change its node. Text given to the setters is copied into the tree, so
/// the caller's strings may go away afterwards. Setters on an invalid handle do nothing.
class NodeRef : public ConstNodeRef
{
public:
    NodeRef() = default;
    NodeRef(Tree* tree, NodeId id) : ConstNodeRef(tree, id) {}

    Tree* GetTree() const { return const_cast<Tree*>(m_tree); }

    NodeRef operator[](std::string_view key) const;
    NodeRef operator[](size_t index) const;
    NodeRef Parent() const;
    NodeRef FirstChild() const;
    NodeRef NextSibling() const;

    detail::ChildIterator<NodeRef> begin() const { return detail::ChildIterator<NodeRef>(FirstChild()); }
    detail::ChildIterator<NodeRef> end() const { return detail::ChildIterator<NodeRef>(NodeRef(GetTree(), NONE)); }

    /// Makes the node a scalar, map or sequence. Changing the kind drops the scalar text or
    /// the children (and the flow flag); the key stays. The same kind changes nothing.
    void SetType(NodeType type) const;
    /// Makes the node a scalar (dropping any children) holding a copy of text.
    void SetVal(std::string_view text, ScalarStyle style = ScalarStyle::Plain) const;
    /// Sets the key of a child of a map; false (and no change) for any other node.
    bool SetKey(std::string_view key, ScalarStyle style = ScalarStyle::Plain) const;
    /// Flags a sequence to be written inline when all its children are scalars; ignored on other kinds.
    void SetFlow(bool flow) const;

    /// Makes the node a sequence and appends an empty plain scalar child.
    NodeRef AppendChild() const;
    /// Makes the node a map and appends an empty plain scalar child with this key (no look-up:
    /// an existing child with the same key stays).
    NodeRef AppendChild(std::string_view key, ScalarStyle keyStyle = ScalarStyle::Plain) const;

    /// Removes the first child with this key and its subtree; false when there is none.
    bool RemoveChild(std::string_view key) const;
    /// Removes the child at this position and its subtree; false when there is none.
    bool RemoveChild(size_t index) const;
    /// Removes child (which must be a child of this node) and its subtree.
    bool RemoveChild(ConstNodeRef child) const;
    /// Removes every child; the node keeps its kind.
    void ClearChildren() const;
    /// Removes this node and its subtree from the tree; the root cannot be removed (false).
    bool Remove() const;

    /// Replaces this node's content (kind, scalar, flags and all descendants with their keys)
    /// by a deep copy of source, which may live in another tree, or anywhere in this one. The
    /// node keeps its own key. False (and no change) when source is invalid.
    bool CopyFrom(ConstNodeRef source) const;
};

/// A YAML document: nodes in one array, text in one arena. A new tree holds one empty map as
/// its root. Copying a tree copies every node and its text; moving keeps all views valid.
class Tree
{
public:
    Tree();
    Tree(const Tree& other);
    Tree& operator=(const Tree& other);
    Tree(Tree&& other) noexcept;
    Tree& operator=(Tree&& other) noexcept;
    ~Tree() = default;

    /// The root node (always present).
    NodeRef Root() { return NodeRef(this, 0); }
    ConstNodeRef Root() const { return ConstNodeRef(this, 0); }
    /// A handle to a node id of this tree.
    NodeRef Ref(NodeId id) { return NodeRef(this, id); }
    ConstNodeRef Ref(NodeId id) const { return ConstNodeRef(this, id); }

    /// Drops every node and all text: the root becomes an empty map. Keeps the memory for reuse.
    void Clear();
    /// Makes room for this many nodes and bytes of text without further allocation.
    void Reserve(size_t nodeCount, size_t textBytes);
    /// The number of live nodes, the root included.
    size_t NodeCount() const { return m_nodes.size() - m_freeCount; }
    /// True when id names a live node of this tree.
    bool IsLive(NodeId id) const { return id < m_nodes.size() && !(m_nodes[id].flags & NodeFlag::Free); }

private:
    friend class ConstNodeRef;
    friend class NodeRef;
    friend struct detail::TreeAccess;

    void Reset();
    NodeId NewNode();
    NodeId AppendNode(NodeId parent);
    void Unlink(NodeId id);
    void FreeChildren(NodeId id);
    void FreeSubtree(NodeId id);
    /// Puts an unlinked node on the free list.
    void Release(NodeId id);

    void ForgetIndexLookup() const { m_lookupParent = NONE; }

    std::vector<Node> m_nodes;
    NodeId m_freeHead = NONE;
    size_t m_freeCount = 0;
    detail::TextArena m_arena;
    // The last child found by position, so walking a sequence by index is not quadratic.
    mutable NodeId m_lookupParent = NONE;
    mutable NodeId m_lookupNode = NONE;
    mutable size_t m_lookupIndex = 0;
};

// The handles' read accessors, inline: loading walks them for every value it reads.

inline const Node* ConstNodeRef::Get() const
{
    return m_tree && m_tree->IsLive(m_id) ? &m_tree->m_nodes[m_id] : nullptr;
}

inline bool ConstNodeRef::IsValid() const
{
    return Get() != nullptr;
}

inline NodeType ConstNodeRef::Type() const
{
    const Node* node = Get();
    return node ? node->type : NodeType::Val;
}

inline bool ConstNodeRef::HasKey() const
{
    const Node* node = Get();
    return node && (node->flags & NodeFlag::HasKey);
}

inline bool ConstNodeRef::IsKeyQuoted() const
{
    const Node* node = Get();
    return node && (node->flags & NodeFlag::KeyQuoted);
}

inline bool ConstNodeRef::IsValQuoted() const
{
    const Node* node = Get();
    return node && node->type == NodeType::Val && (node->flags & NodeFlag::ValQuoted);
}

inline bool ConstNodeRef::IsFlow() const
{
    const Node* node = Get();
    return node && node->type == NodeType::Seq && (node->flags & NodeFlag::Flow);
}

inline bool ConstNodeRef::IsNull() const
{
    const Node* node = Get();
    if (!node || node->type != NodeType::Val || (node->flags & NodeFlag::ValQuoted))
        return false;
    const std::string_view v = node->Val();
    return v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL";
}

inline std::string_view ConstNodeRef::Key() const
{
    const Node* node = Get();
    return node ? node->Key() : std::string_view();
}

inline std::string_view ConstNodeRef::Val() const
{
    const Node* node = Get();
    return node && node->type == NodeType::Val ? node->Val() : std::string_view();
}

inline size_t ConstNodeRef::NumChildren() const
{
    const Node* node = Get();
    return node ? node->numChildren : 0;
}

inline ConstNodeRef ConstNodeRef::FirstChild() const
{
    const Node* node = Get();
    return ConstNodeRef(m_tree, node ? node->firstChild : NONE);
}

inline ConstNodeRef ConstNodeRef::NextSibling() const
{
    const Node* node = Get();
    return ConstNodeRef(m_tree, node ? node->nextSibling : NONE);
}

// An inline function whose only effect is a prefetch counts as free of side effects, and a
// call to it is dropped as unused before it is inlined: the empty volatile statement keeps it.
inline void ConstNodeRef::Prefetch(size_t nodeCount) const
{
    if (!m_tree || m_id >= m_tree->m_nodes.size())
        return;
    const size_t count = std::min(nodeCount, m_tree->m_nodes.size() - m_id);
    const char* const first = reinterpret_cast<const char*>(&m_tree->m_nodes[m_id]);
    const char* const end = first + count * sizeof(Node);
    for (const char* line = first; line < end; line += 64)
        __builtin_prefetch(line);
    asm volatile("");
}

inline void ConstNodeRef::PrefetchKey() const
{
    if (const Node* node = Get(); node && node->keyData)
    {
        __builtin_prefetch(node->keyData);
        asm volatile("");
    }
}

inline NodeRef NodeRef::FirstChild() const
{
    return NodeRef(GetTree(), ConstNodeRef::FirstChild().Id());
}

inline NodeRef NodeRef::NextSibling() const
{
    return NodeRef(GetTree(), ConstNodeRef::NextSibling().Id());
}

/// Where and what went wrong: the message and, when known, the file name, the 1-based line
/// and column and the byte offset into the parsed text (0 means unknown). The views are
/// valid during the callback only.
struct ParseError
{
    std::string_view message;
    std::string_view file;
    size_t line = 0;
    size_t column = 0;
    size_t offset = 0;
};

/// Receives every error of the layer (and of its users that call ReportError).
using ErrorCallback = void (*)(const ParseError& error, void* userData);

/// Routes errors to callback from now on (null restores the standard-error printer).
void SetErrorCallback(ErrorCallback callback, void* userData);
/// Restores the standard-error printer.
void ResetErrorCallback();
/// Hands one error to the current callback. An error without a file and a line of its own
/// (a scalar that does not convert) gets those of the innermost ErrorPlace alive.
void ReportError(const ParseError& error);

/// While it lives, errors reported on this thread without a place of their own are reported at
/// this file and line (none when empty and 0) and name the key the value belongs to: "could
/// not deserialize value" becomes "could not deserialize value of 'screenWidth'". The texts
/// must outlive it.
class ErrorPlace
{
public:
    ErrorPlace(std::string_view file, size_t line, std::string_view key);
    ~ErrorPlace();
    ErrorPlace(const ErrorPlace&) = delete;
    ErrorPlace& operator=(const ErrorPlace&) = delete;

private:
    friend void ReportError(const ParseError& error);
    std::string_view m_file;
    size_t m_line;
    std::string_view m_key;
    ErrorPlace* m_outer;
};
/// The default callback: one line on standard error, flushed, as
/// [file:][line:][column:][ (offsetB):]ERROR: message (the prefix only when the file, the
/// line or the offset is known; the line then always, the column and offset when not 0).
void PrintErrorToStderr(const ParseError& error, void* userData);

/// Replaces outTree by the first document of text (file names the text in messages); later
/// documents are not read. Aliases are resolved by copying the anchored node (refused when
/// the copies would add more than about a million nodes beyond the text's size); maps and
/// sequences as keys are refused; tags other than !!str are ignored, comments dropped. A text
/// with no document gives an empty map. On an error the error is reported, outTree becomes an
/// empty map and the result is false.
bool Parse(Tree& outTree, std::string_view text, std::string_view file = {});
/// The same, also giving the 1-based line on which each node starts, indexed by node id (a
/// child of a map: the line of its key; the nodes an alias copies: the alias's line). After
/// an error it holds the root's entry only, 0.
bool Parse(Tree& outTree, std::string_view text, std::string_view file, std::vector<uint32_t>* outNodeLines);

/// Appends the text of node's subtree (without the node's own key) to ioText.
void Emit(ConstNodeRef node, std::string& ioText, EmitFormat format = EmitFormat::Yaml);
/// The text of node's subtree as a new string.
std::string EmitToString(ConstNodeRef node, EmitFormat format = EmitFormat::Yaml);
/// Writes the text of node's subtree to a file, replacing it: the text goes to path + ".tmp"
/// first and is renamed over the file once complete, so a failed write leaves the previous
/// file as it was. False (reported) when the file cannot be written or node is invalid.
bool EmitToFile(ConstNodeRef node, std::string_view path, EmitFormat format = EmitFormat::Yaml);

/// The step at which WriteFileReplacing stopped.
enum class FileWriteStep : uint8_t
{
    Done,    ///< nothing failed: the file holds the new bytes
    Open,    ///< the temporary file could not be created
    Write,   ///< writing or closing the temporary file failed
    Replace, ///< the temporary file could not be renamed over the target
};

/// How WriteFileReplacing names the temporary file beside the target.
enum class TemporaryFileName : uint8_t
{
    Fixed,  ///< path + ".tmp", created or truncated
    Unique, ///< path + ".tmp" + process id + "-" + attempt, always a new file, never shared by two writers
    Hidden, ///< "." + file name + ".saving" in the target's folder, created or truncated; the bytes
            ///< are also flushed to the disk (fsync) before the rename. File watchers skip such
            ///< names (IsHiddenTemporaryName).
};

/// The temporary file WriteFileReplacing writes for path with TemporaryFileName::Hidden.
std::string HiddenTemporaryPath(std::string_view path);
/// True for a file name (no folder) that TemporaryFileName::Hidden gives a temporary file.
bool IsHiddenTemporaryName(std::string_view fileName);

/// The write(2) WriteFileReplacing writes through; tests put a failing one in to see how a
/// short or failed write is handled. Null restores write(2).
using WriteFunction = long (*)(int fd, const void* data, size_t size);
void SetWriteFunction(WriteFunction function);

/// What WriteFileReplacing did: the step that failed (Done when none) and its errno.
struct FileWriteResult
{
    FileWriteStep failedAt = FileWriteStep::Done;
    int error = 0;

    /// True when the file was replaced.
    explicit operator bool() const { return failedAt == FileWriteStep::Done; }
};

/// Writes bytes to a temporary file beside path and renames it over path once complete, so a
/// failure leaves the previous file as it was; a temporary file it created is removed on
/// failure. Reports nothing: callers word the failure themselves.
FileWriteResult WriteFileReplacing(std::string_view path, std::string_view bytes,
                                   TemporaryFileName naming = TemporaryFileName::Fixed);
} // namespace qx::yaml
