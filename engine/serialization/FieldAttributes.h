#pragma once
// Field attributes: small reflected objects attached to a field at registration
// (REFLECT_FIELD(name, attributes...)). The owned-object and depend-on-object attributes set
// the field's flags that the serializers and the object walks read; the range, display-format
// and float-curve-range attributes tell the inspector how to draw the field. Every attribute
// is an Object, so that walks over reflected objects and the inspector treat it like any
// other; its type object has the parent "Object" and no reflected fields, so an attribute
// writes and reads nothing. (serialization/Object.h includes this header.)

#include "serialization/Object.h"

#include <cstdint>
#include <limits>

class ReflectedField;

/// The base of every field attribute; it has no type object of its own.
class FieldAttribute : public Object
{
public:
    /// Called right after the attribute is attached to field; may adjust the field.
    virtual void OnAssignedTo(ReflectedField* field);
};

/// Numeric bounds of a field (floats and integers separately) and whether it is a slider.
class RangeAttribute : public FieldAttribute
{
    REFLECTED_CLASS(RangeAttribute, Object)

public:
    /// Unbounded, no slider.
    RangeAttribute() = default;
    /// Float bounds from two values, integer bounds truncated from them, no slider.
    RangeAttribute(float inMin, float inMax);
    RangeAttribute(float inMin, float inMax, int32_t inMinInt, int32_t inMaxInt, bool inUseSlider);

    /// At least x.
    static RangeAttribute Min(float x);
    /// At most x.
    static RangeAttribute Max(float x);
    /// Between a and b; a slider only when asked and both bounds are finite.
    static RangeAttribute Range(float a, float b, bool useSlider = false);
    /// Between a and b (integers).
    static RangeAttribute Range(int32_t a, int32_t b, bool useSlider = false);
    /// Unbounded, no slider.
    static RangeAttribute Unclamped();

    bool GetUseSlider() const { return useSlider; }

    float min = -std::numeric_limits<float>::infinity();
    float max = std::numeric_limits<float>::infinity();
    int32_t minInt = std::numeric_limits<int32_t>::min();
    int32_t maxInt = std::numeric_limits<int32_t>::max();
    bool useSlider = false;
};

/// Marks a field whose objects belong to the owner (written and copied with it).
class OwnedObjectFieldAttribute : public FieldAttribute
{
    REFLECTED_CLASS(OwnedObjectFieldAttribute, Object)

public:
    /// Sets the field's isOwningObject.
    void OnAssignedTo(ReflectedField* field) override;
};

/// Marks a field whose objects the owner depends on (loaded with it).
class DependOnObjectFieldAttribute : public FieldAttribute
{
    REFLECTED_CLASS(DependOnObjectFieldAttribute, Object)

public:
    /// Sets the field's isDependOnObject.
    void OnAssignedTo(ReflectedField* field) override;
};

/// The key and value ranges of a float-curve editor.
class FloatCurveRangeAttribute : public FieldAttribute
{
    REFLECTED_CLASS(FloatCurveRangeAttribute, Object)

public:
    FloatCurveRangeAttribute() = default;
    FloatCurveRangeAttribute(RangeAttribute inKeyRange, RangeAttribute inValueRange)
        : keyRange(inKeyRange)
        , valueRange(inValueRange)
    {
    }

    RangeAttribute keyRange;
    RangeAttribute valueRange;
};

/// The display format of a numeric field's widget; the text is kept, not copied (a literal).
class DisplayFormatAttribute : public FieldAttribute
{
    REFLECTED_CLASS(DisplayFormatAttribute, Object)

public:
    DisplayFormatAttribute() = default;
    explicit DisplayFormatAttribute(const char* inFormat)
        : format(inFormat ? inFormat : "")
    {
    }

    const char* format = "";
};
