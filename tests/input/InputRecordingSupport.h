#pragma once
// The engine runs of the recording tests: a scratch folder holding the scene
// "levels/mover.asset" (one object with a Transform and an InputMover), the frame scripts that
// push events, and the per-update captures the InputMover makes of its scene input.

#include "InputTestSupport.h"
#include "app/EngineTestSupport.h"
#include "input/InputsState.h"
#include "math/Vector3.h"

#include <filesystem>
#include <string>
#include <vector>

namespace input_tests
{
/// What the InputMover saw and did in one update of its scene.
struct MoverCapture
{
    InputsState state;
    qx::Vector3 position;
    float randomDraw = 0.0f;
    /// "Paused at stopFrame" lines logged before this update's InputMover ran.
    int pausedLogsBefore = 0;
};

/// The engine's working folder for the mover runs.
class MoverFolder : public engine_tests::ScratchWorkingFolder
{
public:
    explicit MoverFolder(const std::string& name);
};

enum class MoverRunKind
{
    Record,                ///< recording, the main script, 0-3 fixed ticks per frame
    ReplayUnderOtherInput, ///< replaying the folder's recording under the other script
    LiveOtherInput,        ///< no recording, the other script
    HoldAAndSouth,         ///< recording while key A and pad button 0 are held, one tick a frame
    LiveTwoScenes,         ///< no recording; the scene is loaded again after three updates
    RecordStopAt5,         ///< recording with stopAtFrame 5, one tick a frame
};

/// Runs an engine in the current folder until its scenes made `updates` captures (or the
/// loop stops giving updates), with extra command-line arguments; the captures in order.
std::vector<MoverCapture> RunMover(MoverRunKind kind, size_t updates, const std::vector<std::string>& extraArguments = {});

/// Checks that the recorded input made the mover do different things over the run.
void ExpectRecordedInputMattered(const std::vector<MoverCapture>& recorded);
/// Checks that two runs' captures are identical, bit for bit, from the first update on.
void ExpectSameUpdates(const std::vector<MoverCapture>& expected, const std::vector<MoverCapture>& actual);
} // namespace input_tests
