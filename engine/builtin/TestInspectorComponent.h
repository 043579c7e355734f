#pragma once
// TestInspectorComponent: a component of the built-in tests with one field of each kind the
// inspector, the serializers and prefab inheritance must handle, all empty by default. Test
// scenes put it on their game objects ("autoTestScene.asset") and the scene-loading case reads
// it back, also through a prefab instance; the editor can add it to any game object.

#include "builtin/BoolArray.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>

class GameObject;
class Mesh;

/// The nested plain structure of TestInspectorComponent.
class TestInspectorComponent_ChildClass
{
    REFLECTED_STRUCT(TestInspectorComponent_ChildClass)

public:
    bool childBool = false;
};

class TestInspectorComponent : public Component
{
    REFLECTED_CLASS(TestInspectorComponent, Component)

public:
    bool boolField = false;
    int32_t intField = 0;
    float floatField = 0.0f;
    std::string stringField;
    qx::Vector3 vector3Field = qx::Vector3(0.0f, 0.0f, 0.0f);
    BoolArray boolVectorField;
    TestInspectorComponent_ChildClass classField;
    /// A plain reference to a mesh asset.
    std::shared_ptr<Mesh> assetPointerField;
    /// A plain reference to a game object, in tests the component's own one: a prefab's
    /// reference to its own object resolves to the instance's object.
    std::shared_ptr<GameObject> sameGameObjectPointerField;
};
