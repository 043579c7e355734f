// The one compiled copy of tinygltf: glTF and GLB reading and writing, with Draco-compressed
// meshes. Images are not decoded here (no stb_image inside tinygltf); the model importer
// decodes what it needs itself. Every other file includes <tiny_gltf.h> for declarations only.

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_ENABLE_DRACO
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#include <tiny_gltf.h>
