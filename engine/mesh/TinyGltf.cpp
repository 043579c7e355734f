// The one compiled copy of tinygltf: glTF and GLB reading and writing, with Draco-compressed
// meshes. Images are not decoded here (no stb_image inside tinygltf); the model importer
// decodes what it needs itself. Every other file includes mesh/TinyGltf.h for declarations only.

#define TINYGLTF_IMPLEMENTATION
#include "mesh/TinyGltf.h"
