// The renderer's binding of a mesh for a submit of its own (the sky), defined beside the mesh.

#include "render/Render.h"

#include "mesh/Mesh.h"

bool Render::SetMeshToGfx(const Mesh* mesh, int lod)
{
    if (!mesh || !mesh->HasLod(lod) || !gfx::isValid(mesh->vertexBuffer) || !gfx::isValid(mesh->indexBuffer))
        return false;
    mesh->SetToBgfx(lod);
    return true;
}
