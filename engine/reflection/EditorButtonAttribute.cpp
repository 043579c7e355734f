// Start-up registration of the "EditorButtonAttribute" type.

#include "reflection/EditorButtonAttribute.h"

REFLECT_BEGIN(EditorButtonAttribute)
REFLECT_END()
