#pragma once
// Transform: the component that places a game object in space. Its authority is the local
// matrix relative to the parent transform (that of the nearest ancestor with a Transform);
// the world matrix is derived on demand and cached, and a change marks every transform
// below it dirty, stopping at subtrees that already are. It keeps the world matrix of the
// start of the fixed tick, so render ticks can draw between two fixed-tick poses, and the
// position, Euler angles and scale exactly as read from YAML or typed in the inspector, so
// a scene written back holds the same keys with the same values.

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>

class GameObject;

class Transform : public Component, public ISerializable
{
    REFLECTED_CLASS(Transform, Component)

public:
    /// Runs before the systems and components that move objects in the same tick.
    static constexpr int32_t updateOrder = -200;

    /// The world matrix, refreshed first when dirty.
    const qx::Matrix4& GetMatrix() const;
    /// The matrix relative to the parent transform.
    const qx::Matrix4& GetLocalMatrix() const { return localMatrix; }
    /// World position.
    qx::Vector3 GetPosition() const;
    /// Local position.
    qx::Vector3 GetLocalPosition() const;
    /// World rotation (unit quaternion).
    qx::Quaternion GetRotation() const;
    /// Local rotation (unit quaternion).
    qx::Quaternion GetLocalRotation() const;
    /// World rotation as Euler angles in radians.
    qx::Vector3 GetEulerAngles() const;
    /// Local rotation as Euler angles in radians.
    qx::Vector3 GetLocalEulerAngles() const;
    /// The product of the local scales up the chain.
    qx::Vector3 GetScale() const;
    /// The local scale as last set (may be negative).
    const qx::Vector3& GetLocalScale() const { return localScale; }
    /// Column 0 of the world matrix (carries the world scale).
    qx::Vector3 GetRight() const;
    /// Column 1 of the world matrix.
    qx::Vector3 GetUp() const;
    /// Column 2 of the world matrix.
    qx::Vector3 GetForward() const;
    /// The parent transform, or null at a root.
    std::shared_ptr<Transform> GetParentTransform() const;
    /// The global scale recomputed from the local scales up the chain.
    qx::Vector3 CalcScale() const;
    /// True when the object jumped this tick.
    bool HasTeleportedFlag() const { return teleportedThisFrame; }
    /// The world matrix between the previous and the current fixed-tick pose.
    qx::Matrix4 GetInterpolatedRenderMatrix(float t) const;
    /// The local position as entered, when known.
    qx::Vector3 EditorOnlyGetLocalPosition();
    /// The local Euler angles (radians) as entered, when known.
    qx::Vector3 EditorOnlyGetLocalEulerAngles();
    /// The local scale as entered, when known.
    qx::Vector3 EditorOnlyGetLocalScale();

    /// Replaces the local translation.
    void SetLocalPosition(const qx::Vector3& position);
    /// Rebuilds the local matrix with a new rotation.
    void SetLocalRotation(const qx::Quaternion& rotation);
    /// Local rotation from Euler angles in radians, remembered as entered.
    void SetLocalEulerAngles(const qx::Vector3& euler);
    /// Rebuilds the local matrix with a new local scale (signs kept).
    void SetScale(const qx::Vector3& scale);
    /// The same as SetScale.
    void SetLocalScale(const qx::Vector3& scale) { SetScale(scale); }
    /// Replaces the local matrix.
    void SetLocalMatrix(const qx::Matrix4& matrix);
    /// World position, converted through the parent transform.
    void SetPosition(const qx::Vector3& position);
    /// World rotation, converted through the parent transform.
    void SetRotation(const qx::Quaternion& rotation);
    /// SetPosition then SetRotation, with one look-up of the parent and one notice to the
    /// transforms below and the renderers.
    void SetPositionAndRotation(const qx::Vector3& position, const qx::Quaternion& rotation);
    /// World rotation from Euler angles in radians.
    void SetEulerAngles(const qx::Vector3& euler);
    /// World matrix; GetMatrix() afterwards returns exactly matrix.
    void SetMatrix(const qx::Matrix4& matrix);
    /// Until the next Update, render interpolation is skipped.
    void SetTeleportedFlag() { teleportedThisFrame = true; }
    /// Called after re-parenting: the local placement stays, the world one follows the parent.
    void OnParentChanged();
    /// Stores the pose of the tick's start and clears the per-tick flags.
    void Update() override;
    /// Marks the transforms below go dirty (skipping dirty subtrees) and re-indexes mesh renderers.
    static void SetChildrenDirty(const std::shared_ptr<GameObject>& go);

    bool Deserialize(const TextSerializer& serializer) override;
    bool Serialize(TextSerializer& serializer) const override;
    bool Deserialize(const BinarySerializer& serializer) override;
    bool Serialize(BinarySerializer& serializer) const override;

    /// Rotation part of a matrix with the given column scales; identity where it is undefined.
    static qx::Quaternion RotationOf(const qx::Matrix4& matrix, const qx::Vector3& columnScales);

    qx::Matrix4 localMatrix;
    mutable qx::Matrix4 worldMatrix;
    qx::Vector3 localScale = qx::Vector3(1.0f, 1.0f, 1.0f);
    mutable qx::Vector3 globalScale = qx::Vector3(1.0f, 1.0f, 1.0f);
    mutable uint32_t isWorldMatrixDirty = 1;
    qx::Matrix4 prevWorldMatrix;
    bool teleportedThisFrame = true;
    bool movedThisFrame = true;
    bool hasEditorOnlyData = false;
    bool hasEditorOnlyScale = false;
    bool hasEditorOnlyEuler = false;
    bool hasEditorOnlyPos = false;
    qx::Vector3 editorOnlyScale = qx::Vector3(1.0f, 1.0f, 1.0f);
    qx::Vector3 editorOnlyEuler = qx::Vector3(0.0f, 0.0f, 0.0f);
    qx::Vector3 editorOnlyPosition = qx::Vector3(0.0f, 0.0f, 0.0f);

private:
    /// The transform of owner's nearest ancestor that has one; null at a root or for no owner.
    static std::shared_ptr<Transform> ParentTransformOf(const GameObject* owner);
    /// After the local matrix changed: a root's world matrix follows at once, any other is marked
    /// dirty; the transforms below and the object's renderers are told.
    void LocalChanged(const std::shared_ptr<GameObject>& owner, const Transform* parent);
    /// Marks the object moved and tells the transforms below and its renderers.
    void Touch();
    void WriteLocalPosition(const qx::Vector3& position);
    void WriteLocalRotation(const qx::Quaternion& rotation);
    /// One write of the local matrix: looks the owner and the parent transform up once, lets
    /// write change the matrix given the parent (null at a root), then calls LocalChanged.
    template <class Write>
    void Change(Write&& write);
};
