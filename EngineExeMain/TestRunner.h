#pragma once
// The executable's built-in test runner: a Catch2 session over the executable's own test
// cases and benchmarks (engine/Tests). Its Catch2 implementation lives in this folder only,
// so the engine's objects, which the unit-test executable links with its own Catch2 main,
// carry none; the built-in cases are handed to Catch2 here, just before the session starts,
// so the unit-test executable never runs them.
//
// Besides Catch2's own options the runner takes "--skip-benchmarks": the benchmark cases
// still run their set-up, engines and checks, but time nothing. Listing options ("--list-tests",
// "--list-test-names-only", "--list-tags", "--list-reporters") exit with 0 when they succeed.

/// Runs a Catch2 session over the whole command line and returns its result.
int RunBuiltInTests(int argc, const char** argv);
