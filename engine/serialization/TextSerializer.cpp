// The YAML cursor, the scalar text forms and the object-graph form of documents.

#include "serialization/TextSerializer.h"

#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectUtils.h"
#include "serialization/Object.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <type_traits>

using qx::yaml::ConstNodeRef;
using qx::yaml::NodeRef;
using qx::yaml::NodeType;

namespace
{
// A mask node whose scalar equals this text is dropped by the SkipSerializationHelper constructor
// below, so the field it stands for is written whole instead of being narrowed further.
constexpr std::string_view kSerializeFullyMarker = "serializethisvarfullyplease";

// RymlNodeRefDummy keeps a NodeRef as plain bytes and ToNodeRef casts them back. That holds while
// NodeRef can be copied bytewise, fits the buffer and needs no more than 8-byte alignment; a
// change to NodeRef that breaks one of these stops the build here.
static_assert(std::is_trivially_copyable_v<NodeRef>, "node handles are held as raw bytes");
static_assert(sizeof(NodeRef) <= sizeof(RymlNodeRefDummy::dummy));
static_assert(alignof(NodeRef) <= 8);

// Sends a bad scalar down the same error route the YAML library uses for syntax errors. The
// message is the one field filled in, so the report does not say which node failed.
void ReportUnparsedScalar()
{
    qx::yaml::ParseError error;
    error.message = "could not deserialize value";
    qx::yaml::ReportError(error);
}

// Parses the sign apart from the magnitude and range-checks against T before narrowing. For
// int8_t, "-128" gives magnitude 128 and is accepted, while "128" and "-129" return false.
// outValue is untouched on failure.
template <class T>
bool ParseSigned(std::string_view text, T& outValue)
{
    // An optional "-", then the same digits (and 0x / 0o / 0b prefixes) as unsigned fields.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    uint64_t magnitude = 0;
    if (!qx::string_utils::ParseUnsigned(text, magnitude))
        return false;
    const uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (negative)
    {
        // Two's complement has one more negative value than positive ones, so a negative magnitude
        // may reach maxPositive + 1.
        if (magnitude > maxPositive + 1)
            return false;
        // The lowest value is taken from numeric_limits because its magnitude has no positive
        // counterpart: for int64_t, 2^63 does not fit the signed type, so negating it after a cast
        // would overflow.
        outValue = magnitude == maxPositive + 1 ? std::numeric_limits<T>::min()
                                                : static_cast<T>(-static_cast<int64_t>(magnitude));
        return true;
    }
    if (magnitude > maxPositive)
        return false;
    outValue = static_cast<T>(magnitude);
    return true;
}

/// Reads the common short decimal ("1.5", "12.25", "0": digits, at most one point with digits
/// on both sides) without from_chars. Its value is a whole number that T holds exactly divided
/// by a power of ten that T holds exactly, so one division rounds it as from_chars does. False
/// for any other text, which from_chars then reads.
template <class T>
bool ParseShortDecimal(std::string_view body, T& outValue)
{
    // Whole numbers up to 2^digits are exact in T: 2^24 = 16777216 for float, 2^53 for double. A
    // larger mantissa would be rounded once on conversion and again by the division.
    constexpr uint64_t maxMantissa = uint64_t(1) << std::numeric_limits<T>::digits;
    // The largest powers of ten that are exact: 10^10 for float, since 5^10 = 9765625 fits in 24
    // bits, and 10^22 for double. The table runs to 1e22 for both types, so this limit also keeps
    // the float case off its inexact entries.
    constexpr int maxFractionDigits = std::is_same_v<T, float> ? 10 : 22;
    static constexpr T powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t mantissa = 0;
    int digitCount = 0;
    // -1 means no point has been seen; 0 or more counts the digits after it. For "12.25" the loop
    // ends with mantissa 1225 and fractionDigits 2, and 1225 / 100 gives 12.25.
    int fractionDigits = -1;
    for (const char c : body)
    {
        if (c == '.')
        {
            // Refuses a second point, and a point with no digit before it such as ".5". This is no
            // final verdict, because ParseFloat goes on to from_chars.
            if (fractionDigits >= 0 || digitCount == 0)
                return false;
            fractionDigits = 0;
            continue;
        }
        // At most 19 digits are taken, leading zeros included, since any 19-digit number fits in
        // uint64_t and the mantissa therefore cannot wrap before it is compared with maxMantissa.
        if (c < '0' || c > '9' || ++digitCount > 19)
            return false;
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        if (fractionDigits >= 0)
            ++fractionDigits;
    }
    // Rejects text without digits, and text that ends in its point, such as "5.".
    if (digitCount == 0 || fractionDigits == 0)
        return false;
    if (fractionDigits < 0)
        fractionDigits = 0;
    if (mantissa > maxMantissa || fractionDigits > maxFractionDigits)
        return false;
    outValue = static_cast<T>(mantissa) / powersOfTen[fractionDigits];
    return true;
}

// Tries three forms in turn: the short decimal, the YAML spellings of not-a-number and infinity,
// then from_chars for exponents and long numbers. The whole text must be used up, and outValue
// changes only on success.
template <class T>
bool ParseFloat(std::string_view text, T& outValue)
{
    // body is the text without one leading sign, while text keeps it. Both are needed later: the
    // NaN test compares their sizes and from_chars wants the minus back.
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '-' || body.front() == '+'))
    {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // Plain short decimals, nearly every number an asset holds, first.
    T shortValue{};
    if (ParseShortDecimal(body, shortValue))
    {
        // Negating after the parse keeps the sign of zero, so "-0" reads as negative zero.
        outValue = negative ? -shortValue : shortValue;
        return true;
    }
    if (body == ".nan" || body == ".NaN" || body == ".NAN")
    {
        // A size difference means a sign was stripped. YAML has no signed NaN, so "-.nan" and
        // "+.nan" are refused.
        if (body.size() != text.size())
            return false;
        outValue = std::numeric_limits<T>::quiet_NaN();
        return true;
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF")
    {
        outValue = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
    }
    // One sign has already been removed, so a second one makes the text malformed. Without this
    // test "+-5" would reach from_chars as "-5" and be accepted.
    if (body.empty() || body.front() == '+' || body.front() == '-')
        return false;
    // from_chars takes no "+"; a leading "-" stays with the digits.
    const std::string_view digits = negative ? text : body;
    T value{};
    const char* end = digits.data() + digits.size();
    const auto [ptr, error] = std::from_chars(digits.data(), end, value, std::chars_format::general);
    // ptr short of the end means trailing characters, so "1.5x" fails instead of reading as 1.5.
    if (ptr != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return false;
    // A number outside T's range is a failure and is not clamped: "1e50" read as float returns
    // false.
    if (error == std::errc::result_out_of_range)
        return false;
    outValue = value;
    return true;
}

// Accepts the words and digits below first, then any integer, where nonzero is true: "2" and "-1"
// read as true, "0x0" as false. Words such as "yes" fail.
bool ParseBool(std::string_view text, bool& outValue)
{
    if (text == "1" || text == "true" || text == "True" || text == "TRUE")
    {
        outValue = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "False" || text == "FALSE")
    {
        outValue = false;
        return true;
    }
    int64_t number = 0;
    if (!ParseSigned(text, number))
        return false;
    outValue = number != 0;
    return true;
}

// Formats with to_chars, which ignores the locale. The longest 64-bit decimal takes 20 characters,
// so the 32-byte buffer is large enough; the empty-text fallback covers a reported error.
template <class T>
void WriteInteger(NodeRef& node, T value)
{
    char buffer[32];
    const auto [ptr, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    node.SetVal(std::string_view(buffer, error == std::errc() ? static_cast<size_t>(ptr - buffer) : 0));
}

// Finite values use the to_chars overload without a precision, which yields the shortest text that
// reads back as exactly the same value: 0.1f becomes "0.1". NaN and infinity get the spellings
// that ParseFloat recognises, and the sign of a NaN is lost.
template <class T>
void WriteFloat(NodeRef& node, T value)
{
    if (std::isnan(value))
    {
        node.SetVal(".nan");
        return;
    }
    if (std::isinf(value))
    {
        node.SetVal(value < 0 ? "-.inf" : ".inf");
        return;
    }
    char buffer[64];
    const auto [ptr, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    node.SetVal(std::string_view(buffer, error == std::errc() ? static_cast<size_t>(ptr - buffer) : 0));
}

/// Reads the node's scalar with parse; reports and keeps value when it does not parse.
template <class T, class Parser>
bool ReadNodeScalar(const ConstNodeRef& node, T& value, Parser parse)
{
    // A missing node returns false without a report, since an absent field is ordinary; text that
    // is present but does not parse is reported below.
    if (!node.IsValid())
        return false;
    // Parsing goes into a temporary so that the caller's value, often a default, survives a
    // failure whatever the parser did to its output.
    T parsed{};
    if (!parse(node.Val(), parsed))
    {
        ReportUnparsedScalar();
        return false;
    }
    value = parsed;
    return true;
}

/// Reads the cursor's scalar with parse; reports and keeps value when it does not parse.
template <class T, class Parser>
bool ReadScalar(const TextSerializer& serializer, T& value, Parser parse)
{
    return ReadNodeScalar(serializer.GetYamlNode(), value, parse);
}

/// The reflected type of a shared pointer to the root object class.
const ReflectedTypeBase* ObjectType()
{
    return Object::TypeOf();
}

/// The most-derived address of an object, the address its type object works on.
const void* ValueAddress(const Object* object)
{
    // dynamic_cast to void pointer yields the start of the complete object, which can differ from
    // the Object pointer when Object is not its first base. The type object reads fields relative
    // to that start.
    return dynamic_cast<const void*>(object);
}

// Compares raw addresses in a linear scan, so each call costs time in proportion to the set.
// FlushRequiestedToSerialize calls it for each queued candidate.
bool Contains(const TextSerializerContext::ObjectSet& objects, const Object* object)
{
    for (const std::shared_ptr<Object>& candidate : objects)
        if (candidate.get() == object)
            return true;
    return false;
}

std::string DebugName(const std::shared_ptr<Object>& object)
{
    return Object::GetDbgName(object, nullptr);
}
} // namespace

// ---------------------------------------------------------------------------------------
// RymlNodeRefDummy, SkipSerializationHelper

static_assert(sizeof(NodeRef) == RymlNodeRefDummy::kHandleSize && std::is_trivially_copyable_v<NodeRef> &&
                  qx::yaml::NONE == 0xFFFFFFFFu,
              "a held handle is copied as its bytes");

// The bytes are reinterpreted in place, so the returned reference is the stored handle itself and
// assigning to it redirects the holder. std::launder is needed because the storage is declared as
// another type.
NodeRef& RymlNodeRefDummy::ToNodeRef()
{
    return *std::launder(reinterpret_cast<NodeRef*>(dummy));
}

const NodeRef& RymlNodeRefDummy::ToNodeRef() const
{
    return *std::launder(reinterpret_cast<const NodeRef*>(dummy));
}

// The helper has three states. isDefaulted true means the value and everything below it are left
// out. False with no valid mask means all of it is written. False with a valid mask means the
// children that the mask names are written and the rest are left out.
SkipSerializationHelper::SkipSerializationHelper(bool inIsDefaulted)
    : isDefaulted(inIsDefaulted)
{
}

SkipSerializationHelper::SkipSerializationHelper(bool inIsDefaulted, const NodeRef& node)
    : isDefaulted(inIsDefaulted)
{
    // nodeRef keeps its default state here, the same as the one-argument constructor leaves it, so
    // no mask limits the children.
    if (node.IsVal() && node.Val() == kSerializeFullyMarker)
        return;
    nodeRef = RymlNodeRefDummy(node);
}

// Steps the mask down along with the cursor. With the mask {a: {b: 1}}, GetChild("a") is not
// defaulted and carries {b: 1}, while GetChild("c") is defaulted, and so is whatever is asked of
// that result.
SkipSerializationHelper SkipSerializationHelper::GetChild(std::string_view name) const
{
    if (isDefaulted)
        return SkipSerializationHelper(true);
    const NodeRef& mask = nodeRef.ToNodeRef();
    if (!mask.IsValid())
        return SkipSerializationHelper(false);
    // A mask that is a scalar or a sequence has no named children, so a name lookup on it ends as
    // defaulted.
    const NodeRef child = mask.IsMap() ? mask[name] : NodeRef();
    if (!child.IsValid())
        return SkipSerializationHelper(true);
    return SkipSerializationHelper(false, child);
}

// Same rules as the lookup by name, with positions in a sequence mask. A negative index or a mask
// that is not a sequence gives a defaulted helper.
SkipSerializationHelper SkipSerializationHelper::GetChild(int i) const
{
    if (isDefaulted)
        return SkipSerializationHelper(true);
    const NodeRef& mask = nodeRef.ToNodeRef();
    if (!mask.IsValid())
        return SkipSerializationHelper(false);
    const NodeRef child = i >= 0 && mask.IsSeq() ? mask[static_cast<size_t>(i)] : NodeRef();
    if (!child.IsValid())
        return SkipSerializationHelper(true);
    return SkipSerializationHelper(false, child);
}

// ---------------------------------------------------------------------------------------
// Cursor

void TextSerializer::SetType(TextSerializerType type)
{
    NodeRef& node = GetYamlNode();
    if (!node.IsValid())
        return;
    const NodeType wanted = type == TextSerializerType::Map ? NodeType::Map : NodeType::Seq;
    // A scalar's text is emptied before the node turns into a container, so the old value is not
    // carried along.
    if (node.Type() == NodeType::Val)
        node.SetVal({});
    node.SetType(wanted);
}

bool TextSerializer::IsDefined() const
{
    return GetYamlNode().IsValid();
}

// The reading form never changes the document: a missing name gives an undefined cursor, on which
// the read operators return false. Overloads are chosen by constness, so reading through a
// non-const cursor would pick the version below, which adds the node.
TextSerializer TextSerializer::Child(std::string_view name) const
{
    const NodeRef& node = GetYamlNode();
    if (!node.IsMap())
        return TextSerializer(context, NodeRef());
    return TextSerializer(context, node[name]);
}

// The writing form finds or creates the child, turning this node into a map if needed. The child's
// part of the mask travels with the returned cursor, so nested writers can ask IsSkipSerialization
// at their own level.
TextSerializer TextSerializer::Child(std::string_view name)
{
    NodeRef& node = GetYamlNode();
    if (!node.IsValid())
        return TextSerializer(context, NodeRef());
    SetType(TextSerializerType::Map);
    NodeRef child = node[name];
    if (!child.IsValid())
        child = node.AppendChild(name);
    TextSerializer result(context, child);
    result.skipSerializationHelper = skipSerializationHelper.GetChild(name);
    return result;
}

// Adds the key without looking for an existing one, which saves the search that Child makes. The
// caller must ensure the name is new in this map, or the key appears twice.
TextSerializer TextSerializer::AppendChild(std::string_view name)
{
    NodeRef& node = GetYamlNode();
    if (!node.IsValid())
        return TextSerializer(context, NodeRef());
    SetType(TextSerializerType::Map);
    TextSerializer result(context, node.AppendChild(name));
    result.skipSerializationHelper = skipSerializationHelper.GetChild(name);
    return result;
}

// Works by position on maps as well as sequences; a scalar, a negative index or an undefined
// cursor gives an undefined result.
TextSerializer TextSerializer::Child(int i) const
{
    const NodeRef& node = GetYamlNode();
    if (i < 0 || !node.IsValid() || node.IsVal())
        return TextSerializer(context, NodeRef());
    return TextSerializer(context, node[static_cast<size_t>(i)]);
}

TextSerializer TextSerializer::Child(int i)
{
    NodeRef& node = GetYamlNode();
    if (i < 0 || !node.IsValid())
        return TextSerializer(context, NodeRef());
    SetType(TextSerializerType::Sequence);
    // Fills the gap with empty elements up to the requested position. On a sequence of one
    // element, Child(3) appends three, so that index 3 exists.
    while (node.NumChildren() <= static_cast<size_t>(i))
        node.AppendChild();
    TextSerializer result(context, node[static_cast<size_t>(i)]);
    result.skipSerializationHelper = skipSerializationHelper.GetChild(i);
    return result;
}

TextSerializer TextSerializer::AppendArrayChild()
{
    NodeRef& node = GetYamlNode();
    if (!node.IsValid())
        return TextSerializer(context, NodeRef());
    SetType(TextSerializerType::Sequence);
    // The count is taken before appending, which makes it the index of the new element; read
    // afterwards it would select the mask of the next one.
    const int index = static_cast<int>(node.NumChildren());
    TextSerializer result(context, node.AppendChild());
    result.skipSerializationHelper = skipSerializationHelper.GetChild(index);
    return result;
}

bool TextSerializer::IsSequence() const
{
    return GetYamlNode().IsSeq();
}

bool TextSerializer::IsMap() const
{
    return GetYamlNode().IsMap();
}

size_t TextSerializer::Size() const
{
    return GetYamlNode().NumChildren();
}

std::vector<std::string> TextSerializer::GetChildrenNames() const
{
    std::vector<std::string> names;
    const NodeRef& node = GetYamlNode();
    names.reserve(node.NumChildren());
    for (ConstNodeRef child = static_cast<const ConstNodeRef&>(node).FirstChild(); child.IsValid();
         child = child.NextSibling())
        names.emplace_back(child.Key());
    return names;
}

// Removes the node from its parent, whereas ClearValue keeps it as an empty scalar.
void TextSerializer::Clear()
{
    NodeRef& node = GetYamlNode();
    if (!node.IsValid())
        return;
    node.ClearChildren();
    // node refers to the handle inside this cursor, so a successful removal leaves the cursor
    // undefined. Other cursors copied from it hold their own handle and are not reset. If Remove
    // returns false, the emptied node stays attached.
    if (node.Remove())
        node = NodeRef();
}

void TextSerializer::ClearValue()
{
    NodeRef& node = GetYamlNode();
    if (!node.IsValid())
        return;
    node.SetType(NodeType::Val);
    node.SetVal({});
}

NodeRef& TextSerializer::GetYamlNode()
{
    return yamlNode.ToNodeRef();
}

const NodeRef& TextSerializer::GetYamlNode() const
{
    return yamlNode.ToNodeRef();
}

// True when the mask leaves this field out. Writers can test it before calling Child, which would
// already create the node.
bool TextSerializer::IsSkipSerialization(std::string_view name) const
{
    return skipSerializationHelper.GetChild(name).isDefaulted;
}

bool TextSerializer::IsResetting() const
{
    return context && context->isResetting;
}

// The flag lives in the context, so it affects every cursor sharing that context, not just this
// one. Without a context the call does nothing and IsResetting stays false. The merge-parent flag
// below works the same way.
void TextSerializer::SetIsResetting(bool value)
{
    if (context)
        context->isResetting = value;
}

bool TextSerializer::IsMergeParentWhenSerializing() const
{
    return context && context->isMergingParent;
}

void TextSerializer::SetMergeParentWhenSerializing(bool value)
{
    if (context)
        context->isMergingParent = value;
}

// ---------------------------------------------------------------------------------------
// Scalars

TextSerializer& TextSerializer::operator<<(int8_t value)
{
    // The small integer types are widened first, so an int8_t holding 65 is written as the number
    // "65".
    WriteInteger(GetYamlNode(), static_cast<int32_t>(value));
    return *this;
}
TextSerializer& TextSerializer::operator<<(int16_t value)
{
    WriteInteger(GetYamlNode(), static_cast<int32_t>(value));
    return *this;
}
TextSerializer& TextSerializer::operator<<(int32_t value)
{
    WriteInteger(GetYamlNode(), value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(int64_t value)
{
    WriteInteger(GetYamlNode(), value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(uint8_t value)
{
    WriteInteger(GetYamlNode(), static_cast<uint32_t>(value));
    return *this;
}
TextSerializer& TextSerializer::operator<<(uint16_t value)
{
    WriteInteger(GetYamlNode(), static_cast<uint32_t>(value));
    return *this;
}
TextSerializer& TextSerializer::operator<<(uint32_t value)
{
    WriteInteger(GetYamlNode(), value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(uint64_t value)
{
    WriteInteger(GetYamlNode(), value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(float value)
{
    WriteFloat(GetYamlNode(), value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(double value)
{
    WriteFloat(GetYamlNode(), value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(bool value)
{
    GetYamlNode().SetVal(value ? "true" : "false");
    return *this;
}
TextSerializer& TextSerializer::operator<<(const std::string& value)
{
    GetYamlNode().SetVal(value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(std::string_view value)
{
    GetYamlNode().SetVal(value);
    return *this;
}
TextSerializer& TextSerializer::operator<<(const char* value)
{
    // A null pointer is written as empty text; building a string_view straight from null would be
    // undefined behaviour.
    GetYamlNode().SetVal(value ? std::string_view(value) : std::string_view());
    return *this;
}

bool TextSerializer::operator>>(int8_t& value) const
{
    return ReadScalar(*this, value, ParseSigned<int8_t>);
}
bool TextSerializer::operator>>(int16_t& value) const
{
    return ReadScalar(*this, value, ParseSigned<int16_t>);
}
bool TextSerializer::operator>>(int32_t& value) const
{
    return ReadScalar(*this, value, ParseSigned<int32_t>);
}
bool TextSerializer::operator>>(int64_t& value) const
{
    return ReadScalar(*this, value, ParseSigned<int64_t>);
}
bool TextSerializer::operator>>(uint8_t& value) const
{
    return ReadScalar(*this, value, qx::string_utils::ParseUnsigned<uint8_t>);
}
bool TextSerializer::operator>>(uint16_t& value) const
{
    return ReadScalar(*this, value, qx::string_utils::ParseUnsigned<uint16_t>);
}
bool TextSerializer::operator>>(uint32_t& value) const
{
    return ReadScalar(*this, value, qx::string_utils::ParseUnsigned<uint32_t>);
}
bool TextSerializer::operator>>(uint64_t& value) const
{
    return ReadScalar(*this, value, qx::string_utils::ParseUnsigned<uint64_t>);
}
bool TextSerializer::operator>>(float& value) const
{
    return ReadScalar(*this, value, ParseFloat<float>);
}
// Reads a float straight from a node, with the same parsing and reporting as the operator but
// without building a cursor.
bool TextSerializer::ReadNode(const ConstNodeRef& node, float& value)
{
    return ReadNodeScalar(node, value, ParseFloat<float>);
}
bool TextSerializer::operator>>(double& value) const
{
    return ReadScalar(*this, value, ParseFloat<double>);
}
bool TextSerializer::operator>>(bool& value) const
{
    return ReadScalar(*this, value, ParseBool);
}
bool TextSerializer::operator>>(std::string& value) const
{
    if (!IsDefined())
        return false;
    // Any scalar is accepted as text and copied, so the result does not depend on the document
    // afterwards.
    value.assign(GetYamlNode().Val());
    return true;
}
bool TextSerializer::operator>>(std::string_view& value) const
{
    if (!IsDefined())
        return false;
    // Nothing is copied: the view points at the node's text and must not be used once the document
    // is changed or destroyed.
    value = GetYamlNode().Val();
    return true;
}

std::string TextSerializer::ToYamlString() const
{
    if (!IsDefined())
        return {};
    return qx::yaml::EmitToString(GetYamlNode());
}

std::ostream& operator<<(std::ostream& stream, const TextSerializer& serializer)
{
    return stream << serializer.ToYamlString();
}

// ---------------------------------------------------------------------------------------
// Object graph

void TextSerializer::RequestSerialization(const std::shared_ptr<Object>& object)
{
    // The reference text is not known yet, so the node is remembered in the context and filled in
    // by FlushRequiestedToSerialize. With no context there is nowhere to remember it.
    if (!context)
    {
        LOG_ERROR("TextSerializer: a reference cannot be written without a context");
        return;
    }
    auto it = context->objectsRequestedToSerializeRequesters.find(object);
    // Each object is queued on its first request; later requests add one more node to receive the
    // same text. The queue order matters, because positions become entry ids.
    if (it != context->objectsRequestedToSerializeRequesters.end())
    {
        it.value().push_back(yamlNode);
        return;
    }
    context->objectsRequestedToSerializeRequesters.emplace(object, std::vector<RymlNodeRefDummy>{yamlNode});
    context->objectsRequestedToSerialize.push_back(object);
}

void TextSerializer::FlushRequiestedToSerialize()
{
    QX_PROFILE_FUNCTION();
    if (!context)
        return;
    TextSerializerContext& ctx = *context;

    // Maps each object to the text its references will get. Objects named in advance by
    // mockObjectsUids are skipped by the walk and so get no entry of their own.
    tsl::robin_map<const Object*, std::string, qx::AddressHash> names;
    for (const auto& [object, text] : ctx.mockObjectsUids)
        names[object.get()] = std::string(text);

    tsl::robin_set<const Object*, qx::AddressHash> written;
    std::vector<size_t> skipped; // queue positions of objects not (yet) allowed to be entries

    auto writeEntry = [&](size_t index) {
        // The pointer is copied, not referenced: Serialize below can queue more objects, and the
        // growing vector may move its elements.
        const std::shared_ptr<Object> object = ctx.objectsRequestedToSerialize[index];
        std::string id;
        if (ctx.useDatabaseNames && ctx.database)
        {
            const AssetPathDescriptor address(ctx.database->GetAssetUID(object));
            id = std::string(address.GetAssetId());
        }
        // The fallback id is the queue position plus firstIndexOffset. With an offset of 10,
        // position 2 gives "12": the key is the type name followed by "$12", and references read
        // "$12". Positions of skipped objects leave gaps, and an entry written late still uses its
        // original position.
        if (id.empty())
            id = std::to_string(static_cast<int64_t>(ctx.firstIndexOffset) + static_cast<int64_t>(index));
        ReflectedTypeBase* type = object->GetType();
        const std::string key = std::string(type->GetName()) + "$" + id;
        TextSerializer entry = AppendChild(key);
        written.insert(object.get());
        type->Serialize(entry, ValueAddress(object.get()));
        // Passes the allowed set along to take in the objects this one holds, which is what lets
        // them become entries when the walk or the late pass reaches them.
        ReflectUtils::GetChildObjects(object.get(), ctx.objectsAllowedToSerialize);
        names[object.get()] = "$" + id;
    };

    // Writing entries queues further objects, which are written in the same walk. An object
    // met before the entry that owns it was written waits, and is written once its owner
    // has been, so that it never loses its entry to the order of references.
    size_t index = 0;
    // Suppose the queue is A, C, B, where A holds B and B holds C. A is written and allows B; C is
    // not allowed yet and is put aside; B is written and allows C; the late pass then writes C.
    // Since that may queue more, the loop repeats until a late pass writes nothing.
    while (true)
    {
        for (; index < ctx.objectsRequestedToSerialize.size(); ++index)
        {
            const Object* object = ctx.objectsRequestedToSerialize[index].get();
            // The queue can hold null, and can hold an object twice: SerializeToContext queues the
            // root directly, so a later reference back to it queues it again. The written check
            // prevents a second entry.
            if (!object || written.contains(object) || names.contains(object))
                continue;
            if (Contains(ctx.objectsAllowedToSerialize, object))
                writeEntry(index);
            else
                skipped.push_back(index);
        }
        bool wroteLate = false;
        for (size_t i = 0; i < skipped.size();)
        {
            const Object* object = ctx.objectsRequestedToSerialize[skipped[i]].get();
            if (!written.contains(object) && Contains(ctx.objectsAllowedToSerialize, object))
            {
                const size_t position = skipped[i];
                // Erasing moves the next element into slot i, so i is not advanced on this branch.
                skipped.erase(skipped.begin() + static_cast<std::ptrdiff_t>(i));
                writeEntry(position);
                wroteLate = true;
            }
            else
                ++i;
        }
        if (!wroteLate)
            break;
    }

    // Objects that are not entries of this document are named by their asset address.
    const std::shared_ptr<Object> firstAllowed =
        ctx.objectsAllowedToSerialize.empty() ? nullptr : ctx.objectsAllowedToSerialize.front();
    for (const size_t position : skipped)
    {
        const std::shared_ptr<Object>& object = ctx.objectsRequestedToSerialize[position];
        // An object may have been put aside more than once; after the first time it has a name, so
        // it is looked up and warned about once.
        if (written.contains(object.get()) || names.contains(object.get()))
            continue;
        if (ctx.database)
        {
            const AssetPathDescriptor address(ctx.database->GetAssetUID(object));
            std::string text;
            if (!address.IsEmpty())
            {
                // An asset in the same file as this document gets the short local form "$" plus
                // its id; an asset elsewhere gets its full path.
                if (address.GetAssetPath() == ctx.assetFilePathForUIDLocality)
                    text = "$" + std::string(address.GetAssetId());
                else
                    text = std::string(address.GetFullPath());
            }
            if (text.empty())
            {
                if (!firstAllowed)
                    LOG_WARNING("TextSerializer: Asset '%s' not found in database", DebugName(object).c_str());
                else
                    LOG_WARNING("TextSerializer: Asset '%s' not found in database while deserializing '%s'",
                                DebugName(object).c_str(), DebugName(firstAllowed).c_str());
            }
            // Empty text is stored too when the address is unknown: the reference is then written
            // as empty, and the object counts as handled.
            names[object.get()] = std::move(text);
        }
        else
        {
            if (!firstAllowed)
                LOG_WARNING("TextSerializer: Asset '%s' is not allowed to be serialized and database is null",
                            DebugName(object).c_str());
            else
                LOG_WARNING("TextSerializer: Asset '%s' is not allowed to be serialized and database is null while "
                            "deserializing '%s'",
                            DebugName(object).c_str(), DebugName(firstAllowed).c_str());
            names[object.get()] = std::string();
        }
    }

    for (auto it = ctx.objectsRequestedToSerializeRequesters.begin(); it != ctx.objectsRequestedToSerializeRequesters.end();
         ++it)
    {
        const auto found = names.find(it->first.get());
        // Null objects never receive a name, so the nodes that requested them are written as empty
        // text here.
        const std::string_view text = found != names.end() ? std::string_view(found->second) : std::string_view();
        for (RymlNodeRefDummy& requester : it.value())
            requester.ToNodeRef().SetVal(text);
    }
}

void TextSerializer::RequestDeserialization(std::shared_ptr<Object>* target, ReflectedTypeBase* type,
                                            std::string_view referenceText) const
{
    // Without a database handle there is nothing to resolve references, so target keeps its
    // current value and no error is raised.
    if (!context || !context->databaseHandle)
        return;
    context->databaseHandle->RequestObjectPtr(target, type, referenceText);
    // An owning field also marks the referenced object as owned; an empty reference names no
    // object and is left out of this.
    if (isOwningField && !referenceText.empty())
        context->databaseHandle->MarkObjectAsOwned(referenceText);
}

// Requests are made with the address of the target pointer. When a container moves values that may
// still have requests pending, it reports the old range and the new place here; for values that
// are going away it calls IgnoreRequestedPointers.
void TextSerializer::MoveRequestedPointers(void* from, size_t size, void* to) const
{
    if (context && context->databaseHandle)
        context->databaseHandle->MoveRequestedPointers(from, size, to);
}

void TextSerializer::IgnoreRequestedPointers(void* from, size_t size) const
{
    if (context && context->databaseHandle)
        context->databaseHandle->IgnoreRequestedPointers(from, size);
}

// ---------------------------------------------------------------------------------------
// Whole values

void TextSerializer::SerializeToContext(const ReflectedTypeBase* type, const void* value,
                                        TextSerializerContext& context)
{
    QX_PROFILE_FUNCTION();
    // A fresh tree replaces whatever the context held, so cursors into the previous tree must not
    // be used after this call.
    context.yamlTree = std::make_shared<qx::yaml::Tree>();
    TextSerializer root(&context, context.yamlTree->Root());
    if (!type || !value)
    {
        LOG_ERROR("TextSerializer: nothing to serialize");
        return;
    }
    if (type->IsSharedPtr())
    {
        const auto* pointerType = static_cast<const ReflectedTypeSharedPtrBase*>(type);
        const std::shared_ptr<void>& untyped = ReflectedTypeSharedPtrBase::AsUntyped(value);
        // The cast below goes through void and cannot check itself, so the element type must be
        // known to derive from Object. A null pointer passes whatever its type, and the walk then
        // skips it.
        if (untyped && !ReflectedTypeBase::IsAssignable(ObjectType(), pointerType->GetElementType()))
        {
            LOG_ERROR("TextSerializer: '%s' does not point to an Object", type->GetName());
            return;
        }
        // The aliasing constructor shares ownership with the original pointer, so the object stays
        // alive while the context lists it.
        const std::shared_ptr<Object> object(untyped, static_cast<Object*>(untyped.get()));
        context.objectsRequestedToSerialize.push_back(object);
        // The root has no owner in the document that could allow it, so it is allowed by hand;
        // without this the walk would put it aside and write no entry.
        context.objectsAllowedToSerialize.push_back(object);
        root.FlushRequiestedToSerialize();
        return;
    }
    // Other values are written under a single key, their type name, which DeserializeFromString
    // looks for.
    TextSerializer child = root.Child(std::string_view(type->GetName()));
    type->Serialize(child, value);
}

std::string TextSerializer::SerializeToString(const ReflectedTypeBase* type, const void* value,
                                              TextSerializerContext* context)
{
    TextSerializerContext localContext;
    // Passing a context lets the caller choose naming settings beforehand and inspect the queued
    // objects and the tree afterwards.
    TextSerializerContext& used = context ? *context : localContext;
    SerializeToContext(type, value, used);
    return qx::yaml::EmitToString(used.yamlTree->Root());
}

bool TextSerializer::DeserializeFromString(const ReflectedTypeBase* type, void* value, std::string_view text)
{
    if (!type || !value)
        return false;
    TextSerializerContext context;
    context.yamlTree = std::make_shared<qx::yaml::Tree>();
    if (!qx::yaml::Parse(*context.yamlTree, text))
        return false;
    NodeRef node = context.yamlTree->Root();
    // Accepts both the wrapped form that SerializeToContext writes and the bare value: a map whose
    // single key is the type name is stepped into, anything else is read as it stands.
    if (!type->IsSharedPtr() && node.IsMap() && node.NumChildren() == 1 && node.HasChild(type->GetName()))
        node = node[std::string_view(type->GetName())];
    // const makes the type's reader use the Child overloads that do not add nodes.
    const TextSerializer serializer(&context, node);
    return type->Deserialize(serializer, value);
}

// ---------------------------------------------------------------------------------------
// Forwarders

bool IsDefined(const TextSerializer& serializer)
{
    return serializer.IsDefined();
}

void RequestSerialization(TextSerializer& serializer, const std::shared_ptr<Object>& object)
{
    serializer.RequestSerialization(object);
}

void RequestDeserialization(const TextSerializer& serializer, std::shared_ptr<Object>* target, ReflectedTypeBase* type,
                            std::string_view referenceText)
{
    serializer.RequestDeserialization(target, type, referenceText);
}

namespace YamlUtils
{
// Makes destination a copy of source. An undefined source removes destination, so absence is
// copied as well, and copying a node onto itself does nothing.
void DuplicateSerialized(const NodeRef source, NodeRef destination, bool duplicateKey)
{
    if (!destination.IsValid())
        return;
    if (!source.IsValid())
    {
        destination.Remove();
        return;
    }
    if (source == destination)
        return;
    // A key makes sense only under a parent, so a root destination never takes one.
    const bool copyKey = duplicateKey && source.HasKey() && destination.Parent().IsValid();
    // Key and style are saved before CopyFrom, which changes the destination's tree, possibly the
    // same one that source belongs to.
    const std::string key = copyKey ? std::string(source.Key()) : std::string();
    const qx::yaml::ScalarStyle keyStyle = source.IsKeyQuoted() ? qx::yaml::ScalarStyle::Quoted : qx::yaml::ScalarStyle::Plain;
    destination.CopyFrom(source);
    if (copyKey)
        destination.SetKey(key, keyStyle);
}
} // namespace YamlUtils

TextSerializerContext::TextSerializerContext() = default;
TextSerializerContext::~TextSerializerContext() = default;

TextSerializer TextSerializerContext::GetRoot()
{
    // Without a tree the cursor is undefined but still carries the context, so flags and requests
    // made through it keep working.
    return yamlTree ? TextSerializer(this, yamlTree->Root()) : TextSerializer(this, NodeRef());
}
