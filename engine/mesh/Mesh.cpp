// The mesh asset's reflected type.

#include "mesh/Mesh.h"

REFLECT_BEGIN(Mesh)
REFLECT_END()
