// Field attributes: the range factories and the ownership flags; the start-up registration
// of the five field-attribute types.

#include "serialization/FieldAttributes.h"

#include <cmath>

namespace
{
/// Truncates toward zero, saturating at the int32 limits (infinities included); NaN gives 0.
int32_t TruncateToInt(float x)
{
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it, so it is caught first.
    if (std::isnan(x))
        return 0;
    // 2147483648.0f is 2^31, one above the int32 maximum, which a float cannot represent; the
    // largest float below it, 2147483520, still fits the cast.
    if (x >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}
} // namespace

void FieldAttribute::OnAssignedTo(ReflectedField*) {}

RangeAttribute::RangeAttribute(float inMin, float inMax)
    : RangeAttribute(inMin, inMax, TruncateToInt(inMin), TruncateToInt(inMax), false)
{
}

RangeAttribute::RangeAttribute(float inMin, float inMax, int32_t inMinInt, int32_t inMaxInt, bool inUseSlider)
    : min(inMin)
    , max(inMax)
    , minInt(inMinInt)
    , maxInt(inMaxInt)
    , useSlider(inUseSlider)
{
}

RangeAttribute RangeAttribute::Min(float x)
{
    return RangeAttribute(x, std::numeric_limits<float>::infinity(), TruncateToInt(x), std::numeric_limits<int32_t>::max(),
                          false);
}

RangeAttribute RangeAttribute::Max(float x)
{
    return RangeAttribute(-std::numeric_limits<float>::infinity(), x, std::numeric_limits<int32_t>::min(), TruncateToInt(x),
                          false);
}

RangeAttribute RangeAttribute::Range(float a, float b, bool useSlider)
{
    // Truncation moves both integer bounds toward zero: -1.5 and 2.7 become -1 and 2. An infinite
    // or NaN bound turns the slider off even when it was asked for.
    return RangeAttribute(a, b, TruncateToInt(a), TruncateToInt(b), useSlider && std::isfinite(a) && std::isfinite(b));
}

RangeAttribute RangeAttribute::Range(int32_t a, int32_t b, bool useSlider)
{
    // The integers are stored directly instead of being truncated back from the floats, because a
    // float rounds beyond 2^24: 16777217 would come back as 16777216.
    return RangeAttribute(static_cast<float>(a), static_cast<float>(b), a, b, useSlider);
}

RangeAttribute RangeAttribute::Unclamped()
{
    return RangeAttribute();
}

void OwnedObjectFieldAttribute::OnAssignedTo(ReflectedField* field)
{
    // The flag is set on the field itself, so it can be read without searching the attributes; a
    // null field is ignored.
    if (field)
        field->isOwningObject = true;
}

void DependOnObjectFieldAttribute::OnAssignedTo(ReflectedField* field)
{
    if (field)
        field->isDependOnObject = true;
}

REFLECT_BEGIN(RangeAttribute)
REFLECT_END()

REFLECT_BEGIN(OwnedObjectFieldAttribute)
REFLECT_END()

REFLECT_BEGIN(DependOnObjectFieldAttribute)
REFLECT_END()

REFLECT_BEGIN(FloatCurveRangeAttribute)
REFLECT_END()

REFLECT_BEGIN(DisplayFormatAttribute)
REFLECT_END()
