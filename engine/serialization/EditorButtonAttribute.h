#pragma once
// EditorButtonAttribute: offers a bound method without arguments and result as a button in
// the inspector, labelled with name, or with the method's name made readable when name is
// empty.

#include "serialization/FunctionAttribute.h"

#include <string>
#include <utility>

class EditorButtonAttribute : public FunctionAttribute
{
    REFLECTED_CLASS(EditorButtonAttribute, FunctionAttribute)

public:
    EditorButtonAttribute() = default;
    explicit EditorButtonAttribute(std::string inName)
        : name(std::move(inName))
    {
    }

    std::string name;
};
