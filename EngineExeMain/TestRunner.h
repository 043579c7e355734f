#pragma once
// The executable's built-in test runner: a Catch2 session over the test cases compiled into
// the executable. Its Catch2 implementation lives in this folder only, so the engine's
// objects, which the unit-test executable links with its own Catch2 main, carry none.

/// Runs a Catch2 session over the whole command line and returns its result.
int RunBuiltInTests(int argc, const char** argv);
