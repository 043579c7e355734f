// Text forms and reflection records of the math value types.

#include "serialization/SMath.h"

#include "math/AABB.h"
#include "math/Mathf.h"
#include "math/Random.h"
#include "math/RectInt.h"
#include "reflection/Reflection.h"
#include "serialization/TextSerializer.h"

#include <qx/yaml/Yaml.h>

#include <cmath>
#include <cstdint>

namespace
{
// Converts math values to and from text nodes. Vectors pass through shared sequence helpers that
// treat the address of x as the start of an array, so the components must lie side by side in x,
// y, z, w order. A matrix is first taken apart into position, angles and scale, and is written
// that way only if putting the parts together again gives the same matrix. Text holds angles in
// degrees while the quaternion functions work in radians, so the factors here are applied at that
// border. The reflection blocks at the end tie each writer and reader to its type.
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kDegreesToRadians = 0.017453292f;
// Absolute and applied to each matrix element. A column scaled by 1000 must therefore match to
// about one part in ten million, so large scales fall back to the 16 floats more easily.
constexpr float kRecomposeTolerance = 1e-4f;

/// Writes count values as a flow sequence at the serializer's node.
template <class T>
void WriteSequence(TextSerializer& serializer, const T* values, int count)
{
    // Clearing first makes the appended entries the whole content of the node.
    serializer.ClearValue();
    serializer.SetType(TextSerializerType::Sequence);
    for (int i = 0; i < count; ++i)
    {
        TextSerializer child = serializer.AppendArrayChild();
        child << values[i];
    }
    // Flow style keeps the numbers on one line, as in [1, 2, 3].
    serializer.GetYamlNode().SetFlow(true);
}

/// Reads entries 0..count-1 of a sequence of at least count entries; false otherwise.
bool ReadFloatSequence(const TextSerializer& serializer, float* values, int count)
{
    // Tests only the shape: an entry that does not parse keeps its old value and the result is
    // still true.
    return qx::ReadFloatEntries(serializer, values, count) >= 0;
}

/// Reads a node of at least count entries: a sequence by position, a map by the keys.
bool ReadIntNode(const TextSerializer& serializer, int32_t* values, const char* const* keys, int count)
{
    // Counts entries without looking at their names. For keys x and y, the map {x: 1, z: 5}
    // passes: x becomes 1, y keeps its value and the result is true.
    if (serializer.Size() < static_cast<size_t>(count))
        return false;
    if (serializer.IsSequence())
    {
        // Entries beyond count are ignored.
        for (int i = 0; i < count; ++i)
            serializer.Child(i) >> values[i];
        return true;
    }
    if (serializer.IsMap())
    {
        for (int i = 0; i < count; ++i)
        {
            const TextSerializer child = serializer.Child(std::string_view(keys[i]));
            if (child.IsDefined())
                child >> values[i];
        }
        return true;
    }
    return false;
}

/// The position, Euler angles (degrees) and scale of m, when m is a pure
/// translation-rotation-scale within the tolerance.
bool DecomposeTrs(const qx::Matrix4& m, qx::Vector3& outPos, qx::Vector3& outEuler, qx::Vector3& outScale)
{
    const qx::Vector4& translation = m.GetColumn(3);
    outPos = qx::Vector3(translation.x, translation.y, translation.z);
    outScale = m.ScaleVector3D();
    qx::Matrix3 rotation = qx::Matrix4::ToRotationMatrix(m);
    // Takes the scale out of each column, so that a column (0, 2, 0) with scale 2 becomes (0, 1,
    // 0). The indexing reads the scale's x, y and z as an array.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            rotation(row, col) /= (&outScale.x)[col];
    qx::Quaternion q = qx::Quaternion::FromMatrix(rotation);
    q.Normalize();
    outEuler = q.ToEulerAngles() * kRadiansToDegrees;
    // Rebuilds from the Euler angles in degrees, not from q, so the check covers the same
    // conversions the matrix reader performs later. A sheared matrix has no such form and fails
    // below. The three outputs are filled in even then, so callers must look at the result before
    // using them.
    const qx::Matrix4 recomposed = qx::Matrix4::Transform(
        outPos, qx::Quaternion::FromEulerAngles(outEuler * kDegreesToRadians).ToMatrix(), m.ScaleVector3D());
    for (int i = 0; i < 16; ++i)
    {
        // A degenerate matrix (a zero scale) recomposes to NaNs: that is a difference too.
        const float difference = std::fabs(recomposed(i) - m(i));
        // The negated form matters: each comparison with NaN is false, so testing for greater than
        // the tolerance would accept NaN.
        if (!(difference <= kRecomposeTolerance))
            return false;
    }
    return true;
}
} // namespace

namespace qx
{
int ReadFloatEntries(const TextSerializer& serializer, float* values, int count)
{
    // The limit of 30 keeps the shifts below within a positive int, so a bit mask can never be
    // mistaken for -1. The size test guarantees that the sibling walk finds a node for each index.
    if (count < 0 || count > 30 || !serializer.IsSequence() || serializer.Size() < static_cast<size_t>(count))
        return -1;
    int read = 0;
    // Entry by entry along the siblings, rather than looking each index up from the first.
    qx::yaml::ConstNodeRef entry = serializer.GetYamlNode().FirstChild();
    for (int i = 0; i < count; ++i, entry = entry.NextSibling())
        if (TextSerializer::ReadNode(entry, values[i]))
            read |= 1 << i;
    return read;
}

bool SerializeText(TextSerializer& serializer, const Vector2& value)
{
    WriteSequence(serializer, &value.x, 2);
    return true;
}

bool SerializeText(TextSerializer& serializer, const Vector3& value)
{
    WriteSequence(serializer, &value.x, 3);
    return true;
}

bool SerializeText(TextSerializer& serializer, const Vector4& value)
{
    WriteSequence(serializer, &value.x, 4);
    return true;
}

bool SerializeText(TextSerializer& serializer, const Vector2Int& value)
{
    WriteSequence(serializer, &value.x, 2);
    return true;
}

bool SerializeText(TextSerializer& serializer, const Vector3Int& value)
{
    WriteSequence(serializer, &value.x, 3);
    return true;
}

bool SerializeText(TextSerializer& serializer, const Quaternion& value)
{
    serializer.ClearValue();
    // A map, unlike the vectors, so the reader finds components by name and their order in the
    // text does not matter.
    serializer.SetType(TextSerializerType::Map);
    serializer.Child(std::string_view("x")) << value.x;
    serializer.Child(std::string_view("y")) << value.y;
    serializer.Child(std::string_view("z")) << value.z;
    serializer.Child(std::string_view("w")) << value.w;
    return true;
}

bool SerializeText(TextSerializer& serializer, const Matrix4& value)
{
    Vector3 pos;
    Vector3 euler;
    Vector3 scale;
    // A matrix that is no clean translation, rotation and scale keeps its exact elements. The
    // reader tells the two forms apart by whether the node is a sequence, and uses the same
    // element index, so the order matches.
    if (!DecomposeTrs(value, pos, euler, scale))
    {
        float elements[16];
        for (int i = 0; i < 16; ++i)
            elements[i] = value(i);
        WriteSequence(serializer, elements, 16);
        return true;
    }
    serializer.ClearValue();
    serializer.SetType(TextSerializerType::Map);
    // The children need names because SerializeText takes a non-const reference, which a temporary
    // cannot bind to.
    TextSerializer posNode = serializer.Child(std::string_view("pos"));
    SerializeText(posNode, pos);
    TextSerializer eulerNode = serializer.Child(std::string_view("euler"));
    SerializeText(eulerNode, euler);
    TextSerializer scaleNode = serializer.Child(std::string_view("scale"));
    SerializeText(scaleNode, scale);
    return true;
}

bool DeserializeText(const TextSerializer& serializer, Vector2& value)
{
    // Only a sequence is accepted here, while the integer vectors below also accept a map.
    return ReadFloatSequence(serializer, &value.x, 2);
}

bool DeserializeText(const TextSerializer& serializer, Vector3& value)
{
    return ReadFloatSequence(serializer, &value.x, 3);
}

bool DeserializeText(const TextSerializer& serializer, Vector4& value)
{
    return ReadFloatSequence(serializer, &value.x, 4);
}

bool DeserializeText(const TextSerializer& serializer, Vector2Int& value)
{
    // The keys follow the member order, since one index serves both the key and the component.
    static const char* const keys[] = {"x", "y"};
    return ReadIntNode(serializer, &value.x, keys, 2);
}

bool DeserializeText(const TextSerializer& serializer, Vector3Int& value)
{
    static const char* const keys[] = {"x", "y", "z"};
    return ReadIntNode(serializer, &value.x, keys, 3);
}

bool DeserializeText(const TextSerializer& serializer, Quaternion& value)
{
    // Four entries are required, but a missing name among them only leaves that component
    // unchanged. The result is not normalized.
    if (!serializer.IsMap() || serializer.Size() < 4)
        return false;
    static const char* const keys[] = {"x", "y", "z", "w"};
    float* components[] = {&value.x, &value.y, &value.z, &value.w};
    for (int i = 0; i < 4; ++i)
    {
        const TextSerializer child = serializer.Child(std::string_view(keys[i]));
        if (child.IsDefined())
            child >> *components[i];
    }
    return true;
}

bool DeserializeText(const TextSerializer& serializer, Matrix4& value)
{
    if (serializer.IsSequence())
    {
        // Elements without an entry become 0: with 12 entries the last column is zero. Entries
        // past the sixteenth are ignored.
        value = Matrix4::Zero();
        const int count = serializer.Size() < 16 ? static_cast<int>(serializer.Size()) : 16;
        for (int i = 0; i < count; ++i)
            serializer.Child(i) >> value(i);
        return true;
    }
    // Defaults for parts that are absent or too short: a node with only pos gives a pure
    // translation, and pos: [1, 2] is rejected whole and stays at zero. This path replaces the
    // matrix and returns true whatever was found.
    Vector3 pos(0.0f, 0.0f, 0.0f);
    Vector3 euler(0.0f, 0.0f, 0.0f);
    Vector3 scale(1.0f, 1.0f, 1.0f);
    DeserializeText(serializer.Child(std::string_view("pos")), pos);
    DeserializeText(serializer.Child(std::string_view("euler")), euler);
    DeserializeText(serializer.Child(std::string_view("scale")), scale);
    // Must stay the same composition as in DecomposeTrs, or matrices accepted there would read
    // back differently.
    value = Matrix4::Transform(pos, Quaternion::FromEulerAngles(euler * kDegreesToRadians).ToMatrix(), scale);
    return true;
}

// The binary forms are given by the binary serializer.
REFLECT_CUSTOM_BEGIN(Vector2, SerializeText, DeserializeText, nullptr, nullptr)
REFLECT_FIELD(x);
REFLECT_FIELD(y);
REFLECT_METHOD(Distance, "a", "b");
REFLECT_END()

REFLECT_CUSTOM_BEGIN(Vector3, SerializeText, DeserializeText, nullptr, nullptr)
REFLECT_FIELD(x);
REFLECT_FIELD(y);
REFLECT_FIELD(z);
REFLECT_METHOD(Lerp, "a", "b", "t");
REFLECT_END()

REFLECT_CUSTOM_BEGIN(Vector4, SerializeText, DeserializeText, nullptr, nullptr)
REFLECT_FIELD(x);
REFLECT_FIELD(y);
REFLECT_FIELD(z);
REFLECT_FIELD(w);
REFLECT_END()

REFLECT_CUSTOM_BEGIN(Quaternion, SerializeText, DeserializeText, nullptr, nullptr)
REFLECT_METHOD(LookAt, "forward", "up");
// No component is listed as a field for this type; the text functions above handle x, y, z and w
// themselves.
REFLECT_METHOD(scalar);
REFLECT_METHOD(set_scalar, "w");
REFLECT_METHOD(vector);
REFLECT_METHOD(set_vector, "v");
REFLECT_END()

REFLECT_CUSTOM_BEGIN(Vector2Int, SerializeText, DeserializeText, nullptr, nullptr)
REFLECT_FIELD(x);
REFLECT_FIELD(y);
REFLECT_END()

REFLECT_CUSTOM_BEGIN(Vector3Int, SerializeText, DeserializeText, nullptr, nullptr)
REFLECT_FIELD(x);
REFLECT_FIELD(y);
REFLECT_FIELD(z);
REFLECT_END()

REFLECT_CUSTOM_BEGIN(Matrix4, SerializeText, DeserializeText, nullptr, nullptr)
REFLECT_METHOD(Identity);
REFLECT_END()
} // namespace qx

// The bounding box and the integer rectangle are written field by field, as maps "min", "max".
REFLECT_BEGIN(AABB)
REFLECT_FIELD(min);
// Through the field-wise reader, a map that lacks one of the two keys leaves that corner as it
// was.
REFLECT_FIELD(max);
REFLECT_END()

REFLECT_BEGIN(RectInt)
REFLECT_FIELD(min);
REFLECT_FIELD(max);
REFLECT_END()

// Mathf and Random hold no data: their types publish static functions to Lua.
REFLECT_BEGIN(Mathf)
REFLECT_METHOD(SetRot, "m", "q");
REFLECT_METHOD(GetRot, "m");
REFLECT_METHOD(SetPos, "m", "p");
REFLECT_METHOD(GetPos, "m");
REFLECT_METHOD(SetScale, "m", "s");
REFLECT_METHOD(GetScale, "m");
REFLECT_METHOD(InverseLerp, "a", "b", "value");
// The cast picks the float overload, since the address of an overloaded function is ambiguous by
// itself.
REFLECT_FUNCTION("Lerp", static_cast<float (*)(float, float, float)>(&Mathf::Lerp), "a", "b", "t");
REFLECT_METHOD(Abs, "x");
REFLECT_END()

REFLECT_BEGIN(Random)
REFLECT_FUNCTION("Range", static_cast<float (*)(float, float)>(&Random::Range), "minInclusive", "maxExclusive");
REFLECT_METHOD(InsideUnitSphere);
REFLECT_END()
