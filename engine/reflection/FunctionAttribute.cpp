// Start-up registration of the "FunctionAttribute" type.

#include "reflection/FunctionAttribute.h"

REFLECT_BEGIN(FunctionAttribute)
REFLECT_END()
