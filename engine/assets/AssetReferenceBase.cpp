// The reflected form of asset references: the address text only.

#include "assets/AssetReferenceBase.h"

REFLECT_BEGIN(AssetReferenceBase)
    REFLECT_FIELD(pathDescriptor);
REFLECT_END()
