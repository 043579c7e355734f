// The type objects of TestInspectorComponent and its nested structure, both in the static
// registry so that scenes naming them load.

#include "builtin/TestInspectorComponent.h"

#include "mesh/Mesh.h"
#include "scene/GameObject.h"

REFLECT_BEGIN(TestInspectorComponent)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(boolField);
REFLECT_FIELD(intField);
REFLECT_FIELD(floatField);
REFLECT_FIELD(stringField);
REFLECT_FIELD(vector3Field);
REFLECT_FIELD(boolVectorField);
REFLECT_FIELD(classField);
REFLECT_FIELD(assetPointerField);
REFLECT_FIELD(sameGameObjectPointerField);
REFLECT_END()

REFLECT_BEGIN(TestInspectorComponent_ChildClass)
REFLECT_FIELD(childBool);
REFLECT_END()
