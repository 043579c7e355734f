// Start-up registration of the "EditorButtonAttribute" type.

#include "FunctionAttributes/EditorButtonAttribute.h"

REFLECT_BEGIN(EditorButtonAttribute)
REFLECT_END()
