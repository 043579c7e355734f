#pragma once
// The list of the executable's built-in test cases and benchmarks. The engine's objects are
// linked into the executable and into the unit-test program alike, so a built-in case must
// not register itself with Catch2 from its static initialiser (the unit-test program would
// run it too). Instead each source file declares its cases, and the fixture types they need,
// as numbered steps here; the executable's test runner hands the steps to Catch2 in
// ascending step number (the order --list-tests shows), just before its session starts:
//
//     QX_BUILTIN_TEST(240, "test/Invoke", "[headless]") { CHECK(...); }
//     QX_BUILTIN_BENCHMARK(170, "benchmark/functions", "") { BENCHMARK("call") { ... }; }
//     QX_BUILTIN_STEP(235, [] { GameLibraryStaticStorage::Get().AddRegisteredType(Foo::TypeOf()); });
//
// Step numbers are explicit so that the order never depends on the link order of files.

#include <cstdint>
#include <string>
#include <vector>

namespace qx::builtin_tests
{
/// What a step is: a test case, a test case that runs benchmarks, or a plain action.
enum class StepKind : uint8_t
{
    Test = 0,
    Benchmark = 1,
    Action = 2,
};

/// One registered step. Test cases have a name, a tag string and the place of their definition.
struct Step
{
    int32_t number = 0;
    StepKind kind = StepKind::Test;
    const char* name = "";
    const char* tags = "";
    void (*function)() = nullptr;
    const char* file = "";
    uint32_t line = 0;
};

/// Every step declared by the linked objects, in declaration order (unsorted).
std::vector<Step>& AllSteps();

/// A static object that appends one step to the list when the program starts.
struct StepRegistrar
{
    StepRegistrar(int32_t number, StepKind kind, const char* name, const char* tags, void (*function)(),
                  const char* file, uint32_t line);
};

/// The steps a hand-over runs or registers, in that order: steps sorted by number (ties in
/// the order given), without steps that have no function, and without benchmark cases when
/// skipBenchmarks is set.
std::vector<Step> PlanHandOver(std::vector<Step> steps, bool skipBenchmarks);

/// What HandStepsToCatch did.
struct HandOverResult
{
    /// Test cases given to Catch2.
    int testCases = 0;
    /// Benchmark cases left out because benchmarks were skipped.
    int skippedBenchmarks = 0;
    /// Actions run.
    int actions = 0;
};

/// Runs the actions and registers the test cases with Catch2, in step order, leaving out
/// benchmark cases when skipBenchmarks is set. Catch2's registry lives for the whole
/// process, so only the first call does anything; later calls return an empty result.
/// A case that Catch2 refuses is recorded as a registration error of the session.
HandOverResult HandStepsToCatch(bool skipBenchmarks);
} // namespace qx::builtin_tests

#define QX_BUILTIN_CONCAT_INNER(a, b) a##b
#define QX_BUILTIN_CONCAT(a, b) QX_BUILTIN_CONCAT_INNER(a, b)

#define QX_BUILTIN_CASE(number, kind, name, tags, function)                                                          \
    static void function();                                                                                          \
    static const ::qx::builtin_tests::StepRegistrar QX_BUILTIN_CONCAT(function, Registrar)(                          \
        number, kind, name, tags, &function, __FILE__, __LINE__);                                                    \
    static void function()

/// Declares a built-in test case with its step number, name and tag string; the body follows.
#define QX_BUILTIN_TEST(number, name, tags)                                                                          \
    QX_BUILTIN_CASE(number, ::qx::builtin_tests::StepKind::Test, name, tags,                                         \
                    QX_BUILTIN_CONCAT(qxBuiltinTest, __COUNTER__))

/// Declares a built-in test case that runs benchmarks (left out by --skip-benchmarks).
#define QX_BUILTIN_BENCHMARK(number, name, tags)                                                                     \
    QX_BUILTIN_CASE(number, ::qx::builtin_tests::StepKind::Benchmark, name, tags,                                    \
                    QX_BUILTIN_CONCAT(qxBuiltinBenchmark, __COUNTER__))

/// Declares an action (a function pointer or a capture-less lambda) run at its step number,
/// such as adding a fixture type to the type registry before the cases that use it.
#define QX_BUILTIN_STEP(number, action)                                                                              \
    static const ::qx::builtin_tests::StepRegistrar QX_BUILTIN_CONCAT(qxBuiltinStep, __COUNTER__)(                   \
        number, ::qx::builtin_tests::StepKind::Action, "", "", action, __FILE__, __LINE__);
