#include "mesh/FullMeshAsset.h"

#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "scene/GameObject.h"

std::shared_ptr<Mesh> FullMeshAsset::FindMesh(const std::string& name) const
{
    for (const std::shared_ptr<Mesh>& mesh : meshes)
        if (mesh && mesh->name == name)
            return mesh;
    return nullptr;
}

// The field tables of the model types are built with the mesh's (mesh/Mesh.cpp).
