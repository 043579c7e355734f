// Start-up registration of the "EditorButtonAttribute" type.

#include "serialization/EditorButtonAttribute.h"

REFLECT_BEGIN(EditorButtonAttribute)
REFLECT_END()
