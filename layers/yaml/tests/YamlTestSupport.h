#pragma once
// Helpers shared by the YAML layer's tests: a structural diff of two subtrees, the keys of a
// node's children and a capture of the layer's error callback for the lifetime of a test.

#include <qx/yaml/Yaml.h>

#include <string>
#include <vector>

namespace yamltest
{
using namespace qx::yaml;

/// Describes the first difference between two subtrees (kind, key, text, quoting, flow flag,
/// child count), or gives an empty string when they are equal. The roots' keys are not compared.
inline std::string Diff(ConstNodeRef a, ConstNodeRef b, const std::string& path = "/")
{
    auto describe = [&](const std::string& what) { return path + ": " + what; };
    if (a.IsValid() != b.IsValid())
        return describe("validity differs");
    if (!a.IsValid())
        return {};
    if (a.Type() != b.Type())
        return describe("kind " + std::to_string(int(a.Type())) + " vs " + std::to_string(int(b.Type())));
    if (a.IsVal())
    {
        if (a.Val() != b.Val())
            return describe("text '" + std::string(a.Val()) + "' vs '" + std::string(b.Val()) + "'");
        if (a.IsValQuoted() != b.IsValQuoted())
            return describe("quoting of '" + std::string(a.Val()) + "' differs");
        return {};
    }
    if (a.IsFlow() != b.IsFlow())
        return describe("flow flag differs");
    if (a.NumChildren() != b.NumChildren())
        return describe("child count " + std::to_string(a.NumChildren()) + " vs " + std::to_string(b.NumChildren()));
    size_t index = 0;
    for (ConstNodeRef ca = a.FirstChild(), cb = b.FirstChild(); ca.IsValid(); ca = ca.NextSibling(), cb = cb.NextSibling(), ++index)
    {
        const std::string childPath = path + (a.IsMap() ? std::string(ca.Key()) : std::to_string(index)) + "/";
        if (ca.HasKey() != cb.HasKey())
            return childPath + ": key presence differs";
        if (ca.Key() != cb.Key())
            return childPath + ": key '" + std::string(ca.Key()) + "' vs '" + std::string(cb.Key()) + "'";
        if (ca.IsKeyQuoted() != cb.IsKeyQuoted())
            return childPath + ": key quoting differs";
        if (std::string inner = Diff(ca, cb, childPath); !inner.empty())
            return inner;
    }
    return {};
}

/// The keys of node's children, in order.
inline std::vector<std::string> KeysOf(ConstNodeRef node)
{
    std::vector<std::string> keys;
    for (ConstNodeRef child : node)
        keys.emplace_back(child.Key());
    return keys;
}

/// Installs a callback that records every reported error; restores the default on destruction.
struct CapturedErrors
{
    struct Entry
    {
        std::string message;
        std::string file;
        size_t line = 0;
        size_t column = 0;
        size_t offset = 0;
    };
    std::vector<Entry> entries;

    CapturedErrors() { SetErrorCallback(&Capture, this); }
    ~CapturedErrors() { ResetErrorCallback(); }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;

    static void Capture(const ParseError& error, void* self)
    {
        static_cast<CapturedErrors*>(self)->entries.push_back(
            {std::string(error.message), std::string(error.file), error.line, error.column, error.offset});
    }
};
} // namespace yamltest
