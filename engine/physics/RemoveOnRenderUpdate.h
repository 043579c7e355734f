#pragma once
// RemoveOnRenderUpdate: the component of a physics debug-drawing object. The object is put
// into a scene for one drawn frame; at its next render update (late, at order 1000) it takes
// itself out of the scene and goes back to the pool of the drawing objects.

#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

class GameObject;

/// The drawing objects of the physics debug drawing: those free for use, and those lent to a
/// scene with the render frame they were drawn in.
struct PhysicsDebugObjects
{
    std::vector<std::shared_ptr<GameObject>> pool;
    std::vector<std::shared_ptr<GameObject>> lent;

    /// Takes obj out of lent and its scene and puts it into pool (nothing when not lent).
    void GiveBack(const std::shared_ptr<GameObject>& obj);
};

class RemoveOnRenderUpdate : public Component
{
    REFLECTED_CLASS(RemoveOnRenderUpdate, Component)

public:
    static constexpr int32_t updateOrder = 1000;

    /// Goes back to the pool unless drawn in this very render frame.
    void RenderUpdate() override;

    /// The objects it returns to; not owning.
    std::weak_ptr<PhysicsDebugObjects> pool;
    /// The render frame the object was last drawn in.
    uint64_t drawnInFrame = 0;
};
