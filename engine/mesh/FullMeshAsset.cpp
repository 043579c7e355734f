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

REFLECT_BEGIN(FullMeshAsset)
REFLECT_METHOD(FindMesh, "");
REFLECT_FIELD(meshes, OwnedObjectFieldAttribute());
REFLECT_FIELD(rootGameObject, OwnedObjectFieldAttribute());
REFLECT_FIELD(animations, OwnedObjectFieldAttribute());
REFLECT_FIELD(textures);
REFLECT_FIELD(textureNames);
REFLECT_FIELD(textureMetas);
REFLECT_FIELD(materials, OwnedObjectFieldAttribute());
REFLECT_END()

REFLECT_BEGIN(ModelAnimationsMeta)
REFLECT_FIELD(deformBonesOnly);
REFLECT_END()

REFLECT_BEGIN(ModelMetaMaterialMapping)
REFLECT_FIELD(from);
REFLECT_FIELD(to);
REFLECT_END()

REFLECT_BEGIN(ModelMeta)
REFLECT_FIELD(animations);
REFLECT_FIELD(importTextures);
REFLECT_FIELD(importMaterials);
REFLECT_FIELD(ignoreMaterialPbrParams);
REFLECT_FIELD(precalculatePhysics);
REFLECT_FIELD(materialMappings);
REFLECT_FIELD(generateLods);
REFLECT_FIELD(importedTexturesMeta);
REFLECT_END()
