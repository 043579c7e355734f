#pragma once
// Internals shared by the parser, the emitter and the tree: raw node access for code that
// builds or walks whole trees, and the UTF-8 helpers of the emitter and the error locator.

#include "qx/yaml/Yaml.h"

namespace qx::yaml::detail
{
/// The parser's and emitter's way into a tree's storage.
struct TreeAccess
{
    static std::vector<Node>& Nodes(Tree& tree) { return tree.m_nodes; }
    static const std::vector<Node>& Nodes(const Tree& tree) { return tree.m_nodes; }
    static NodeId AppendNode(Tree& tree, NodeId parent) { return tree.AppendNode(parent); }
    static std::string_view CopyText(Tree& tree, std::string_view text) { return tree.m_arena.Copy(text); }
    static void FreeChildren(Tree& tree, NodeId id) { tree.FreeChildren(id); }
    /// Replaces the content of node to in tree dst by a deep copy of node from in src (to keeps
    /// its key). Handles any overlap when both are the same tree. False when a node id runs out.
    static bool CopySubtree(Tree& dst, NodeId to, const Tree& src, NodeId from);
};

/// Asks the kernel to back a large, fresh allocation with huge pages where it can, so that
/// first touching it costs one page fault per 2 MiB instead of one per 4 KiB. Smaller
/// ranges, and systems without the advice, are left alone.
void AdviseHugePages(void* data, size_t bytes);

/// True when the emitter writes this sequence inline: it is flagged Flow, has children, all
/// of them scalars, and none is a plain text that only block style keeps plain (empty, or
/// holding , [ ] { } : #).
bool WritesAsFlow(const std::vector<Node>& nodes, NodeId seq);

/// Length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when the bytes
/// there are not one (bad lead or trail byte, overlong form, surrogate, beyond U+10FFFF).
inline size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& outCodePoint)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
    {
        outCodePoint = c;
        return 1;
    }
    size_t length = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if ((c & 0xE0) == 0xC0)
    {
        length = 2;
        cp = c & 0x1F;
        min = 0x80;
    }
    else if ((c & 0xF0) == 0xE0)
    {
        length = 3;
        cp = c & 0x0F;
        min = 0x800;
    }
    else if ((c & 0xF8) == 0xF0)
    {
        length = 4;
        cp = c & 0x07;
        min = 0x10000;
    }
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const unsigned char t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    outCodePoint = cp;
    return length;
}
} // namespace qx::yaml::detail
