// The emitter: one fixed YAML style and a JSON form, written by the same iterative walk.
//
// YAML: block maps and block sequences with a 2-space indent, a map or sequence inside a
// sequence item starting on the item's line ("- key: value"), sequences flagged Flow whose
// children are all scalars written inline ("[1, 2, 3]"), empty containers as {} and [], keys
// in insertion order. A scalar is written bare when it is not flagged quoted and its text reads
// back as the same plain scalar; otherwise it is double-quoted with escapes, which keeps line
// breaks, control characters and leading or trailing blanks exact. Empty plain keys and keys
// longer than libyaml accepts for a simple key use the explicit "? key" form.
//
// JSON: objects and arrays indented by two spaces, flow sequences inline; plain scalars that
// are JSON numbers, true or false stay bare, plain null forms become null, everything else
// (keys included) is an escaped string.
#include "Internal.h"

#include <cstdio>
#include <string>

namespace qx::yaml
{
using detail::TreeAccess;

namespace
{
// libyaml refuses simple keys longer than 1024 characters; stay well below that.
constexpr size_t kMaxSimpleKeyBytes = 1000;

enum class PlainContext
{
    Block, // a value or key in block style
    Flow,  // an item of an inline sequence
};

bool IsSpecialCodePoint(uint32_t cp)
{
    // C1 controls, the YAML line separators, the byte order mark and non-characters: readers
    // reject or reinterpret them in bare text.
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

// True when text, written bare, reads back as a plain scalar with exactly this text.
bool CanWritePlain(std::string_view text, PlainContext context)
{
    if (text.empty())
        return false;
    const char first = text.front();
    switch (first)
    {
    case '?': case ':': case ',': case '[': case ']': case '{': case '}': case '#': case '&':
    case '*': case '!': case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
    case ' ':
        return false;
    case '-':
        if (text.size() == 1 || text[1] == ' ')
            return false;
        break;
    default:
        break;
    }
    if (text.back() == ' ')
        return false;
    if (text.starts_with("---") || text.starts_with("..."))
        return false;
    const bool flow = context == PlainContext::Flow;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c == ':' && (flow || i + 1 == text.size() || text[i + 1] == ' '))
            return false;
        if (c == '#' && (flow || text[i - 1] == ' '))
            return false;
        if (flow && (c == ',' || c == '[' || c == ']' || c == '{' || c == '}'))
            return false;
        if (c >= 0x80)
        {
            uint32_t cp = 0;
            const size_t length = detail::DecodeUtf8(text, i, cp);
            if (length == 0 || IsSpecialCodePoint(cp))
                return false;
            i += length - 1;
        }
    }
    return true;
}

bool IsNullText(std::string_view text)
{
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

void AppendHex(std::string& out, const char* prefix, uint32_t value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%s%0*X", prefix, digits, value);
    out += buffer;
}

void AppendDoubleQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F)
        {
            if (c == '"' || c == '\\')
                out += '\\';
            out += char(c);
            continue;
        }
        if (c < 0x80)
        {
            switch (c)
            {
            case 0x00: out += "\\0"; break;
            case 0x07: out += "\\a"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0B: out += "\\v"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            case 0x1B: out += "\\e"; break;
            default: AppendHex(out, "\\x", c, 2); break;
            }
            continue;
        }
        uint32_t cp = 0;
        const size_t length = detail::DecodeUtf8(text, i, cp);
        if (length == 0)
        {
            // Not UTF-8: YAML cannot carry the raw byte; keep the document readable.
            AppendHex(out, "\\x", c, 2);
            continue;
        }
        if (cp == 0x85)
            out += "\\N";
        else if (cp == 0x2028)
            out += "\\L";
        else if (cp == 0x2029)
            out += "\\P";
        else if (cp <= 0x9F)
            AppendHex(out, "\\x", cp, 2);
        else if (IsSpecialCodePoint(cp))
            AppendHex(out, "\\u", cp, 4);
        else
            out.append(text.data() + i, length);
        i += length - 1;
    }
    out += '"';
}

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80)
        {
            if (c == '"' || c == '\\')
                out += '\\';
            out += char(c);
            continue;
        }
        if (c < 0x20)
        {
            switch (c)
            {
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default: AppendHex(out, "\\u", c, 4); break;
            }
            continue;
        }
        uint32_t cp = 0;
        const size_t length = detail::DecodeUtf8(text, i, cp);
        if (length == 0)
        {
            AppendHex(out, "\\u", c, 4);
            continue;
        }
        out.append(text.data() + i, length);
        i += length - 1;
    }
    out += '"';
}

class Writer
{
public:
    Writer(const std::vector<Node>& nodes, std::string& out) : m_nodes(nodes), m_out(out) {}

    void Yaml(NodeId root)
    {
        const Node& node = m_nodes[root];
        if (node.type == NodeType::Val)
        {
            if (node.Val().empty() && !(node.flags & NodeFlag::ValQuoted))
                m_out += "---\n"; // an empty document would read back as an empty map
            else
            {
                Scalar(node.Val(), node.flags & NodeFlag::ValQuoted, PlainContext::Block);
                m_out += '\n';
            }
            return;
        }
        if (node.numChildren == 0 || detail::WritesAsFlow(m_nodes, root))
        {
            Inline(node);
            m_out += '\n';
            return;
        }

        m_stack.push_back({root, node.firstChild, 0, true});
        while (!m_stack.empty())
        {
            Frame& frame = m_stack.back();
            if (frame.next == NONE)
            {
                m_stack.pop_back();
                continue;
            }
            const NodeId id = frame.next;
            frame.next = m_nodes[id].nextSibling;
            const int indent = frame.indent;
            const bool inMap = m_nodes[frame.container].type == NodeType::Map;
            const Node& child = m_nodes[id];

            if (inMap)
            {
                const bool keyQuoted = child.flags & NodeFlag::KeyQuoted;
                Indent(indent);
                const size_t keyStart = m_out.size();
                Scalar(child.Key(), keyQuoted, PlainContext::Block);
                // The written length counts: escapes can make a short key too long.
                if ((child.Key().empty() && !keyQuoted) || m_out.size() - keyStart > kMaxSimpleKeyBytes)
                {
                    m_out.resize(keyStart);
                    m_out += '?';
                    if (!child.Key().empty() || keyQuoted)
                    {
                        m_out += ' ';
                        Scalar(child.Key(), keyQuoted, PlainContext::Block);
                    }
                    m_out += '\n';
                    Indent(indent);
                }
                m_out += ':';
                if (!AfterIndicator(child, id))
                {
                    m_out += '\n';
                    m_stack.push_back({id, child.firstChild, indent + 2, true});
                }
            }
            else
            {
                Indent(indent);
                m_out += '-';
                if (!AfterIndicator(child, id))
                {
                    // The container starts on the item's line: "- key: value", "- - item".
                    m_out += ' ';
                    m_skipIndent = true;
                    m_stack.push_back({id, child.firstChild, indent + 2, true});
                }
            }
        }
    }

    void Json(NodeId root)
    {
        const Node& node = m_nodes[root];
        if (node.type == NodeType::Val || node.numChildren == 0 || detail::WritesAsFlow(m_nodes, root))
        {
            JsonInline(node);
            m_out += '\n';
            return;
        }
        m_out += node.type == NodeType::Map ? '{' : '[';
        m_stack.push_back({root, node.firstChild, 0, true});
        while (!m_stack.empty())
        {
            Frame& frame = m_stack.back();
            if (frame.next == NONE)
            {
                m_out += '\n';
                m_out.append(size_t(frame.indent), ' ');
                m_out += m_nodes[frame.container].type == NodeType::Map ? '}' : ']';
                m_stack.pop_back();
                continue;
            }
            const NodeId id = frame.next;
            frame.next = m_nodes[id].nextSibling;
            m_out += frame.first ? "\n" : ",\n";
            frame.first = false;
            const int indent = frame.indent + 2;
            m_out.append(size_t(indent), ' ');
            if (m_nodes[frame.container].type == NodeType::Map)
            {
                AppendJsonString(m_out, m_nodes[id].Key());
                m_out += ": ";
            }
            const Node& child = m_nodes[id];
            if (child.type == NodeType::Val || child.numChildren == 0 || detail::WritesAsFlow(m_nodes, id))
                JsonInline(child);
            else
            {
                m_out += child.type == NodeType::Map ? '{' : '[';
                m_stack.push_back({id, child.firstChild, indent, true});
            }
        }
        m_out += '\n';
    }

private:
    struct Frame
    {
        NodeId container;
        NodeId next;
        int indent;
        bool first;
    };

    void Indent(int count)
    {
        if (m_skipIndent)
        {
            m_skipIndent = false;
            return;
        }
        m_out.append(size_t(count), ' ');
    }

    void Scalar(std::string_view text, bool quoted, PlainContext context)
    {
        if (!quoted && CanWritePlain(text, context))
            m_out += text;
        else
            AppendDoubleQuoted(m_out, text);
    }

    // Empty containers and inline sequences.
    void Inline(const Node& node)
    {
        if (node.type == NodeType::Map)
        {
            m_out += "{}";
            return;
        }
        m_out += '[';
        bool first = true;
        for (NodeId at = node.firstChild; at != NONE; at = m_nodes[at].nextSibling)
        {
            if (!first)
                m_out += ", ";
            first = false;
            Scalar(m_nodes[at].Val(), m_nodes[at].flags & NodeFlag::ValQuoted, PlainContext::Flow);
        }
        m_out += ']';
    }

    // Writes what follows "key:" or "-" when it fits on that line; false for a block container.
    bool AfterIndicator(const Node& node, NodeId id)
    {
        if (node.type == NodeType::Val)
        {
            if (!node.Val().empty() || (node.flags & NodeFlag::ValQuoted))
            {
                m_out += ' ';
                Scalar(node.Val(), node.flags & NodeFlag::ValQuoted, PlainContext::Block);
            }
            m_out += '\n';
            return true;
        }
        if (node.numChildren == 0 || detail::WritesAsFlow(m_nodes, id))
        {
            m_out += ' ';
            Inline(node);
            m_out += '\n';
            return true;
        }
        return false;
    }

    void JsonScalar(const Node& node)
    {
        const std::string_view text = node.Val();
        if (node.flags & NodeFlag::ValQuoted)
            AppendJsonString(m_out, text);
        else if (IsNullText(text))
            m_out += "null";
        else if (text == "true" || text == "false" || IsJsonNumber(text))
            m_out += text;
        else
            AppendJsonString(m_out, text);
    }

    void JsonInline(const Node& node)
    {
        if (node.type == NodeType::Val)
        {
            JsonScalar(node);
            return;
        }
        if (node.type == NodeType::Map)
        {
            m_out += "{}";
            return;
        }
        m_out += '[';
        for (NodeId at = node.firstChild; at != NONE; at = m_nodes[at].nextSibling)
        {
            if (at != node.firstChild)
                m_out += ", ";
            JsonScalar(m_nodes[at]);
        }
        m_out += ']';
    }

    const std::vector<Node>& m_nodes;
    std::string& m_out;
    std::vector<Frame> m_stack;
    bool m_skipIndent = false;
};
} // namespace

bool detail::WritesAsFlow(const std::vector<Node>& nodes, NodeId seq)
{
    const Node& node = nodes[seq];
    if (node.type != NodeType::Seq || !(node.flags & NodeFlag::Flow) || node.firstChild == NONE)
        return false;
    for (NodeId at = node.firstChild; at != NONE; at = nodes[at].nextSibling)
    {
        const Node& child = nodes[at];
        if (child.type != NodeType::Val)
            return false;
        // A plain text that stays plain in block style but would need quotes inside [ ] keeps
        // the sequence in block style, so it reads back plain. Texts that need quotes anyway
        // are quoted inline.
        if (!(child.flags & NodeFlag::ValQuoted) && !CanWritePlain(child.Val(), PlainContext::Flow) &&
            (child.Val().empty() || CanWritePlain(child.Val(), PlainContext::Block)))
            return false;
    }
    return true;
}

void Emit(ConstNodeRef node, std::string& ioText, EmitFormat format)
{
    if (!node.IsValid())
        return;
    Writer writer(TreeAccess::Nodes(*node.GetTree()), ioText);
    if (format == EmitFormat::Json)
        writer.Json(node.Id());
    else
        writer.Yaml(node.Id());
}

std::string EmitToString(ConstNodeRef node, EmitFormat format)
{
    std::string text;
    Emit(node, text, format);
    return text;
}

bool EmitToFile(ConstNodeRef node, std::string_view path, EmitFormat format)
{
    ParseError error;
    error.file = path;
    if (!node.IsValid())
    {
        error.message = "nothing to write: invalid node";
        ReportError(error);
        return false;
    }
    std::string text;
    Emit(node, text, format);
    const FileWriteResult written = WriteFileReplacing(path, text);
    if (!written)
    {
        error.message = written.failedAt == FileWriteStep::Open    ? "could not open the file for writing"
                        : written.failedAt == FileWriteStep::Write ? "could not write the file"
                                                                   : "could not replace the file";
        ReportError(error);
        return false;
    }
    return true;
}
} // namespace qx::yaml
