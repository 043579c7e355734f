#pragma once
// The one way to include tinygltf: with Draco-compressed meshes on and tinygltf's own stb image
// reading and writing off. Every includer must see the same switches (they change the loader's
// class), so nothing includes <tiny_gltf.h> directly; mesh/TinyGltf.cpp holds the compiled copy.

#ifndef TINYGLTF_ENABLE_DRACO
#define TINYGLTF_ENABLE_DRACO
#endif
#ifndef TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#endif
#ifndef TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#include <tiny_gltf.h>
