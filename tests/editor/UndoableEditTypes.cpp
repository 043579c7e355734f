// The reflected fixture types of the undoable-edit tests.

#include "UndoableEditSupport.h"

#include "scene/AbstractClassAttribute.h"
#include "scene/RequireComponentAttribute.h"

namespace undo_tests
{
REFLECT_BEGIN_UNREGISTERED(UaInner)
REFLECT_FIELD(a);
REFLECT_FIELD(b);
REFLECT_END()

REFLECT_BEGIN(UaBase)
REFLECT_FIELD(baseValue);
REFLECT_END()

REFLECT_BEGIN(UaThing)
REFLECT_FIELD(speed);
REFLECT_FIELD(count);
REFLECT_FIELD(label);
REFLECT_FIELD(values);
// Empty by default, while values starts with three elements, so a path can also meet a vector that
// has no element 0.
REFLECT_FIELD(none);
REFLECT_FIELD(inner);
// Null in a new UaThing, since the member has no initializer.
REFLECT_FIELD(link);
// baseValue is not listed here because UaBase, the parent class, reflects it.
REFLECT_END()

REFLECT_BEGIN(UaOther)
REFLECT_FIELD(speed);
REFLECT_END()

REFLECT_BEGIN(UaInnerComp)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN(UaMidComp)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(UaInnerComp::TypeOf()));
REFLECT_END()

REFLECT_BEGIN(UaOuterComp)
REFLECT_COMPONENT_ATTRIBUTE();
// Names the direct requirement alone; UaInnerComp follows from the attribute on UaMidComp, which
// makes a chain of two steps.
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(UaMidComp::TypeOf()));
REFLECT_END()

REFLECT_BEGIN(UaSecondComp)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(UaInnerComp::TypeOf()));
REFLECT_END()

REFLECT_BEGIN(UaAbstractComp)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(AbstractClassAttribute());
REFLECT_END()
} // namespace undo_tests
