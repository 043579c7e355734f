// The primitive colliders: their shapes, size checks and type objects.

#include "physics/Collider.h"

#include "core/Logging.h"
#include "physics/BulletInternals.h"
#include "scene/GameObject.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>

#include <algorithm>
#include <cmath>

namespace
{
// Upper bound of the collision margin given to boxes and cylinders; ConvexRadiusFor lowers it for
// thin shapes.
constexpr btScalar kConvexRadius = btScalar(0.05);

// Both tests are needed: infinity would pass the comparison alone, and NaN fails either one.
bool Positive(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

// A mirrored object has negative scale components; the primitives are symmetric about their
// centre, so the sign can be dropped without changing the shape.
btVector3 AbsScale(const qx::Vector3& s)
{
    return btVector3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z));
}

btScalar Largest(const btVector3& v)
{
    return std::max(v.x(), std::max(v.y(), v.z()));
}

/// The convex radius of a shape of the given scaled half sizes: never more than half its thinnest size.
btScalar ConvexRadiusFor(const btVector3& halfSizes)
{
    // Half sizes of 0.5, 0.02 and 0.5 give 0.02 here, so the margin never reaches past the middle
    // of a thin shape.
    return std::min(kConvexRadius, std::min(halfSizes.x(), std::min(halfSizes.y(), halfSizes.z())));
}
} // namespace

Collider::~Collider() = default;
SphereCollider::~SphereCollider() = default;
BoxCollider::~BoxCollider() = default;
CapsuleCollider::~CapsuleCollider() = default;
CylinderCollider::~CylinderCollider() = default;

void Collider::LogBadField(const char* field, const char* what) const
{
    // An ownerless collider can still report its error, under a placeholder name.
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::string name = owner ? owner->GetDbgName() : std::string("<no object>");
    LOG_ERROR("%s on '%s': field '%s' %s: no shape", GetType()->GetName(), name.c_str(), field, what);
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(const qx::Vector3& scale) const
{
    if (!Positive(radius))
    {
        LogBadField("radius", "must be positive and finite");
        return nullptr;
    }
    // A sphere cannot be stretched, so uneven scale takes the largest component: radius 0.5 at
    // scale (1, -3, 2) becomes 1.5.
    return std::make_unique<btSphereShape>(radius * Largest(AbsScale(scale)));
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(const qx::Vector3& scale) const
{
    if (!Positive(size.x) || !Positive(size.y) || !Positive(size.z))
    {
        LogBadField("size", "must be positive and finite");
        return nullptr;
    }
    // The library takes a box as half extents, while size holds full edge lengths.
    const btVector3 half = qx::physics::ToBt(size) * btScalar(0.5);
    const btVector3 s = AbsScale(scale);
    auto box = std::make_unique<btBoxShape>(half);
    // The limit therefore comes from the scaled half sizes: size (2, 2, 0.1) at scale (1, 1, 0.5)
    // has a thinnest half of 0.025, and that becomes the margin.
    box->setMargin(ConvexRadiusFor(half * s)); // the margin is not scaled with the box
    box->setLocalScaling(s);
    return box;
}

AABB BoxCollider::GetAABBWithoutTransform() const
{
    // Unlike CreateShape this includes center and leaves out scale: size (2, 2, 2) at center (0,
    // 1, 0) spans (-1, 0, -1) to (1, 2, 1).
    AABB box;
    box.min = center - size * 0.5f;
    box.max = center + size * 0.5f;
    return box;
}

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(const qx::Vector3& scale) const
{
    if (!Positive(radius))
    {
        LogBadField("radius", "must be positive and finite");
        return nullptr;
    }
    // Zero is accepted here, unlike for the radius, because the two caps alone still enclose a
    // volume. The finite test also catches NaN, which the comparison would let through.
    if (!std::isfinite(height) || height < 0.0f)
    {
        LogBadField("height", "must be zero or positive and finite");
        return nullptr;
    }
    const btVector3 s = AbsScale(scale);
    // The caps must stay round, so the radius takes the largest scale while the middle follows Y
    // alone: radius 0.5 and height 1 at scale (2, 1, 1) give radius 1, middle 1 and a total height
    // of 3.
    return std::make_unique<btCapsuleShape>(radius * Largest(s), height * s.y());
}

std::unique_ptr<btCollisionShape> CylinderCollider::CreateShape(const qx::Vector3& scale) const
{
    if (!Positive(radius))
    {
        LogBadField("radius", "must be positive and finite");
        return nullptr;
    }
    if (!Positive(height))
    {
        LogBadField("height", "must be positive and finite");
        return nullptr;
    }
    // Half extents with Y as the axis: radius 0.5 and height 2 give (0.5, 1, 0.5).
    const btVector3 half(radius, height * 0.5f, radius);
    const btVector3 s = AbsScale(scale);
    auto cylinder = std::make_unique<btCylinderShape>(half);
    cylinder->setMargin(ConvexRadiusFor(half * s));
    cylinder->setLocalScaling(s);
    return cylinder;
}

REFLECT_BEGIN(Collider)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(center);
REFLECT_END()

REFLECT_BEGIN(SphereCollider)
REFLECT_COMPONENT_ATTRIBUTE();
// The range admits 0, but CreateShape still refuses it.
REFLECT_FIELD(radius, RangeAttribute::Min(0.0f));
REFLECT_END()

REFLECT_BEGIN(BoxCollider)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(size);
REFLECT_END()

REFLECT_BEGIN(CapsuleCollider)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(radius);
REFLECT_FIELD(height);
REFLECT_END()

REFLECT_BEGIN(CylinderCollider)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(radius);
REFLECT_FIELD(height);
REFLECT_END()
