// The physics settings: their type objects and the build of the layer table.

#include "physics/PhysicsSettings.h"

#include "core/Logging.h"
#include "physics/PhysicsSystem.h"

#include <algorithm>

namespace
{
bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::string_view kAll = "all";
} // namespace

void PhysicsSettings::BuildLayerTable()
{
    PhysicsLayer reserved;
    reserved.name = PhysicsSystem::reservedLayerName;
    reserved.collideWith = {std::string(PhysicsSystem::reservedLayerName)};

    runtimeLayers = layers;
    runtimeLayers.push_back(reserved);
    const int count = static_cast<int>(runtimeLayers.size());

    // From scratch every time: a table re-read with fewer or renamed layers keeps no stale
    // name that would point past its end.
    layersMap.clear();
    for (int i = 0; i < count; ++i)
    {
        PhysicsLayer& layer = runtimeLayers[static_cast<size_t>(i)];
        layer.group = static_cast<int32_t>(1u << (i % 32));
        layer.index = i;
        layersMap[layer.name] = i; // a later layer of the same name takes the name
    }

    // What each layer admits by its own lists, by index.
    auto admits = [&](const PhysicsLayer& self, const PhysicsLayer& other) {
        if (self.doNotCollideWith.empty())
            return Contains(self.collideWith, kAll) || Contains(self.collideWith, other.name);
        return !Contains(self.doNotCollideWith, kAll) && !Contains(self.doNotCollideWith, other.name);
    };

    // A pair collides when either side admits the other (so the answer never depends on
    // which of the two is asked), and every layer collides with the reserved layer. Passes
    // run in table order.
    const int reservedIndex = count - 1;
    for (PhysicsLayer& layer : runtimeLayers)
        layer.mask = 0;
    for (int i = 0; i < count; ++i)
    {
        PhysicsLayer& a = runtimeLayers[static_cast<size_t>(i)];
        for (int j = i; j < count; ++j)
        {
            PhysicsLayer& b = runtimeLayers[static_cast<size_t>(j)];
            const bool collide = admits(a, b) || admits(b, a) || i == reservedIndex || j == reservedIndex;
            if (!collide)
                continue;
            a.mask |= b.group;
            b.mask |= a.group;
        }
    }

    // The empty name (a body or query that names no layer) is the first layer of the table.
    layersMap[std::string()] = 0;
}

int PhysicsSettings::GetLayerIndex(std::string_view layerName) const
{
    const auto it = layersMap.find(layerName);
    if (it == layersMap.end())
    {
        LOG_WARNING("Unknown physics layer '%.*s'", static_cast<int>(layerName.size()), layerName.data());
        return 0;
    }
    return it->second;
}

void PhysicsSettings::GetGroupAndMask(std::string_view layerName, int& outGroup, int& outMask) const
{
    const auto it = layersMap.find(layerName);
    if (it == layersMap.end() || it->second < 0 || it->second >= static_cast<int>(runtimeLayers.size()))
    {
        LOG_WARNING("Unknown physics layer '%.*s'", static_cast<int>(layerName.size()), layerName.data());
        outGroup = 0;
        outMask = 0;
        return;
    }
    const PhysicsLayer& layer = runtimeLayers[static_cast<size_t>(it->second)];
    outGroup = layer.group;
    outMask = layer.mask;
}

REFLECT_BEGIN(PhysicsDebugDrawSettings)
REFLECT_FIELD(mDrawGetSupportFunction);
REFLECT_FIELD(mDrawSupportDirection);
REFLECT_FIELD(mDrawGetSupportingFace);
REFLECT_FIELD(mDrawShape);
REFLECT_FIELD(mDrawShapeWireframe);
REFLECT_FIELD(mDrawShapeColor);
REFLECT_FIELD(mDrawBoundingBox);
REFLECT_FIELD(mDrawCenterOfMassTransform);
REFLECT_FIELD(mDrawWorldTransform);
REFLECT_FIELD(mDrawVelocity);
REFLECT_FIELD(mDrawMassAndInertia);
REFLECT_FIELD(mDrawSleepStats);
REFLECT_FIELD(mDrawSoftBodyVertices);
REFLECT_FIELD(mDrawSoftBodyVertexVelocities);
REFLECT_FIELD(mDrawSoftBodyEdgeConstraints);
REFLECT_FIELD(mDrawSoftBodyBendConstraints);
REFLECT_FIELD(mDrawSoftBodyVolumeConstraints);
REFLECT_FIELD(mDrawSoftBodySkinConstraints);
REFLECT_FIELD(mDrawSoftBodyLRAConstraints);
REFLECT_FIELD(mDrawSoftBodyPredictedBounds);
REFLECT_FIELD(mDrawSoftBodyConstraintColor);
REFLECT_END()

REFLECT_BEGIN(PhysicsLayer)
REFLECT_FIELD(name);
REFLECT_FIELD(isStatic);
REFLECT_FIELD(collideWith);
REFLECT_FIELD(doNotCollideWith);
REFLECT_END()

REFLECT_BEGIN(PhysicsSettings)
REFLECT_FIELD(layers);
REFLECT_FIELD(gravity);
REFLECT_FIELD(maxPhysicsStepsPerFrame);
REFLECT_FIELD(interpolationMode);
REFLECT_FIELD(debugDrawSettings);
REFLECT_END()

REGISTER_REFLECTED_TYPE(PhysicsInterpolationMode)
REGISTER_REFLECTED_TYPE(PhysicsDebugDrawSettings_EShapeColor)
REGISTER_REFLECTED_TYPE(PhysicsDebugDrawSettings_ESoftBodyConstraintColor)
