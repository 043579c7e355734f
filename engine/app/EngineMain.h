#pragma once
// The executable's entry: the hand-off to the built-in test runner, then the engine's
// restart loop, one Engine per pass, until a pass ends without a restart request. The test
// runner lives in the executable (its Catch2 session), which installs it before calling
// EngineMain; a program without one (the unit-test executable) gets the hand-off decision
// but no runner.

#include <string>

/// Runs the built-in tests over the whole command line; returns the runner's exit code.
using TestRunnerFunction = int (*)(int argc, const char** argv);

/// Another pass of the restart loop follows while this is set; each pass clears it first.
extern bool needToStartEngine;
/// The process exit code of the current pass; 0 at the start of each pass.
extern int quorvexReturnCode;
/// argv[0], stored for the built-in tests before the test runner starts.
extern std::string exePathForTests;

/// Installs the built-in test runner; null removes it.
void SetTestRunner(TestRunnerFunction runner);

/// True when the command line asks for the test runner, which has then run with its result
/// in outResult; false (outResult 0) when the engine is to run.
bool TryRunTests(int argc, const char** argv, int& outResult);

/// The test hand-off, then the restart loop; returns the process exit code (-1 when
/// start-up failed).
int EngineMain(int argc, const char** argv);
