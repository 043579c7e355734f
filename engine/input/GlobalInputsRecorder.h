#pragma once
// GlobalInputsRecorder: the scene system "GlobalInputsState" (order -1) that records, fixed
// update by fixed update, the outside values a scene's run reads into "temp/inputs.yaml", or
// plays a recording back in their place. Recording is switched on by the configuration key
// "enableInputsRecording"; replay by SetAsReading (the scene manager, for "Inputs/read from
// file" or a load asking for it). A scene opened for editing never records nor replays.
//
// The file is one YAML block sequence, one element per frame, appended and flushed at the
// end of each update, so it stays valid after any complete frame. Frame k holds what the
// parts after the recorder saw in the scene's update k + 1 and what the scene input saw in
// update k + 2; the first update opens the file and records no input. Every scene start also
// sets the random generator back to 0.

#include "scene/GlobalInputsState.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <cstdint>
#include <cstdio>
#include <string>

class GlobalInputsRecorder final : public GlobalInputsState
{
public:
    /// The recording's path, relative to the working folder.
    static constexpr const char* kFilePath = "temp/inputs.yaml";

    ~GlobalInputsRecorder() override;

    /// Restarts the random generator at 0 and reads "enableInputsRecording"; true.
    bool Init() override;
    /// When enabled: ends the current frame and begins the next.
    void Update() override;
    /// Closes the file.
    void Term() override;

    bool IsEnabled() const override;
    bool IsOpen() const override { return file != nullptr; }
    void ReadOrWrite(std::string_view key, void* value, ReflectedTypeBase* type) override;

    /// Opens the file when needed and points the frame cursor at the current frame; runs the
    /// stop-frame check.
    void BeginFrame();
    /// Writes the current frame (recording) and advances to the next.
    void EndFrame();

    /// The number of frames of the replayed recording.
    size_t GetReplayedFramesCount() const;

    TextSerializer currentFrameSerializer;
    TextSerializer wholeSerializer;
    TextSerializerContext wholeContext;
    uint64_t currentFrame = 0;
    std::FILE* file = nullptr;
    bool isEnabled = false;

private:
    bool OpenFile();
    void CloseFile();
    bool ParseRecording();

    bool m_openFailureLogged = false;
    uint64_t m_updates = 0;
    std::string m_frameText;
};
