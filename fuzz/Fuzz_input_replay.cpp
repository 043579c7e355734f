// Input recording replay: the input is the recording file ("temp/inputs.yaml" of a working
// folder of its own), replayed frame by frame into the values a scene's input reads, with the
// types it reads them as. Seeds: recordings the recorder writes of a few frames.

#include "FuzzSupport.h"

#include "input/GlobalInputsRecorder.h"
#include "input/InputTablesTypes.h"
#include "input/InputsState.h"
#include "reflection/GetReflectedType.h"

#include <filesystem>
#include <vector>

namespace
{
/// Every value the scene input exchanges with a recording, in its order.
void Exchange(GlobalInputsRecorder& recorder, InputsState& state, std::vector<int>& slots)
{
    recorder.ReadOrWrite("mouseScrollY", &state.mouseScrollY, GetReflectedType<float>());
    recorder.ReadOrWrite("mouseDeltaPos", &state.mouseDeltaPos, GetReflectedType<qx::Vector2>());
    recorder.ReadOrWrite("mousePos", &state.mousePos, GetReflectedType<qx::Vector2>());
    recorder.ReadOrWrite("mouseState", &state.mouseState, GetReflectedType<uint32_t>());
    recorder.ReadOrWrite("isTouchModeActive", &state.isTouchModeActive, GetReflectedType<bool>());
    recorder.ReadOrWrite("pressedButtons", &slots, GetReflectedType<std::vector<int>>());
    recorder.ReadOrWrite("buttonStates", &state.buttonStates, input_tables::ButtonStatesType());
    recorder.ReadOrWrite("axisStates", &state.axisStates, input_tables::AxisStatesType());
}

std::vector<qx_fuzz::Seed> MakeSeeds()
{
    std::filesystem::remove(GlobalInputsRecorder::kFilePath);
    {
        GlobalInputsRecorder recorder;
        InputsState state;
        std::vector<int> slots = {4, 44};
        state.buttonStates["Shoot"].isPressed = true;
        state.axisStates["MoveX"] = 0.5f;
        for (int frame = 0; frame < 3; ++frame)
        {
            state.mousePos = qx::Vector2(float(frame * 10), 20.0f);
            state.mouseState = uint32_t(frame);
            recorder.BeginFrame();
            Exchange(recorder, state, slots);
            recorder.EndFrame();
        }
        recorder.Term();
    }
    return {{"three_frames.yaml", qx_fuzz::ReadFile(GlobalInputsRecorder::kFilePath)}};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qx_fuzz::InitTypes();
    qx_fuzz::Workspace("input_replay");
    std::filesystem::create_directories(std::filesystem::path(GlobalInputsRecorder::kFilePath).parent_path());
    qx_fuzz::WriteSeedsWhenAsked(&MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qx_fuzz::WriteFile(GlobalInputsRecorder::kFilePath, data, size);
    GlobalInputsRecorder recorder;
    recorder.SetAsReading();
    InputsState state;
    std::vector<int> slots;
    for (int frame = 0; frame < 8; ++frame)
    {
        recorder.BeginFrame();
        Exchange(recorder, state, slots);
        recorder.EndFrame();
    }
    recorder.Term();
    return 0;
}
