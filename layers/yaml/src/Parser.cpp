// Parsing: libyaml's event stream of the first document, turned into tree nodes one event at
// a time with an explicit stack of open containers (no recursion). Scalars are copied into the
// tree's arena; an alias becomes a deep copy of its anchored node, within a node budget so a
// small text cannot blow up into an enormous tree.
#include "Internal.h"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qx::yaml
{
using detail::TreeAccess;

namespace
{
// A plain scalar with this tag is flagged as quoted, so that "!!str 12" stays marked as text.
constexpr const char* kStringTag = "tag:yaml.org,2002:str";
// Nodes that aliases may add: sixteen times the nodes the text spells out, and at least this
// many, so that a small file can never cost the memory of a large one.
constexpr size_t kAliasNodeFloor = size_t(1) << 12;
// With 100 spelled nodes the product is 1600 and the floor of 4096 applies; with 1000 it is 16000.
constexpr size_t kAliasNodesPerSpelledNode = 16;

// libyaml's marks count characters; messages give bytes.
size_t ByteOffsetOfCharIndex(std::string_view text, size_t index)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    size_t i = 0;
    // A UTF-16 byte order mark: its first byte tells the byte order, and the mark itself is not
    // among the characters counted.
    if (text.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
    {
        const bool little = byte(0) == 0xFF;
        i = 2;
        for (size_t n = 0; n < index && i + 1 < text.size(); ++n)
        {
            const unsigned unit = little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
            // A high surrogate starts a pair, two units that make one character, hence four bytes.
            i += (unit >= 0xD800 && unit <= 0xDBFF) ? 4 : 2;
        }
        return std::min(i, text.size());
    }
    // The UTF-8 byte order mark is not counted in libyaml's index either, so counting starts after
    // it.
    if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        i = 3;
    for (size_t n = 0; n < index && i < text.size(); ++n)
    {
        const unsigned char c = byte(i);
        // The lead byte gives the length: in "é: x" index 1 is byte 2. A stray trail byte counts
        // as one, so the scan moves on even in malformed text.
        i += c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
    return std::min(i, text.size());
}

// Line and column (1-based) of a byte offset, for errors libyaml reports by offset only.
void LineAndColumnOfOffset(std::string_view text, size_t offset, size_t& outLine, size_t& outColumn)
{
    outLine = 1;
    outColumn = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
        {
            ++outLine;
            outColumn = 1;
        }
        else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++outColumn;
    }
}

bool IsStringTag(const yaml_char_t* tag)
{
    return tag && std::strcmp(reinterpret_cast<const char*>(tag), kStringTag) == 0;
}

// About as many nodes as the text will make: block-style nodes take a line each, flow items
// a comma or an opening bracket, sequence items of maps a dash. Reserving them up front keeps
// the node array from growing (and moving every node read so far) while a large file is read.
size_t EstimateNodeCount(std::string_view text)
{
    // For "a: 1\nb: [2, 3]\n" this finds two newlines, a comma and a bracket, so 4 + 8 = 12 for a
    // tree of five nodes.
    const auto isMark = [](char c) { return c == '\n' || c == ',' || c == '[' || c == '{' || c == '-'; };
    size_t marks = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: the scan costs a small part of what libyaml spends on the text.
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i brace = _mm_set1_epi8('{');
    const __m128i dash = _mm_set1_epi8('-');
    for (; i + 16 <= text.size(); i += 16)
    {
        // The unaligned load is needed because the text may start at any address.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, newline), _mm_cmpeq_epi8(bytes, comma));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(bytes, bracket), _mm_cmpeq_epi8(bytes, brace)));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, dash));
        // movemask leaves one bit per matching byte, so the population count is the number of
        // marks in the block.
        marks += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(hits))));
    }
#endif
    // Takes the last bytes that do not fill a block, or the whole text without SSE2.
    for (; i < text.size(); ++i)
        marks += isMark(text[i]) ? 1 : 0;
    // The extra eight leave room for what no mark announces, such as the root or a last line
    // without a newline.
    return std::min(marks, text.size()) + 8;
}

// Counts root and everything below it in document order, using the parent links in place of a
// stack. A scalar gives 1.
size_t CountSubtree(const std::vector<Node>& nodes, NodeId root)
{
    size_t count = 1;
    NodeId at = nodes[root].firstChild;
    while (at != NONE)
    {
        ++count;
        if (nodes[at].firstChild != NONE)
        {
            at = nodes[at].firstChild;
            continue;
        }
        // Climbs from a last child to the nearest ancestor with a next sibling. Reaching root ends
        // the walk before root's own siblings could be counted.
        while (at != NONE && nodes[at].nextSibling == NONE)
        {
            at = nodes[at].parent;
            if (at == root)
                at = NONE;
        }
        if (at != NONE)
            at = nodes[at].nextSibling;
    }
    return count;
}

// Holds the state between events: the stack of open containers, the anchors seen and at most one
// key waiting for its value. In a map, m_haveKey decides whether the next node event is a key or a
// value. One instance serves one Run.
class EventParser
{
public:
    // Only views of text and file are kept, so both must outlive the parser. lines may be null
    // when nobody wants line numbers.
    EventParser(Tree& tree, std::string_view text, std::string_view file, std::vector<uint32_t>* lines)
        : m_tree(tree), m_text(text), m_file(file), m_lines(lines)
    {
    }

    bool Run()
    {
        yaml_parser_t parser;
        if (!yaml_parser_initialize(&parser))
            return Fail("out of memory", {}, 0, 0, 0);
        // libyaml insists on a non-null input pointer, also for empty input.
        const char* input = m_text.data() ? m_text.data() : "";
        // libyaml reads from this buffer without copying it, so the text must stay in place until
        // the parser is deleted.
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(input), m_text.size());

        bool ok = true;
        bool done = false;
        while (ok && !done)
        {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser, &event))
            {
                // A failed call leaves no event to delete, so the loop is left at once; the parser
                // is still deleted below.
                ok = FailFromLibyaml(parser);
                break;
            }
            ok = Handle(event, done);
            // This frees the event's strings. Whatever must last longer has been copied by now:
            // scalar text into the arena, anchor names into the map's keys.
            yaml_event_delete(&event);
        }
        yaml_parser_delete(&parser);
        return ok;
    }

private:
    // What an alias can refer to. Nodes are held by id, not by address, since the node array may
    // move as it grows.
    struct Anchor
    {
        NodeId node = NONE;
        bool isKey = false; // anchored a key scalar: only its text can be reused
        // Points at the arena's copy of the key, so it outlives the event.
        std::string_view keyText;
        bool keyQuoted = false;
    };

    // A reference to an element is good only until the next append, so take it after adding nodes.
    std::vector<Node>& Nodes() { return TreeAccess::Nodes(m_tree); }

    // libyaml's line and column start at 0, the reported ones at 1. The result is false, so
    // callers can report and return in one statement.
    bool Fail(std::string_view message, yaml_mark_t mark)
    {
        return Fail(message, {}, mark.line + 1, mark.column + 1, ByteOffsetOfCharIndex(m_text, mark.index));
    }

    // Zeros for line, column and offset mean that no position is known; if the file name is empty
    // too, ReportError can fill in the current ErrorPlace.
    bool Fail(std::string_view message, std::string_view detail, size_t line, size_t column, size_t offset)
    {
        std::string text(message);
        if (!detail.empty())
        {
            text += ' ';
            text += detail;
        }
        ParseError error;
        error.message = text;
        error.file = m_file;
        error.line = line;
        error.column = column;
        error.offset = offset;
        ReportError(error);
        return false;
    }

    bool FailFromLibyaml(const yaml_parser_t& parser)
    {
        // Problem comes before context, as in "did not find expected key while parsing a block
        // mapping". Either may be null.
        const char* problem = parser.problem ? parser.problem : (parser.error == YAML_MEMORY_ERROR ? "out of memory" : "invalid YAML");
        const std::string_view context = parser.context ? parser.context : "";
        // Reader errors, such as invalid encoding, come with a byte offset and no usable mark, so
        // line and column are counted from the text.
        if (parser.error == YAML_READER_ERROR)
        {
            size_t line = 0;
            size_t column = 0;
            LineAndColumnOfOffset(m_text, parser.problem_offset, line, column);
            return Fail(problem, context, line, column, parser.problem_offset);
        }
        if (parser.error == YAML_MEMORY_ERROR)
            return Fail(problem, context, 0, 0, 0);
        const yaml_mark_t mark = parser.problem_mark;
        return Fail(problem, context, mark.line + 1, mark.column + 1, ByteOffsetOfCharIndex(m_text, mark.index));
    }

    // A repeated anchor name overwrites the earlier record, so an alias gets the latest definition
    // before it, as YAML requires.
    void Remember(const yaml_char_t* anchor, const Anchor& record)
    {
        if (anchor)
            m_anchors[reinterpret_cast<const char*>(anchor)] = record;
    }

    const Anchor* Find(const yaml_char_t* anchor) const
    {
        const auto it = m_anchors.find(reinterpret_cast<const char*>(anchor));
        return it == m_anchors.end() ? nullptr : &it->second;
    }

    // True while the node's end event has not come yet. An alias to such a node would stand inside
    // what it copies.
    bool IsOpen(NodeId node) const
    {
        for (const NodeId open : m_stack)
            if (open == node)
                return true;
        return false;
    }

    // Takes the event that stands where a map expects a key.
    bool TakeKey(const yaml_event_t& event)
    {
        if (event.type == YAML_SCALAR_EVENT)
        {
            m_key = TreeAccess::CopyText(m_tree, {reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length});
            // Quoted means "certainly a string" here: any style but plain, or an explicit string
            // tag.
            m_keyQuoted = event.data.scalar.style != YAML_PLAIN_SCALAR_STYLE || IsStringTag(event.data.scalar.tag);
            // A key has no node of its own, so its anchor records the text and the quoting
            // instead.
            Anchor record;
            record.isKey = true;
            record.keyText = m_key;
            record.keyQuoted = m_keyQuoted;
            Remember(event.data.scalar.anchor, record);
        }
        else if (event.type == YAML_ALIAS_EVENT)
        {
            const Anchor* anchor = Find(event.data.alias.anchor);
            if (!anchor)
                return Fail("unknown alias '" + std::string(reinterpret_cast<const char*>(event.data.alias.anchor)) + "'", event.start_mark);
            if (anchor->isKey)
            {
                // The text is already in the arena, so the view is shared and not copied again.
                m_key = anchor->keyText;
                m_keyQuoted = anchor->keyQuoted;
            }
            else if (!IsOpen(anchor->node) && Nodes()[anchor->node].type == NodeType::Val)
            {
                // An anchored scalar value can serve as a key too: for "a: &x b" a later "*x : c"
                // gets the key "b".
                m_key = Nodes()[anchor->node].Val();
                m_keyQuoted = (Nodes()[anchor->node].flags & NodeFlag::ValQuoted) != 0;
            }
            else
                return Fail("maps and sequences as keys are not supported", event.start_mark);
        }
        else
            return Fail("maps and sequences as keys are not supported", event.start_mark);
        // From here the next node event in this map is the value; Place uses the key up.
        m_haveKey = true;
        m_keyLine = static_cast<uint32_t>(event.start_mark.line + 1);
        return true;
    }

    // Remembers where node id starts: its key's line for a child of a map, else its own.
    void NoteLine(NodeId id, uint32_t line)
    {
        if (!m_lines)
            return;
        // Line entries are indexed by node id, so the list must cover the new node before it is
        // written.
        if (m_lines->size() < Nodes().size())
            m_lines->resize(Nodes().size(), line);
        (*m_lines)[id] = line;
    }

    // The node a node event fills: the root, or a new child of the innermost open container.
    NodeId Place(const yaml_event_t& event, bool& outIsKey)
    {
        outIsKey = false;
        // No open container means that this is the document's top node, which fills the existing
        // node 0 instead of adding one.
        if (m_stack.empty())
        {
            NoteLine(0, static_cast<uint32_t>(event.start_mark.line + 1));
            return 0;
        }
        const NodeId parent = m_stack.back();
        const bool inMap = Nodes()[parent].type == NodeType::Map;
        // outIsKey tells this NONE apart from the one below, which stands for an error already
        // reported.
        if (inMap && !m_haveKey)
        {
            outIsKey = true;
            return NONE;
        }
        const NodeId id = TreeAccess::AppendNode(m_tree, parent);
        if (id == NONE)
        {
            Fail("too many nodes", event.start_mark);
            return NONE;
        }
        if (inMap)
        {
            // Taken after AppendNode, which may have moved the array.
            Node& node = Nodes()[id];
            node.SetKeyText(m_key);
            node.flags = uint8_t(NodeFlag::HasKey | (m_keyQuoted ? NodeFlag::KeyQuoted : 0));
            // Clearing this before the value is filled in lets a nested map use the same key
            // fields. For "a: {b: 1}", "a" is on its node before "b" is read.
            m_haveKey = false;
            NoteLine(id, m_keyLine);
        }
        else
            NoteLine(id, static_cast<uint32_t>(event.start_mark.line + 1));
        return id;
    }

    // The first switch deals with events that make no node; the others get a place or become a
    // key, and the second switch fills the placed node. False means an error has been reported.
    bool Handle(const yaml_event_t& event, bool& outDone)
    {
        switch (event.type)
        {
        case YAML_STREAM_END_EVENT:
        case YAML_DOCUMENT_END_EVENT:
            // Stopping at the document's end leaves further documents in the stream unread.
            outDone = true;
            return true;
        case YAML_SCALAR_EVENT:
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT:
        case YAML_ALIAS_EVENT:
            break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            if (!m_stack.empty())
            {
                // Only now are the children complete, so the flow flag set at the start can be
                // checked against them.
                const NodeId closed = m_stack.back();
                m_stack.pop_back();
                // The flow flag marks what the emitter writes inline: keep it only there.
                if ((Nodes()[closed].flags & NodeFlag::Flow) && !detail::WritesAsFlow(Nodes(), closed))
                    Nodes()[closed].flags &= uint8_t(~NodeFlag::Flow);
            }
            return true;
        default:
            return true;
        }

        bool isKey = false;
        const NodeId id = Place(event, isKey);
        if (isKey)
            return TakeKey(event);
        if (id == NONE)
            return false;

        switch (event.type)
        {
        case YAML_SCALAR_EVENT:
        {
            const std::string_view text = TreeAccess::CopyText(m_tree, {reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length});
            Node& node = Nodes()[id];
            node.type = NodeType::Val;
            node.SetValText(text);
            // A plain scalar that ends on a later line than it began was folded, and is marked so;
            // quoted ones get only the quoted flag.
            if (event.data.scalar.style != YAML_PLAIN_SCALAR_STYLE || IsStringTag(event.data.scalar.tag))
                node.flags |= NodeFlag::ValQuoted;
            else if (event.end_mark.line != event.start_mark.line)
                node.flags |= NodeFlag::Folded;
            Anchor record;
            record.node = id;
            Remember(event.data.scalar.anchor, record);
            return true;
        }
        case YAML_SEQUENCE_START_EVENT:
        {
            Node& node = Nodes()[id];
            node.type = NodeType::Seq;
            if (event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE)
                node.flags |= NodeFlag::Flow;
            Anchor record;
            record.node = id;
            // Remembered before the children arrive, so that an alias among them finds this node
            // and is refused as still open.
            Remember(event.data.sequence_start.anchor, record);
            m_stack.push_back(id);
            return true;
        }
        case YAML_MAPPING_START_EVENT:
        {
            // Unlike sequences, maps do not record whether they were written in flow style.
            Nodes()[id].type = NodeType::Map;
            Anchor record;
            record.node = id;
            Remember(event.data.mapping_start.anchor, record);
            m_stack.push_back(id);
            return true;
        }
        case YAML_ALIAS_EVENT:
        {
            const Anchor* anchor = Find(event.data.alias.anchor);
            if (!anchor)
                return Fail("unknown alias '" + std::string(reinterpret_cast<const char*>(event.data.alias.anchor)) + "'", event.start_mark);
            // The anchor sits on a key, so there is no subtree to copy: the value becomes a scalar
            // with the key's text and quoting.
            if (anchor->isKey)
            {
                Node& node = Nodes()[id];
                node.type = NodeType::Val;
                node.SetValText(anchor->keyText);
                if (anchor->keyQuoted)
                    node.flags |= NodeFlag::ValQuoted;
                return true;
            }
            // Must come before the counting and copying, which need a finished subtree.
            if (IsOpen(anchor->node))
                return Fail("alias refers to a node that contains it", event.start_mark);
            const size_t size = CountSubtree(Nodes(), anchor->node);
            // Spelled nodes are those not owed to aliases. With 300 of them the budget is 4800; if
            // aliases have made 4000, a subtree of 900 is refused and one of 800 still fits.
            const size_t spelled = Nodes().size() - m_aliasNodes;
            const size_t budget = std::max(kAliasNodeFloor, kAliasNodesPerSpelledNode * spelled);
            if (size > budget || m_aliasNodes + size > budget)
                return Fail("aliases expand to too many nodes", event.start_mark);
            // The copy's top is the alias's own node, already appended by Place, so size counts
            // that one as well as the added ones.
            m_aliasNodes += size;
            if (!TreeAccess::CopySubtree(m_tree, id, m_tree, anchor->node))
                return Fail("too many nodes", event.start_mark);
            // The copy's nodes stand where the alias does.
            if (m_lines)
                m_lines->resize(Nodes().size(), static_cast<uint32_t>(event.start_mark.line + 1));
            return true;
        }
        default:
            return true;
        }
    }

    Tree& m_tree;
    std::string_view m_text;
    std::string_view m_file;
    // Ids of the containers whose end has not come yet, innermost last.
    std::vector<NodeId> m_stack;
    std::unordered_map<std::string, Anchor> m_anchors;
    /// Nodes added by aliases so far.
    size_t m_aliasNodes = 0;
    // Null when the caller wants no lines; otherwise owned by the caller.
    std::vector<uint32_t>* m_lines = nullptr;
    // The waiting key; this and the two fields after it mean something only while m_haveKey is
    // set.
    std::string_view m_key;
    uint32_t m_keyLine = 0;
    bool m_keyQuoted = false;
    bool m_haveKey = false;
};
} // namespace

bool Parse(Tree& outTree, std::string_view text, std::string_view file, std::vector<uint32_t>* outNodeLines)
{
    // Nodes are built in a local tree, so outTree never shows a half-read document: it gets the
    // whole tree or is cleared.
    Tree tree;
    tree.Reserve(EstimateNodeCount(text), text.size() + 1);
    if (outNodeLines)
        outNodeLines->clear();
    EventParser parser(tree, text, file, outNodeLines);
    if (!parser.Run())
    {
        outTree.Clear();
        if (outNodeLines)
            outNodeLines->assign(1, 0);
        return false;
    }
    // An empty document brings no node event and so no line; the missing entries become 0, giving
    // one entry per node.
    if (outNodeLines)
        outNodeLines->resize(TreeAccess::Nodes(tree).size(), 0);
    outTree = std::move(tree);
    return true;
}

bool Parse(Tree& outTree, std::string_view text, std::string_view file)
{
    return Parse(outTree, text, file, nullptr);
}
} // namespace qx::yaml
