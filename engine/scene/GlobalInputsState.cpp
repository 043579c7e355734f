// The input recorder interface's reflected type (the recorder registers the scene system).

#include "scene/GlobalInputsState.h"

REFLECT_BEGIN(GlobalInputsState)
REFLECT_END()
