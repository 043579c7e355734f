// The renderer's binding of a mesh for a submit of its own (the sky), defined beside the mesh.

#include "render/Render.h"

#include "mesh/Mesh.h"

bool Render::IsMeshReady(const Mesh* mesh, int lod)
{
    return mesh && mesh->HasLod(lod) && gfx::isValid(mesh->vertexBuffer) && gfx::isValid(mesh->indexBuffer);
}

bool Render::SetMeshToGfx(const Mesh* mesh, int lod)
{
    if (!IsMeshReady(mesh, lod))
        return false;
    mesh->SetToBgfx(lod);
    return true;
}
