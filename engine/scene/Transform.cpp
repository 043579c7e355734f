// Transform: the lazy world matrix, the mark-dirty walk, the local and world setters,
// render interpolation between fixed-tick poses and the text form with the values as entered.

#include "scene/Transform.h"

#include "core/Logging.h"
#include "math/Mathf.h"
#include "math/Matrix3.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "serialization/BinarySerializer.h"
#include "serialization/SMath.h"
#include "serialization/TextSerializer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace
{
// Multiplying a float by one constant and then the other need not return the same float, which is
// why DegreesOf searches the neighbouring values instead of trusting the plain product.
constexpr float kRadToDeg = 57.2957764f;
constexpr float kDegToRad = 0.0174532924f;

/// The angle in degrees that reads back to radians exactly: of the floats next to
/// radians * kRadToDeg that do, the one with the shortest text, so that an authored "10"
/// stays "10" through any number of reads and writes (the two constants do not multiply to 1).
float DegreesOf(float radians)
{
    // Adding zero turns -0 into 0.
    const float estimate = radians * kRadToDeg + 0.0f;
    // If no candidate reads back exactly, this plain product is returned. A NaN also ends here,
    // since it fails the comparison in consider.
    float best = estimate;
    size_t bestLength = SIZE_MAX;
    const auto consider = [&](float candidate) {
        candidate += 0.0f;
        if (candidate * kDegToRad != radians)
            return;
        // The shortest round-trip text of a float is well below 32 characters, so to_chars does
        // not run out of room here.
        char text[32];
        const auto written = std::to_chars(text, text + sizeof(text), candidate);
        const size_t length = static_cast<size_t>(written.ptr - text);
        // The strict comparison lets the earlier candidate win a tie, and the estimate is tried
        // first. If both 10 and 9.999999 pass the test above, "10" wins with two characters
        // against eight.
        if (length < bestLength)
        {
            best = candidate;
            bestLength = length;
        }
    };
    consider(estimate);
    float below = estimate;
    float above = estimate;
    // Four steps each way give at most nine candidates, enough to cover the rounding error of the
    // two multiplications without drifting to a visibly different angle.
    for (int i = 0; i < 4; ++i)
    {
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
        consider(below);
        consider(above);
    }
    return best;
}

qx::Vector3 DegreesOf(const qx::Vector3& radians)
{
    return qx::Vector3(DegreesOf(radians.x), DegreesOf(radians.y), DegreesOf(radians.z));
}

qx::Vector3 Column(const qx::Matrix4& m, int i)
{
    const qx::Vector4& c = m.GetColumn(i);
    return qx::Vector3(c.x, c.y, c.z);
}

// The bound keeps the reciprocal taken in RotationOf finite: 1 / 1e-30 is 1e30, still within float
// range. The sign does not matter, so negative scales are usable.
bool Usable(float scale)
{
    return std::isfinite(scale) && std::fabs(scale) > 1e-30f;
}

/// The signed local scale when it matches the matrix's column lengths (the matrix was built
/// from it), else the lengths: a negative scale then keeps its axis directions.
qx::Vector3 LocalColumnScales(const qx::Matrix4& m, const qx::Vector3& localScale)
{
    const qx::Vector3 lengths = m.ScaleVector3D();
    auto matches = [](float length, float signedScale) {
        // The tolerance is absolute up to length 1 and relative above it: a length of 0.5 allows a
        // difference of 0.0001, a length of 50 allows 0.005. A local scale of (-2, 1, 1) therefore
        // matches lengths (2, 1, 1), and its minus sign is kept.
        return std::fabs(std::fabs(signedScale) - length) <= 1e-4f * (length > 1.0f ? length : 1.0f);
    };
    if (matches(lengths.x, localScale.x) && matches(lengths.y, localScale.y) && matches(lengths.z, localScale.z))
        return localScale;
    return lengths;
}
/// Every entry of a vector read.
constexpr unsigned kAllVectorEntries = 7u;

/// Reads a vector's entries as the text form does: bit i of the result is set for each entry
/// that parsed (none for a node that is no sequence of three).
unsigned ReadVectorEntries(const TextSerializer& node, qx::Vector3& value)
{
    // Entries are written through a pointer to x, so this and KeepUnreadEntries need x, y and z to
    // lie next to each other in that order. A negative result means no usable sequence and becomes
    // an empty mask.
    const int read = qx::ReadFloatEntries(node, &value.x, 3);
    return read < 0 ? 0u : static_cast<unsigned>(read);
}

/// Puts current's entries into value where read has no bit.
void KeepUnreadEntries(qx::Vector3& value, unsigned read, const qx::Vector3& current)
{
    float* const entries = &value.x;
    const float* const currentEntries = &current.x;
    // With read = 5 (binary 101), x and z keep what was parsed and only y is taken from current.
    for (int i = 0; i < 3; ++i)
        if (!(read & (1u << i)))
            entries[i] = currentEntries[i];
}
} // namespace

qx::Quaternion Transform::RotationOf(const qx::Matrix4& matrix, const qx::Vector3& columnScales)
{
    // A zero (or non-finite) scale leaves an axis undefined: it is rebuilt from the other
    // two, and with fewer than two usable axes the rotation is the identity, never NaN.
    const float scales[3] = {columnScales.x, columnScales.y, columnScales.z};
    qx::Vector3 axes[3];
    int usable = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (Usable(scales[i]))
        {
            // Dividing by a signed scale also undoes a mirrored axis: a column of (-2, 0, 0) with
            // scale -2 gives the axis (1, 0, 0).
            axes[i] = Column(matrix, i) * (1.0f / scales[i]);
            ++usable;
        }
    }
    if (usable < 2)
        return qx::Quaternion();
    if (usable == 2)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (Usable(scales[i]))
                continue;
            // The cyclic order makes the rebuilt axis complete a right-handed set: for i = 1 it is
            // z cross x, which is y. Swapping a and b would give a mirrored basis that no
            // quaternion can represent.
            const qx::Vector3 a = axes[(i + 1) % 3].Normalized();
            const qx::Vector3 b = axes[(i + 2) % 3].Normalized();
            axes[i] = qx::Vector3::CrossProduct(a, b);
            // Two parallel axes have a cross product of zero and span no plane. The negated
            // comparison also catches NaN, which a plain "<=" would let through.
            if (!(axes[i].LengthSquared() > 1e-12f))
                return qx::Quaternion();
            axes[i].Normalize();
        }
    }
    const qx::Matrix3 rotation(axes[0].x, axes[0].y, axes[0].z, axes[1].x, axes[1].y, axes[1].z, axes[2].x, axes[2].y,
                               axes[2].z);
    qx::Quaternion q = qx::Quaternion::FromMatrix(rotation);
    q.Normalize();
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return qx::Quaternion();
    return q;
}

// --- Reading -------------------------------------------------------------------------

std::shared_ptr<Transform> Transform::ParentTransformOf(const GameObject* owner)
{
    if (!owner)
        return nullptr;
    // Ancestors without a Transform are skipped, so a plain grouping object between two transforms
    // does not break the chain.
    for (std::shared_ptr<GameObject> ancestor = owner->GetParent(); ancestor; ancestor = ancestor->GetParent())
        if (std::shared_ptr<Transform> found = ancestor->transform())
            return found;
    return nullptr;
}

std::shared_ptr<Transform> Transform::GetParentTransform() const
{
    return ParentTransformOf(gameObject().get());
}

// Multiplies the scales alone and ignores rotations, so signs survive, unlike in lengths measured
// on a matrix. A parent scale of (2, 2, 2) and a local scale of (-1, 1, 3) give (-2, 2, 6).
qx::Vector3 Transform::CalcScale() const
{
    if (const std::shared_ptr<Transform> parentTransform = GetParentTransform())
        return parentTransform->CalcScale() * localScale;
    return localScale;
}

// Refreshes lazily and returns a reference to the cache, whose content changes with the next
// refresh; copy it to keep a pose. The recursion cleans the ancestors first, so a refresh leaves
// no dirty transform above a clean one. SetChildrenDirty relies on that when it stops early.
const qx::Matrix4& Transform::GetMatrix() const
{
    if (isWorldMatrixDirty == 0)
        return worldMatrix;
    if (const std::shared_ptr<Transform> parentTransform = GetParentTransform())
        worldMatrix = parentTransform->GetMatrix() * localMatrix;
    else
        worldMatrix = localMatrix;
    globalScale = CalcScale();
    isWorldMatrixDirty = 0;
    return worldMatrix;
}

qx::Vector3 Transform::GetPosition() const
{
    return Column(GetMatrix(), 3);
}

qx::Vector3 Transform::GetLocalPosition() const
{
    return Column(localMatrix, 3);
}

qx::Quaternion Transform::GetRotation() const
{
    const qx::Matrix4& m = GetMatrix();
    return RotationOf(m, m.ScaleVector3D());
}

qx::Quaternion Transform::GetLocalRotation() const
{
    // Uses the signed local scale where it fits, so a rotation set on a negatively scaled
    // transform reads back as that rotation.
    return RotationOf(localMatrix, LocalColumnScales(localMatrix, localScale));
}

qx::Vector3 Transform::GetEulerAngles() const
{
    return GetRotation().ToEulerAngles();
}

qx::Vector3 Transform::GetLocalEulerAngles() const
{
    return GetLocalRotation().ToEulerAngles();
}

qx::Vector3 Transform::GetScale() const
{
    // Called for its side effect: a refresh recomputes globalScale along with the matrix.
    GetMatrix();
    return globalScale;
}

qx::Vector3 Transform::GetRight() const
{
    return Column(GetMatrix(), 0);
}

qx::Vector3 Transform::GetUp() const
{
    return Column(GetMatrix(), 1);
}

qx::Vector3 Transform::GetForward() const
{
    return Column(GetMatrix(), 2);
}

qx::Vector3 Transform::EditorOnlyGetLocalPosition()
{
    return hasEditorOnlyData ? editorOnlyPosition : GetLocalPosition();
}

qx::Vector3 Transform::EditorOnlyGetLocalEulerAngles()
{
    return hasEditorOnlyData ? editorOnlyEuler : GetLocalEulerAngles();
}

qx::Vector3 Transform::EditorOnlyGetLocalScale()
{
    return hasEditorOnlyData ? editorOnlyScale : localScale;
}

// --- Writing -------------------------------------------------------------------------

void Transform::LocalChanged(const std::shared_ptr<GameObject>& owner, const Transform* parent)
{
    // Below a parent the multiplication waits for the next GetMatrix, so several setters in a row
    // cost one refresh.
    if (parent)
        isWorldMatrixDirty = 1;
    else
    {
        // A root's world matrix is its local one: kept current at once.
        worldMatrix = localMatrix;
        globalScale = localScale;
        isWorldMatrixDirty = 0;
    }
    movedThisFrame = true;
    SetChildrenDirty(owner);
}

void Transform::Touch()
{
    movedThisFrame = true;
    SetChildrenDirty(gameObject());
}

void Transform::WriteLocalPosition(const qx::Vector3& position)
{
    // Column 3 holds the translation; rotation and scale in the other columns stay as they are, so
    // hasEditorOnlyData can stay set and the entered angles and scale remain valid.
    localMatrix(0, 3) = position.x;
    localMatrix(1, 3) = position.y;
    localMatrix(2, 3) = position.z;
    localMatrix(3, 3) = 1.0f;
    editorOnlyPosition = position;
    hasEditorOnlyPos = true;
}

void Transform::WriteLocalRotation(const qx::Quaternion& rotation)
{
    // The entered Euler angles no longer describe the new rotation. With the flag off, Serialize
    // and the EditorOnly getters read the values from the matrix again.
    hasEditorOnlyData = false;
    // The signed local scale, so that a negative scale survives a new rotation.
    localMatrix = qx::Matrix4::Transform(GetLocalPosition(), rotation.ToMatrix(), localScale);
}

template <class Write>
void Transform::Change(Write&& write)
{
    // Both shared pointers live until the end of the call, so the raw parent pointer given to
    // write stays valid. Without an owner the transform is treated as a root.
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> parent = ParentTransformOf(owner.get());
    write(parent.get());
    LocalChanged(owner, parent.get());
}

void Transform::SetLocalPosition(const qx::Vector3& position)
{
    Change([&](const Transform*) { WriteLocalPosition(position); });
}

void Transform::SetLocalRotation(const qx::Quaternion& rotation)
{
    Change([&](const Transform*) { WriteLocalRotation(rotation); });
}

void Transform::SetLocalEulerAngles(const qx::Vector3& euler)
{
    // SetLocalRotation clears this flag, but here the entered angles are known and stored right
    // after, so the former state is restored. Angles taken from the matrix could differ from the
    // typed ones: a turn of 370 degrees would come back as 10.
    const bool hadEditorOnlyData = hasEditorOnlyData;
    SetLocalRotation(qx::Quaternion::FromEulerAngles(euler));
    editorOnlyEuler = euler;
    hasEditorOnlyEuler = true;
    hasEditorOnlyData = hadEditorOnlyData;
}

void Transform::SetScale(const qx::Vector3& scale)
{
    // The old rotation must be read before localScale is overwritten, because GetLocalRotation
    // compares the matrix with the old signed scale.
    localMatrix = qx::Matrix4::Transform(GetLocalPosition(), GetLocalRotation().ToMatrix(), scale);
    localScale = scale;
    hasEditorOnlyScale = true;
    editorOnlyScale = scale;
    isWorldMatrixDirty = 1;
    Touch();
}

void Transform::SetLocalMatrix(const qx::Matrix4& matrix)
{
    Change([&](const Transform*) {
        localMatrix = matrix;
        // Column lengths carry no sign, so after this call localScale has no negative entry.
        localScale = matrix.ScaleVector3D();
        hasEditorOnlyData = false;
    });
}

void Transform::SetPosition(const qx::Vector3& position)
{
    Change([&](const Transform* parent) {
        // The inverse takes the world point into the parent's space: under an unrotated, unscaled
        // parent at (10, 0, 0), world (12, 0, 0) becomes local (2, 0, 0).
        WriteLocalPosition(parent ? parent->GetMatrix().Inverse() * position : position);
    });
}

void Transform::SetRotation(const qx::Quaternion& rotation)
{
    Change([&](const Transform* parent) {
        // World rotation is parent times local, so the parent's inverse must stand on the left.
        // About one shared axis, a parent at 90 degrees and a target of 120 leave 30 locally.
        WriteLocalRotation(parent ? parent->GetRotation().Inverse() * rotation : rotation);
    });
}

void Transform::SetPositionAndRotation(const qx::Vector3& position, const qx::Quaternion& rotation)
{
    Change([&](const Transform* parent) {
        WriteLocalPosition(parent ? parent->GetMatrix().Inverse() * position : position);
        // This rebuilds the whole local matrix around the translation written just before, so both
        // changes survive with a single LocalChanged.
        WriteLocalRotation(parent ? parent->GetRotation().Inverse() * rotation : rotation);
    });
}

void Transform::SetEulerAngles(const qx::Vector3& euler)
{
    SetRotation(qx::Quaternion::FromEulerAngles(euler));
}

void Transform::SetMatrix(const qx::Matrix4& matrix)
{
    if (const std::shared_ptr<Transform> parentTransform = GetParentTransform())
        SetLocalMatrix(parentTransform->GetMatrix().Inverse() * matrix);
    else
        SetLocalMatrix(matrix);
    // Multiplying the parent by the new local matrix would return the requested one only up to
    // rounding, so it is stored directly. This has to follow SetLocalMatrix, which marks a child
    // dirty and sets the localScale that CalcScale reads. Marking it clean is valid because the
    // parent's GetMatrix has just refreshed the chain above.
    worldMatrix = matrix;
    globalScale = CalcScale();
    isWorldMatrixDirty = 0;
}

void Transform::OnParentChanged()
{
    // The cached world matrix was built with the former parent. Touch marks only the transforms
    // below, so this one has to be marked here.
    isWorldMatrixDirty = 1;
    Touch();
}

void Transform::SetChildrenDirty(const std::shared_ptr<GameObject>& go)
{
    if (!go)
        return;
    // Runs for each object the walk visits, so renderers below a moved object are reported too,
    // not just its own.
    if (const std::shared_ptr<Scene> scene = go->GetScene())
        scene->MarkMeshRenderersOfObjectChanged(go);
    for (size_t i = 0; i < go->children.size(); ++i)
    {
        const std::shared_ptr<GameObject> child = go->children[i];
        if (!child)
            continue;
        const std::shared_ptr<Transform> childTransform = child->transform();
        // An object without a Transform has no flag to test, but transforms below it still depend
        // on the one above, so the walk goes through it.
        if (!childTransform)
            SetChildrenDirty(child);
        else if (childTransform->isWorldMatrixDirty == 0)
        {
            childTransform->isWorldMatrixDirty = 1;
            SetChildrenDirty(child);
        }
        // An already dirty transform has a dirty subtree: nothing to do below it.
    }
}

// --- Ticks ---------------------------------------------------------------------------

void Transform::Update()
{
    // Must run before this tick's moves: the copy is the blend's starting pose, and setters called
    // later in the tick change only the current one.
    prevWorldMatrix = GetMatrix();
    teleportedThisFrame = false;
    movedThisFrame = false;
}

qx::Matrix4 Transform::GetInterpolatedRenderMatrix(float t) const
{
    const qx::Matrix4& current = GetMatrix();
    // After a teleport the object appears at its new place at once instead of sliding there from
    // the old one.
    if (teleportedThisFrame || !movedThisFrame)
        return current;
    // Position, scale and rotation are blended separately because blending matrix entries distorts
    // the shape: halfway between 0 and 180 degrees, the turning columns would shrink to zero. For
    // position, x going from 2 to 4 with t = 0.25 gives 2.5.
    const qx::Vector3 prevScale = prevWorldMatrix.ScaleVector3D();
    const qx::Vector3 currentScale = current.ScaleVector3D();
    const qx::Vector3 position = Mathf::Lerp(Column(prevWorldMatrix, 3), Column(current, 3), t);
    const qx::Vector3 scale = Mathf::Lerp(prevScale, currentScale, t);
    const qx::Quaternion rotation =
        qx::Quaternion::Slerp(RotationOf(prevWorldMatrix, prevScale), RotationOf(current, currentScale), t);
    return qx::Matrix4::Transform(position, rotation.ToMatrix(), scale);
}

// --- Stored forms --------------------------------------------------------------------

bool Transform::Serialize(TextSerializer& serializer) const
{
    if (!hasEditorOnlyData)
    {
        // From the matrix; the scale keeps its sign from localScale.
        TextSerializer pos = serializer.Child("pos");
        SerializeText(pos, GetLocalPosition());
        TextSerializer euler = serializer.Child("euler");
        // Adding zero turns the -0 of a decomposed identity into 0.
        SerializeText(euler, GetLocalEulerAngles() * kRadToDeg + qx::Vector3(0.0f, 0.0f, 0.0f));
        TextSerializer scale = serializer.Child("scale");
        SerializeText(scale, localScale);
        return true;
    }
    // Normally a key is written only if the text held it or a setter changed it, so untouched
    // values add no keys. In this mode all three are written.
    const bool all = serializer.IsMergeParentWhenSerializing();
    if (hasEditorOnlyPos || all)
    {
        TextSerializer pos = serializer.Child("pos");
        SerializeText(pos, editorOnlyPosition);
    }
    if (hasEditorOnlyEuler || all)
    {
        TextSerializer euler = serializer.Child("euler");
        // The angles are stored in radians; this picks the short degree value that reads back to
        // the same float.
        SerializeText(euler, DegreesOf(editorOnlyEuler));
    }
    if (hasEditorOnlyScale || all)
    {
        TextSerializer scale = serializer.Child("scale");
        SerializeText(scale, editorOnlyScale);
    }
    return true;
}

bool Transform::Deserialize(const TextSerializer& serializer)
{
    const TextSerializer posNode = serializer.Child("pos");
    const TextSerializer eulerNode = serializer.Child("euler");
    const TextSerializer scaleNode = serializer.Child("scale");
    // The flags record that a key is present, even if some of its entries fail to parse, so the
    // key is written again later.
    hasEditorOnlyPos = posNode.IsDefined();
    hasEditorOnlyEuler = eulerNode.IsDefined();
    hasEditorOnlyScale = scaleNode.IsDefined();
    qx::Vector3 pos, eulerDegrees, scale;
    const unsigned posRead = hasEditorOnlyPos ? ReadVectorEntries(posNode, pos) : 0u;
    const unsigned eulerRead = hasEditorOnlyEuler ? ReadVectorEntries(eulerNode, eulerDegrees) : 0u;
    const unsigned scaleRead = hasEditorOnlyScale ? ReadVectorEntries(scaleNode, scale) : 0u;
    // What the text does not give keeps the current value; reading the angles back from the
    // matrix is not free, so it is done only when some entry is missing.
    if ((posRead & eulerRead & scaleRead) != kAllVectorEntries)
    {
        qx::Vector3 currentPos, currentEuler, currentScale;
        if (hasEditorOnlyData)
        {
            currentPos = editorOnlyPosition;
            // DegreesOf is used because the multiplication by kDegToRad below then gives back
            // exactly the stored radians; a kept angle does not drift over repeated reads.
            currentEuler = DegreesOf(editorOnlyEuler);
            currentScale = editorOnlyScale;
        }
        else
        {
            currentPos = GetLocalPosition();
            currentEuler = GetLocalEulerAngles() * kRadToDeg;
            currentScale = localScale;
        }
        // Needed even if only one vector is incomplete; a vector with mask 7 passes through
        // unchanged.
        KeepUnreadEntries(pos, posRead, currentPos);
        KeepUnreadEntries(eulerDegrees, eulerRead, currentEuler);
        KeepUnreadEntries(scale, scaleRead, currentScale);
    }

    const qx::Vector3 eulerRadians = eulerDegrees * kDegToRad;
    localMatrix = qx::Matrix4::Transform(pos, qx::Quaternion::FromEulerAngles(eulerRadians).ToMatrix(), scale);
    localScale = scale;
    // Set even for a root, whose world matrix is then copied from the local one at the next
    // GetMatrix.
    isWorldMatrixDirty = 1;
    hasEditorOnlyData = true;
    editorOnlyPosition = pos;
    editorOnlyEuler = eulerRadians;
    editorOnlyScale = scale;
    // After a reset the values count as inherited: the keys are left out of later text until a
    // setter changes them, unless all are asked for.
    if (serializer.IsResetting())
    {
        hasEditorOnlyPos = false;
        hasEditorOnlyEuler = false;
        hasEditorOnlyScale = false;
    }
    movedThisFrame = true;
    // A transform without an owner has no children or renderers to tell.
    if (const std::shared_ptr<GameObject> owner = gameObject())
        SetChildrenDirty(owner);
    return true;
}

bool Transform::Serialize(BinarySerializer& serializer) const
{
    static_assert(sizeof(qx::Matrix4) == 64, "the binary form is the 16 floats of the local matrix");
    return serializer.Write(&localMatrix, sizeof(qx::Matrix4));
}

bool Transform::Deserialize(const BinarySerializer& serializer)
{
    // Reading into a temporary leaves the transform unchanged when the read fails.
    qx::Matrix4 read;
    if (!serializer.Read(&read, sizeof(qx::Matrix4)))
        return false;
    localMatrix = read;
    localScale = localMatrix.ScaleVector3D();
    // The stored previous matrix belongs to the former placement, so blending from it is skipped
    // until the next Update.
    teleportedThisFrame = true;
    // A transform read in place must not keep a world matrix of its former placement.
    isWorldMatrixDirty = 1;
    return true;
}

REFLECT_BEGIN(Transform)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
// GetScale returns the global scale while SetScale sets the local one, so the two are no mirror
// pair below a scaled parent: with a parent scale of 2, setting 3 reads back as 6.
REFLECT_METHOD(GetScale);
REFLECT_METHOD(SetScale, "");
REFLECT_METHOD(SetPosition, "");
REFLECT_METHOD(GetPosition);
REFLECT_METHOD(GetRotation);
REFLECT_METHOD(SetRotation, "");
REFLECT_METHOD(SetEulerAngles, "");
REFLECT_METHOD(GetMatrix);
REFLECT_METHOD(SetMatrix, "");
REFLECT_END()
