#pragma once
// TextSerializer: the cursor through which everything that persists as text (assets,
// prefabs, scenes, settings objects, metas, "config.yaml", "settings.yaml") is written to and
// read from a YAML tree. A cursor stands on one node of the tree held by a
// TextSerializerContext; every reflected type writes and reads its own text form at a cursor.
//
// On top of the cursor sits the object-graph form: objects that point at each other become
// one document of top-level entries keyed "TypeName$id", and each pointer becomes a
// reference text ("$id" inside the document, "path$id" into another asset file, empty for
// null). Writing queues referenced objects and writes them when the document is flushed;
// reading hands each reference text to the asset database, which sets the pointers once
// every object of the load exists.
//
// Scalars: integers in decimal (read also with 0x, 0o, 0b prefixes), floats as the shortest
// text that reads back to the same value (".nan", ".inf", "-.inf"), bools as true/false. A
// scalar that does not parse is reported as "could not deserialize value" through the YAML
// error callback and leaves the variable as it was.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Object;
class ReflectedTypeBase;
class TextSerializerContext;

namespace qx::yaml
{
class ConstNodeRef;
class NodeRef;
class Tree;
} // namespace qx::yaml

/// The two container kinds a cursor's node can be made into.
enum class TextSerializerType : int32_t
{
    Sequence = 0,
    Map = 1,
};

/// An opaque holder of one YAML node handle, so that headers naming serializers need not
/// see the YAML layer. The default holder is the invalid handle.
class RymlNodeRefDummy
{
public:
    /// Holds the empty handle (no tree, no node).
    RymlNodeRefDummy() { std::memcpy(dummy, kEmptyHandle, kHandleSize); }
    /// Holds a copy of node. A handle is a tree pointer and a node index, copied as its bytes:
    /// every cursor made while reading holds one.
    RymlNodeRefDummy(const qx::yaml::NodeRef& node) { std::memcpy(dummy, &node, kHandleSize); }

    /// The held handle.
    qx::yaml::NodeRef& ToNodeRef();
    /// The held handle.
    const qx::yaml::NodeRef& ToNodeRef() const;

    /// The size of a handle, checked where the handle's type is known.
    static constexpr size_t kHandleSize = 16;
    /// The bytes of the empty handle: a null tree pointer, then the node index "none"
    /// (0xFFFFFFFF), then padding (the tests check it against a default handle).
    static constexpr unsigned char kEmptyHandle[kHandleSize] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    alignas(8) unsigned char dummy[32];
};

/// The mask of the editor's masked re-write: which fields below a cursor are left out
/// because the stored form of the object does not hold them.
struct SkipSerializationHelper
{
    SkipSerializationHelper() = default;
    /// No mask: everything below is written unless isDefaulted.
    explicit SkipSerializationHelper(bool inIsDefaulted);
    /// Masked by node; a scalar node "serializethisvarfullyplease" drops the mask.
    SkipSerializationHelper(bool inIsDefaulted, const qx::yaml::NodeRef& node);

    /// The field at this cursor is absent from the mask and is not to be written.
    bool IsDefaultedField() const { return isDefaulted; }
    /// The mask of the map child name.
    SkipSerializationHelper GetChild(std::string_view name) const;
    /// The mask of the sequence child i.
    SkipSerializationHelper GetChild(int i) const;

    bool isDefaulted = false;
    RymlNodeRefDummy nodeRef;
};

/// A cursor on one node of a context's YAML tree. Copied freely; owns nothing.
class TextSerializer
{
public:
    TextSerializer() = default;
    /// A cursor on node; not owning, no mask.
    TextSerializer(TextSerializerContext* inContext, const qx::yaml::NodeRef& node)
        : context(inContext)
        , yamlNode(node)
    {
    }

    /// Makes the node a map or a sequence; the node keeps its key and loses its scalar.
    void SetType(TextSerializerType type);
    /// True when the cursor stands on an existing node.
    bool IsDefined() const;

    /// The map child with this key, or an undefined cursor.
    TextSerializer Child(std::string_view name) const;
    /// Makes the node a map and gives the child with this key, appending it when absent.
    TextSerializer Child(std::string_view name);
    /// Makes the node a map and appends a child with this key (no look-up).
    TextSerializer AppendChild(std::string_view name);
    /// The i-th child, or an undefined cursor.
    TextSerializer Child(int i) const;
    /// Makes the node a sequence and gives child i, appending children until it exists.
    TextSerializer Child(int i);
    /// Makes the node a sequence and appends a child.
    TextSerializer AppendArrayChild();

    bool IsSequence() const;
    bool IsMap() const;
    /// Number of children.
    size_t Size() const;
    /// The keys of all children, in order.
    std::vector<std::string> GetChildrenNames() const;

    /// Removes the node's children and the node itself (the root only loses its children).
    void Clear();
    /// Removes the node's children and scalar, leaving an empty scalar that keeps its key.
    void ClearValue();

    /// The node handle.
    qx::yaml::NodeRef& GetYamlNode();
    /// The node handle.
    const qx::yaml::NodeRef& GetYamlNode() const;

    /// True when the masked re-write leaves out the field name.
    bool IsSkipSerialization(std::string_view name) const;

    /// Set while the asset database reads defaults back into a live object.
    bool IsResetting() const;
    void SetIsResetting(bool value);
    /// Set when objects write what they inherit from a parent object as well.
    bool IsMergeParentWhenSerializing() const;
    void SetMergeParentWhenSerializing(bool value);

    /// Sets the node's scalar to the value's text form.
    TextSerializer& operator<<(int8_t value);
    TextSerializer& operator<<(int16_t value);
    TextSerializer& operator<<(int32_t value);
    TextSerializer& operator<<(int64_t value);
    TextSerializer& operator<<(uint8_t value);
    TextSerializer& operator<<(uint16_t value);
    TextSerializer& operator<<(uint32_t value);
    TextSerializer& operator<<(uint64_t value);
    TextSerializer& operator<<(float value);
    TextSerializer& operator<<(double value);
    TextSerializer& operator<<(bool value);
    TextSerializer& operator<<(const std::string& value);
    TextSerializer& operator<<(std::string_view value);
    TextSerializer& operator<<(const char* value);

    /// Parses the node's scalar into value; false (reported, value unchanged) when it does
    /// not parse or the cursor is undefined.
    bool operator>>(int8_t& value) const;
    bool operator>>(int16_t& value) const;
    bool operator>>(int32_t& value) const;
    bool operator>>(int64_t& value) const;
    bool operator>>(uint8_t& value) const;
    bool operator>>(uint16_t& value) const;
    bool operator>>(uint32_t& value) const;
    bool operator>>(uint64_t& value) const;
    bool operator>>(float& value) const;
    bool operator>>(double& value) const;
    bool operator>>(bool& value) const;
    /// The node's scalar as it stands (empty for a map or a sequence).
    bool operator>>(std::string& value) const;
    /// A view of the node's scalar inside the tree.
    bool operator>>(std::string_view& value) const;

    /// Parses the scalar of node as operator>> of a cursor on it does, without making one (for
    /// readers that walk the entries of a sequence themselves).
    static bool ReadNode(const qx::yaml::ConstNodeRef& node, float& value);

    /// The YAML text of this node's subtree.
    std::string ToYamlString() const;

    /// Writes the reference text of object at this node when the document is flushed; the
    /// object is queued at its first reference.
    void RequestSerialization(const std::shared_ptr<Object>& object);
    /// Writes the queued objects as entries of this node (the document root) and fills
    /// every requesting node with its reference text.
    void FlushRequiestedToSerialize();
    /// Hands a reference read from the document to the context's loading handle; nothing
    /// happens (the pointer keeps its value) without one.
    void RequestDeserialization(std::shared_ptr<Object>* target, ReflectedTypeBase* type,
                                std::string_view referenceText) const;
    /// Retargets pending pointer requests whose target lies in [from, from + size).
    void MoveRequestedPointers(void* from, size_t size, void* to) const;
    /// Drops the targets of pending pointer requests that lie in [from, from + size).
    void IgnoreRequestedPointers(void* from, size_t size) const;

    /// Replaces the context's tree by a new one holding value: the object-graph form when
    /// type is a shared-pointer type, else a root map with the one key type's name.
    static void SerializeToContext(const ReflectedTypeBase* type, const void* value, TextSerializerContext& context);
    /// SerializeToContext into context (a fresh one when null), then the YAML text of the whole tree.
    static std::string SerializeToString(const ReflectedTypeBase* type, const void* value,
                                         TextSerializerContext* context);
    /// Parses text and reads value through type; a root map keyed by the type's name (the
    /// form SerializeToString writes) is read from that key. False when the text does not parse.
    static bool DeserializeFromString(const ReflectedTypeBase* type, void* value, std::string_view text);

    TextSerializerContext* context = nullptr;
    /// The value at this cursor is an owning reference (read by RequestDeserialization).
    bool isOwningField = false;
    SkipSerializationHelper skipSerializationHelper;
    RymlNodeRefDummy yamlNode;
};

/// The YAML of the serializer's node (a debugging aid).
std::ostream& operator<<(std::ostream& stream, const TextSerializer& serializer);

/// Forwarders for code that sees only a declaration of TextSerializer.
bool IsDefined(const TextSerializer& serializer);
void RequestSerialization(TextSerializer& serializer, const std::shared_ptr<Object>& object);
void RequestDeserialization(const TextSerializer& serializer, std::shared_ptr<Object>* target, ReflectedTypeBase* type,
                            std::string_view referenceText);

namespace YamlUtils
{
/// Replaces destination's content by a deep copy of source (copying its key only when
/// duplicateKey is set and destination has a parent); an invalid source removes destination.
void DuplicateSerialized(const qx::yaml::NodeRef source, qx::yaml::NodeRef destination, bool duplicateKey);
} // namespace YamlUtils
