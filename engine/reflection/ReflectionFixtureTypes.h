#pragma once
// "Test" and "TestInh": two empty reflected classes, the second derived from the first,
// registered at start-up so that tools and built-in checks of the type registry always find
// a known pair of types.

#include "reflection/Reflection.h"

namespace qx::fixtures
{
class Test
{
    REFLECTED_CLASS(Test)

public:
    virtual ~Test() = default;
};

class TestInh : public Test
{
    REFLECTED_CLASS(TestInh, Test)
};
} // namespace qx::fixtures
