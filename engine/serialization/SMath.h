#pragma once
// The text forms of the math value types, the functions behind their reflected custom types
// ("Vector2", "Vector3", "Vector4", "Vector2Int", "Vector3Int", "Quaternion", "Matrix4"):
// vectors as flow sequences, a quaternion as a map "x", "y", "z", "w", a matrix as a map
// "pos", "euler" (degrees), "scale" when it is a pure translation-rotation-scale and as its
// 16 floats (column-major) otherwise. Readers leave a value unchanged when the node does not
// have the expected shape. Its .cpp also registers the reflected classes "AABB" and "RectInt"
// (fields "min", "max") and the static function collections "Mathf" and "Random".

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector2Int.h"
#include "math/Vector3.h"
#include "math/Vector3Int.h"
#include "math/Vector4.h"

class TextSerializer;

namespace qx
{
/// Writes the value's text form at the serializer's node.
bool SerializeText(TextSerializer& serializer, const Vector2& value);
bool SerializeText(TextSerializer& serializer, const Vector3& value);
bool SerializeText(TextSerializer& serializer, const Vector4& value);
bool SerializeText(TextSerializer& serializer, const Vector2Int& value);
bool SerializeText(TextSerializer& serializer, const Vector3Int& value);
bool SerializeText(TextSerializer& serializer, const Quaternion& value);
bool SerializeText(TextSerializer& serializer, const Matrix4& value);

/// Reads entries 0..count-1 (at most 30) of a sequence of at least count entries into values:
/// bit i of the result is set for each entry that parsed, the others keep their values; -1,
/// nothing read, for another node.
int ReadFloatEntries(const TextSerializer& serializer, float* values, int count);

/// Reads the value from the serializer's node; false when the node has not the expected shape.
bool DeserializeText(const TextSerializer& serializer, Vector2& value);
bool DeserializeText(const TextSerializer& serializer, Vector3& value);
bool DeserializeText(const TextSerializer& serializer, Vector4& value);
bool DeserializeText(const TextSerializer& serializer, Vector2Int& value);
bool DeserializeText(const TextSerializer& serializer, Vector3Int& value);
bool DeserializeText(const TextSerializer& serializer, Quaternion& value);
bool DeserializeText(const TextSerializer& serializer, Matrix4& value);
} // namespace qx
