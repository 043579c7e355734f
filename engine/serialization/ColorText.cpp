// The text form of Color and its reflected custom type "Color".

#include "math/Color.h"
#include "reflection/Reflection.h"

#include "serialization/TextSerializer.h"

#include <cstdint>

// Writes a Color as a map of four keys and reads it back from such a map, a sequence or one packed
// integer. The reflection block registers both functions for the type. Components missing from a
// map or sequence keep the caller's values.
bool Color::Serialize(TextSerializer& serializer, const Color& color)
{
    serializer.ClearValue();
    serializer.SetType(TextSerializerType::Map);
    serializer.Child(std::string_view("r")) << color.r;
    serializer.Child(std::string_view("g")) << color.g;
    serializer.Child(std::string_view("b")) << color.b;
    serializer.Child(std::string_view("a")) << color.a;
    return true;
}

bool Color::Deserialize(const TextSerializer& serializer, Color& color)
{
    if (!serializer.IsDefined())
        return false;
    if (serializer.IsMap())
    {
        // The order must match color[i]: "b" is keys[2] and fills color[2].
        static const char* const keys[] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i)
        {
            const TextSerializer child = serializer.Child(std::string_view(keys[i]));
            if (child.IsDefined())
                child >> color[i];
        }
        return true;
    }
    if (serializer.IsSequence())
    {
        // Six items give 4, which keeps color[i] in range; two items give 2, so color[2] and
        // color[3] stay as they were.
        const int count = serializer.Size() < 4 ? static_cast<int>(serializer.Size()) : 4;
        for (int i = 0; i < count; ++i)
            serializer.Child(i) >> color[i];
        return true;
    }
    uint32_t packed = 0;
    // A scalar that does not convert returns before color is assigned.
    if (!(serializer >> packed))
        return false;
    color = FromIntRGBA(packed);
    return true;
}

// The binary form is given by the binary serializer.
REFLECT_CUSTOM_BEGIN(Color, &Color::Serialize, &Color::Deserialize, nullptr, nullptr)
REFLECT_FIELD(r);
REFLECT_FIELD(g);
REFLECT_FIELD(b);
REFLECT_FIELD(a);
REFLECT_METHOD(Lerp, "a", "b", "t");
REFLECT_END()
