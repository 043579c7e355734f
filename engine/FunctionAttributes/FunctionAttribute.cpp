// Start-up registration of the "FunctionAttribute" type.

#include "FunctionAttributes/FunctionAttribute.h"

REFLECT_BEGIN(FunctionAttribute)
REFLECT_END()
