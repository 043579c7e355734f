#pragma once
// The list of the executable's built-in test cases and benchmarks. The engine's objects are
// linked into the executable and into the unit-test program alike, so a built-in case must
// not register itself with Catch2 from its static initialiser (the unit-test program would
// run it too). Instead each source file declares its cases, and the fixture types they need,
// as numbered steps here; the executable's test runner hands the steps to Catch2 in
// ascending step number (the order --list-tests shows), just before its session starts:
//
//     QX_BUILTIN_TEST(240, "test/Invoke", "[headless]") { CHECK(...); }
//     QX_BUILTIN_BENCHMARK(170, "benchmark/functions", "") { QX_BENCHMARK("call") { ... }; }
//     QX_BUILTIN_STEP(235, [] { GameLibraryStaticStorage::Get().AddRegisteredType(Foo::TypeOf()); });
//
// Step numbers are explicit so that the order never depends on the link order of files.
//
// A run started with "--skip-benchmarks" still runs the benchmark cases, with their set-up,
// engines and checks, but times nothing: their benchmarks are declared with QX_BENCHMARK and
// QX_BENCHMARK_ADVANCED, which leave the benchmark out when BenchmarksSkipped() is true.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GameObject;
class Scene;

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
/// the order given), without steps that have no function.
std::vector<Step> PlanHandOver(std::vector<Step> steps);

/// What HandStepsToCatch did.
struct HandOverResult
{
    /// Test cases given to Catch2 (benchmark cases included).
    int testCases = 0;
    /// Actions run.
    int actions = 0;
};

/// Runs the actions and registers every test case with Catch2, in step order, and records
/// whether the run skips benchmarks (BenchmarksSkipped). Catch2's registry lives for the
/// whole process, so only the first call does anything; later calls return an empty result.
/// A case that Catch2 refuses is recorded as a registration error of the session.
HandOverResult HandStepsToCatch(bool skipBenchmarks);

/// True when the process's test run was started with "--skip-benchmarks" (set by the first
/// HandStepsToCatch): benchmark cases then do their set-up and checks but time nothing.
bool BenchmarksSkipped();

// Pieces of the benchmark cases (Benchmarks.cpp) that their unit tests check.

/// The FNV-1 hash of the "string_view hash 1" benchmark: FNV's 64-bit offset basis and
/// prime, each character taken as a signed 8-bit value widened to 64 bits before the XOR
/// (so bytes of 0x80 and above differ from standard FNV-1).
uint64_t Fnv1SignedHash(std::string_view text);

/// The game object of the serialization benchmarks: tagged "some game object", a placed,
/// rotated and scaled Transform, a MeshRenderer of the running renderer's default sphere and
/// default material, and one child tagged "child game object" with a Transform.
std::shared_ptr<GameObject> MakeSerializationBenchmarkObject();

/// The timed work of run `run` of "Add1000GameObjects": adds objects run x perRun to
/// run x perRun + perRun - 1 to the scene, in order (fewer when the list ends before).
void AddGameObjectsOfRun(Scene& scene, const std::vector<std::shared_ptr<GameObject>>& objects, int run, int perRun);

/// The timed work of run `run` of "Remove1000GameObjects": removes the same range, in order.
void RemoveGameObjectsOfRun(Scene& scene, const std::vector<std::shared_ptr<GameObject>>& objects, int run,
                            int perRun);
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

/// Catch2's BENCHMARK, left out (nothing runs, nothing is timed) when benchmarks are skipped.
/// Used as a statement of its own: `QX_BENCHMARK("name") { ...; };`
#define QX_BENCHMARK(...)                                                                                            \
    if (!::qx::builtin_tests::BenchmarksSkipped())                                                                   \
    BENCHMARK(__VA_ARGS__)

/// Catch2's BENCHMARK_ADVANCED, left out when benchmarks are skipped (its set-up as well).
#define QX_BENCHMARK_ADVANCED(name)                                                                                  \
    if (!::qx::builtin_tests::BenchmarksSkipped())                                                                   \
    BENCHMARK_ADVANCED(name)

/// Declares an action (a function pointer or a capture-less lambda) run at its step number,
/// such as adding a fixture type to the type registry before the cases that use it.
#define QX_BUILTIN_STEP(number, action)                                                                              \
    static const ::qx::builtin_tests::StepRegistrar QX_BUILTIN_CONCAT(qxBuiltinStep, __COUNTER__)(                   \
        number, ::qx::builtin_tests::StepKind::Action, "", "", action, __FILE__, __LINE__);
