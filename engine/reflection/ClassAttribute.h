#pragma once
// ClassAttribute: the base of the attributes attached to a reflected type at registration
// (REFLECT_CLASS_ATTRIBUTE, ReflectedTypeBase::AddEditorAttribute). An attribute built with
// inheritedByChildClasses set is also carried by every type derived from the one it is
// attached to, any number of generations down; others stay with their own type. Attributes
// are found by their exact type with ReflectedTypeBase::FindAttribute.

class ReflectedTypeBase;

class ClassAttribute
{
public:
    explicit ClassAttribute(bool inInheritedByChildClasses = false)
        : inheritedByChildClasses(inInheritedByChildClasses)
    {
    }
    virtual ~ClassAttribute() = default;

    /// The type object of the attribute's class.
    virtual ReflectedTypeBase* GetType() const = 0;

    bool inheritedByChildClasses = false;
};
