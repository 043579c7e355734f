// The reflected type of SystemBase, the type every system without its own is published with.

#include "System.h"

REFLECT_BEGIN(SystemBase)
REFLECT_END()
