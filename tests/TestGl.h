#pragma once
// What a GL test does when its OpenGL 4.5 device did not start. CTest runs the GL entry under
// Xvfb with llvmpipe (GALLIUM_DRIVER=llvmpipe), where a context is expected, so there it is a
// failure; anywhere else the test is skipped with a warning.

#include <catch2/catch.hpp>

#include <cstdlib>
#include <cstring>

namespace qxtest
{
inline bool GlRequired()
{
    const char* driver = std::getenv("GALLIUM_DRIVER");
    return driver && std::strcmp(driver, "llvmpipe") == 0;
}
} // namespace qxtest

/// Fails under llvmpipe, else warns; the caller returns from the test afterwards.
#define QX_REPORT_NO_GL_CONTEXT()                                                                  \
    do                                                                                             \
    {                                                                                              \
        if (::qxtest::GlRequired())                                                                \
            FAIL("no OpenGL 4.5 context although llvmpipe is expected");                           \
        WARN("no OpenGL 4.5 context here: skipped");                                               \
    } while (false)
