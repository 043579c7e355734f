#pragma once
// FullMeshAsset: what one imported model file yields. It owns the model's meshes, clips and
// materials and the game-object tree that places the meshes (a ready-made prefab of the
// model), and lists the textures its materials use (stored as texture assets of their own).
//
// ModelMeta is the ".meta" record beside a model source: what the importer takes out of the
// file and how. ModelAnimationsMeta and ModelMetaMaterialMapping are its parts.
// LibraryMeshMeta is the record the importer keeps beside a model's library copy: what the
// copy was made from and what it holds.

#include "assets/AssetReferenceBase.h"
#include "reflection/Reflection.h"
#include "render/Texture.h"
#include "serialization/Object.h"

#include <memory>
#include <string>
#include <vector>

class GameObject;
class Material;
class Mesh;
class MeshAnimation;

class FullMeshAsset : public Object
{
    REFLECTED_CLASS(FullMeshAsset, Object)

public:
    /// The first mesh whose name equals name byte for byte; null when none does.
    std::shared_ptr<Mesh> FindMesh(const std::string& name) const;

    std::shared_ptr<GameObject> rootGameObject;
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<MeshAnimation>> animations;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<std::string> textureNames;
    std::vector<TextureMeta> textureMetas;
    std::vector<std::shared_ptr<Material>> materials;
    /// glTF names of the materials, parallel to materials (import only, not stored).
    std::vector<std::string> materialNames;
    /// For every glTF mesh and primitive, the index into meshes of the mesh made from it, or
    /// -1 when the primitive made none (not a triangle list, or refused). Import only.
    std::vector<std::vector<int>> primitiveMeshes;
};

struct ModelAnimationsMeta
{
    REFLECTED_STRUCT(ModelAnimationsMeta)

    /// Blender sources: export only the deforming bones of the armature's animations.
    bool deformBonesOnly = true;
};

struct ModelMetaMaterialMapping
{
    REFLECTED_STRUCT(ModelMetaMaterialMapping)

    /// The name of a material of the model.
    std::string from;
    /// The material asset every mesh using "from" draws with.
    AssetReferenceBase to;
};

class ModelMeta : public Object
{
    REFLECTED_CLASS(ModelMeta, Object)

public:
    ModelMeta() { importedTexturesMeta.formatEnum = TextureFormat::BC7; }

    ModelAnimationsMeta animations;
    bool importTextures = false;
    bool importMaterials = true;
    bool ignoreMaterialPbrParams = false;
    bool precalculatePhysics = false;
    bool generateLods = true;
    std::vector<ModelMetaMaterialMapping> materialMappings;
    TextureMeta importedTexturesMeta;
};

class LibraryMeshMeta : public Object
{
    REFLECTED_CLASS(LibraryMeshMeta, Object)

public:
    /// Modification time of the source file when the copy was made.
    uint64_t lastAssetChangeTime = 0;
    /// Modification time of the source's ".meta" then.
    uint64_t lastMetaChangeTime = 0;
    /// The importer version that made the copy.
    int importerVersion = 0;
    /// Names of the produced meshes, clips, textures (image name + "texture") and materials.
    std::vector<std::string> listOfMeshes;
    std::vector<std::string> listOfAnimations;
    std::vector<std::string> listOfTextures;
    std::vector<std::string> listOfMaterials;
};
