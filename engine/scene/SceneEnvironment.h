#pragma once
// SceneEnvironment: the sky, fog, exposure and probe-grid settings of a scene, stored with
// the scene's asset. The lighting subsystem that reads these settings is not part of this
// build, so the class holds no settings yet: a scene's "environment" reference is written
// and read, and nothing draws from it.

#include "serialization/Object.h"

class SceneEnvironment : public Object
{
    REFLECTED_CLASS(SceneEnvironment, Object)
};
