#pragma once
// Mesh: the mesh asset, vertex and index data with its levels of detail, drawn by mesh
// renderers. So far only what cameras and the renderer's default assets need of it exists:
// its reflected type, so references to meshes are written and read, and the coverage factor
// the level-of-detail choice multiplies a renderer's sphere coverage by.

#include "reflection/Reflection.h"
#include "serialization/Object.h"

class Mesh : public Object
{
    REFLECTED_CLASS(Mesh, Object)

public:
    /// The share of its bounding sphere's screen area that the mesh covers (a factor of the
    /// coverage a camera picks the level of detail by); set by the importer.
    float boundingSphereCoverage = 1.0f;
};
