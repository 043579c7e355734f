#pragma once
// PhysicsSettings: the settings object of the physics subsystem (resources/settings/
// PhysicsSettings.asset): gravity, the named physics layers with their collision rules, and
// the debug-drawing switches. Users edit `layers`; after every read (and for an object made
// with the compiled defaults) BuildLayerTable turns them into the runtime table every world
// reads: each layer gets an index (its body layer), a group bit and a mask of the groups it
// collides with, plus the engine's reserved layer at the end.
//
//     PhysicsLayer enemy;  enemy.name = "enemy";  enemy.collideWith = {"staticGeom", "enemy"};

#include "assets/SettingsManager.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// How bodies' poses were meant to be smoothed between steps (stored, not read).
enum class PhysicsInterpolationMode : int32_t
{
    None = 0,
    Interpolation = 1,
    Extrapolation = 2,
};
REFLECT_ENUM(PhysicsInterpolationMode, "PhysicsInterpolationMode", None, Interpolation, Extrapolation)

enum class PhysicsDebugDrawSettings_EShapeColor : int32_t
{
    InstanceColor = 0,
    ShapeTypeColor = 1,
    MotionTypeColor = 2,
    SleepColor = 3,
    IslandColor = 4,
    MaterialColor = 5,
};
REFLECT_ENUM(PhysicsDebugDrawSettings_EShapeColor, "PhysicsDebugDrawSettings_EShapeColor", InstanceColor,
             ShapeTypeColor, MotionTypeColor, SleepColor, IslandColor, MaterialColor)

enum class PhysicsDebugDrawSettings_ESoftBodyConstraintColor : int32_t
{
    ConstraintType = 0,
    ConstraintGroup = 1,
    ConstraintOrder = 2,
};
REFLECT_ENUM(PhysicsDebugDrawSettings_ESoftBodyConstraintColor, "PhysicsDebugDrawSettings_ESoftBodyConstraintColor",
             ConstraintType, ConstraintGroup, ConstraintOrder)

/// What the physics debug drawing shows of each body.
struct PhysicsDebugDrawSettings
{
    REFLECTED_STRUCT(PhysicsDebugDrawSettings)

public:
    bool mDrawGetSupportFunction = false;
    bool mDrawSupportDirection = false;
    bool mDrawGetSupportingFace = false;
    bool mDrawShape = true;
    bool mDrawShapeWireframe = false;
    PhysicsDebugDrawSettings_EShapeColor mDrawShapeColor = PhysicsDebugDrawSettings_EShapeColor::MotionTypeColor;
    bool mDrawBoundingBox = false;
    bool mDrawCenterOfMassTransform = false;
    bool mDrawWorldTransform = false;
    bool mDrawVelocity = false;
    bool mDrawMassAndInertia = false;
    bool mDrawSleepStats = false;
    bool mDrawSoftBodyVertices = false;
    bool mDrawSoftBodyVertexVelocities = false;
    bool mDrawSoftBodyEdgeConstraints = false;
    bool mDrawSoftBodyBendConstraints = false;
    bool mDrawSoftBodyVolumeConstraints = false;
    bool mDrawSoftBodySkinConstraints = false;
    bool mDrawSoftBodyLRAConstraints = false;
    bool mDrawSoftBodyPredictedBounds = false;
    PhysicsDebugDrawSettings_ESoftBodyConstraintColor mDrawSoftBodyConstraintColor =
        PhysicsDebugDrawSettings_ESoftBodyConstraintColor::ConstraintType;
};

/// One named physics layer and, once built, its place in the runtime table.
struct PhysicsLayer
{
    REFLECTED_STRUCT(PhysicsLayer)

public:
    std::string name;
    std::vector<std::string> collideWith;      ///< Layers it collides with; "all" is every layer.
    std::vector<std::string> doNotCollideWith; ///< When not empty, every layer but these ("all": none).
    bool isStatic = false;                     ///< Its bodies never move: two static layers never pair.
    int32_t group = 0;                         ///< Built: 1 << (index mod 32).
    int32_t mask = 0;                          ///< Built: the groups of the layers it collides with.
    int32_t index = 0;                         ///< Built: position in the runtime table, the body layer.
};

class PhysicsSettings : public SettingsBase, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(PhysicsSettings, SettingsBase)

public:
    /// Rebuilds the layer table from `layers`.
    void OnAfterDeserializeCallback() override { BuildLayerTable(); }

    /// Builds runtimeLayers and layersMap from layers (and the reserved layer), from scratch.
    void BuildLayerTable();
    /// The index of the named layer; 0 with a warning for an unknown name.
    int GetLayerIndex(std::string_view layerName) const;
    /// The group and mask of the named layer; 0 and 0 with a warning for an unknown name.
    void GetGroupAndMask(std::string_view layerName, int& outGroup, int& outMask) const;

    qx::Vector3 gravity = qx::Vector3(0.0f, -9.8f, 0.0f);
    std::vector<PhysicsLayer> runtimeLayers;
    int32_t maxPhysicsStepsPerFrame = -1;
    PhysicsInterpolationMode interpolationMode = PhysicsInterpolationMode::Interpolation;
    PhysicsDebugDrawSettings debugDrawSettings;
    std::vector<PhysicsLayer> layers;
    /// Layer name -> index into runtimeLayers (the empty name maps to the first entry).
    std::map<std::string, int, std::less<>> layersMap;
};
