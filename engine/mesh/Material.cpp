// The material's reflected type.

#include "mesh/Material.h"

REFLECT_BEGIN(Material)
REFLECT_END()
