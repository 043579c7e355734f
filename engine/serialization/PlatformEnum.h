#pragma once
// PlatformEnum: the reflected form of Platform ("Platform", written by enumerator name), for
// every subsystem that stores or shows a target platform (the engine, build settings).

#include "core/Platform.h"
#include "reflection/Reflection.h"

REFLECT_ENUM(Platform, "Platform", Windows, Linux, Web, Android)
