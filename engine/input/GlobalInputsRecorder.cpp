// The input recorder: the file, its frames and the exchange of values with them.

#include "input/GlobalInputsRecorder.h"

#include "core/Logging.h"
#include "input/GlobalInputsDebugWindow.h"
#include "input/InputDebugServices.h"
#include "math/Random.h"
#include "reflection/ReflectedTypeBase.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "serialization/Config.h"

#include <qx/yaml/Yaml.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace
{
// The recorder that holds the file: a scene that opens it takes it from any other.
GlobalInputsRecorder* g_fileOwner = nullptr;

// Collects the file in blocks until fread returns 0. That happens at the end of the file and on an
// error alike, so ferror decides the result; after a failure outText may hold part of the file.
bool ReadWholeFile(std::FILE* file, std::string& outText)
{
    outText.clear();
    char buffer[16384];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        outText.append(buffer, read);
    return std::ferror(file) == 0;
}
} // namespace

GlobalInputsRecorder::~GlobalInputsRecorder()
{
    CloseFile();
}

bool GlobalInputsRecorder::Init()
{
    // The seed is fixed even when recording is off, so every run starts from the same random
    // state.
    Random::SetSeed(0);
    bool enabled = false;
    // Both the lookup and the value must be true; a missing key leaves recording off.
    isEnabled = CfgTryGet("enableInputsRecording", &enabled, GetReflectedType<bool>()) && enabled;
    currentFrame = 0;
    m_updates = 0;
    return true;
}

// Values exchanged between two updates belong to one frame: each update closes the frame the
// previous one opened, then opens the next. On the first update no file is open, so EndFrame does
// nothing, BeginFrame opens the file and the frame index stays 0; the second update completes
// frame 0.
void GlobalInputsRecorder::Update()
{
    if (!IsEnabled())
        return;
    ++m_updates;
    EndFrame();
    BeginFrame();
}

void GlobalInputsRecorder::Term()
{
    // Logged before CloseFile, which clears the pointer tested here.
    if (file && !IsReading())
        LOG("Recorded %llu frames of %llu fixed updates into '%s'", static_cast<unsigned long long>(currentFrame),
            static_cast<unsigned long long>(m_updates), kFilePath);
    CloseFile();
}

bool GlobalInputsRecorder::IsEnabled() const
{
    if (!isEnabled)
        return false;
    const std::shared_ptr<Scene> owner = GetScene();
    // A recorder without a scene counts as enabled; one whose scene is being edited does not.
    return !owner || !owner->IsInEditMode();
}

void GlobalInputsRecorder::CloseFile()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    // A recorder that has lost the file must not clear the entry of the one now holding it. With
    // the pointer nulled above, Term and the destructor can both call this.
    if (g_fileOwner == this)
        g_fileOwner = nullptr;
}

bool GlobalInputsRecorder::OpenFile()
{
    if (GlobalInputsRecorder* holder = g_fileOwner; holder && holder != this)
    {
        LOG_WARNING("'%s' is taken over by another scene: the scene that held it stops %s", kFilePath,
                    holder->IsReading() ? "replaying" : "recording");
        holder->CloseFile();
        // Without this the old holder would reopen the file at its next update and take it back.
        holder->isEnabled = false;
    }

    const bool reading = IsReading();
    if (!reading)
    {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(kFilePath).parent_path(), error);
    }
    // Opening for recording empties the existing file. Binary mode keeps the line breaks exactly
    // as they were emitted, which the cut-off test in ParseRecording relies on.
    file = std::fopen(kFilePath, reading ? "rb" : "wb");
    if (!file)
    {
        // Retried at every update; said once.
        if (!m_openFailureLogged)
            LOG_WARNING("Failed to open '%s' for %s: %s", kFilePath, reading ? "replay" : "recording", std::strerror(errno));
        m_openFailureLogged = true;
        return false;
    }
    g_fileOwner = this;

    wholeContext = TextSerializerContext();
    wholeContext.yamlTree = std::make_shared<qx::yaml::Tree>();
    wholeSerializer = wholeContext.GetRoot();
    // The result is not passed on: after a failed parse the file stays open with an empty tree, so
    // later updates do not parse it again.
    if (reading)
        ParseRecording();
    return true;
}

bool GlobalInputsRecorder::ParseRecording()
{
    std::string text;
    if (!ReadWholeFile(file, text))
    {
        LOG_WARNING("Failed to read '%s': nothing is replayed", kFilePath);
        return false;
    }
    // Every frame ends with a line break; a file that does not was cut off inside its last
    // frame (the run that wrote it crashed), so only the complete frames before it replay.
    if (!text.empty() && text.back() != '\n')
    {
        // Finds the last dash that starts a line and keeps the text up to the break before it. "-
        // a: 1\n- b: 2\n- c" becomes "- a: 1\n- b: 2\n"; a lone unfinished frame leaves empty
        // text.
        const size_t lastElement = text.rfind("\n- ");
        const size_t keep = lastElement == std::string::npos ? 0 : lastElement + 1;
        text.resize(keep);
        // This tree only supplies the count for the warning; the kept text is parsed again below.
        qx::yaml::Tree probe;
        const size_t frames = qx::yaml::Parse(probe, text, kFilePath) ? probe.Root().NumChildren() : 0;
        LOG_WARNING("'%s' ends in a cut-off frame: replaying its %zu complete frames", kFilePath, frames);
    }
    qx::yaml::Tree& tree = *wholeContext.yamlTree;
    if (!qx::yaml::Parse(tree, text, kFilePath))
    {
        tree.Clear();
        LOG_WARNING("'%s' could not be parsed: nothing is replayed", kFilePath);
        return false;
    }
    // An empty file passes and replays zero frames.
    if (!text.empty() && !tree.Root().IsSeq())
    {
        tree.Clear();
        LOG_WARNING("'%s' does not hold a sequence of frames: nothing is replayed", kFilePath);
        return false;
    }
    wholeSerializer = wholeContext.GetRoot();
    LOG("Replaying %zu frames of '%s'", tree.Root().NumChildren(), kFilePath);
    return true;
}

size_t GlobalInputsRecorder::GetReplayedFramesCount() const
{
    return IsReading() && wholeContext.yamlTree ? wholeContext.yamlTree->Root().NumChildren() : 0;
}

void GlobalInputsRecorder::BeginFrame()
{
    const std::shared_ptr<Scene> owner = GetScene();
    if (owner && owner->IsInEditMode())
        return;
    if (!file && !OpenFile())
        return;

    // as_const selects the const Child, since a replay only looks frames up. An index past the
    // last frame is caught by the IsDefined test in ReadOrWrite.
    if (IsReading())
        currentFrameSerializer = std::as_const(wholeSerializer).Child(int(currentFrame));
    else
    {
        // While recording, the tree holds just the current frame, so its size does not grow with
        // the run. The file becomes one sequence because the emitted elements follow each other.
        wholeContext.yamlTree->Clear();
        wholeSerializer = wholeContext.GetRoot();
        currentFrameSerializer = wholeSerializer;
    }

    // The stop frame: the scene clock counts this update later in the same update.
    const GlobalInputsDebugWindow* debugWindow = GlobalInputsDebugWindow::Get();
    const int32_t stopAtFrame = debugWindow && debugWindow->settings ? debugWindow->settings->stopAtFrame : 0;
    const SceneTime* sceneTime = owner ? SceneSystem<SceneTime>::Get(owner) : nullptr;
    // With stopAtFrame 5 this matches while the clock still reads 4, which is during the fifth
    // update.
    if (stopAtFrame > 0 && sceneTime && sceneTime->updatesCount() + 1 == uint64_t(stopAtFrame))
    {
        LOG("Paused at stopFrame");
        InputDebugServices::SetPaused(true);
    }
}

void GlobalInputsRecorder::EndFrame()
{
    if (!file)
        return;
    if (!IsReading())
    {
        // Must precede the emptiness test and Emit, so that anything it adds still reaches this
        // frame.
        wholeSerializer.FlushRequiestedToSerialize();
        m_frameText.clear();
        // An update without values still writes an element. Otherwise later frames would move up
        // by one and replay too early.
        if (wholeContext.yamlTree->Root().NumChildren() == 0)
            m_frameText = "- {}\n";
        else
            qx::yaml::Emit(wholeContext.yamlTree->Root(), m_frameText);
        // One write per frame, flushed: the file is valid after every complete frame.
        if (std::fwrite(m_frameText.data(), 1, m_frameText.size(), file) != m_frameText.size() || std::fflush(file) != 0)
            LOG_WARNING("Failed to write a frame to '%s': %s", kFilePath, std::strerror(errno));
    }
    // Advances in both modes, and also after a failed write.
    ++currentFrame;
}

void GlobalInputsRecorder::ReadOrWrite(std::string_view key, void* value, ReflectedTypeBase* type)
{
    if (!file || !type || !value)
        return;
    if (IsReading())
    {
        // A missing frame or key leaves the caller's value as it was, so after the recording's end
        // values pass through unchanged.
        if (!currentFrameSerializer.IsDefined())
            return;
        const TextSerializer field = std::as_const(currentFrameSerializer).Child(key);
        if (field.IsDefined())
            type->Deserialize(field, value);
        return;
    }
    // Every value of the frame goes into element 0, so the frame is emitted as a single sequence
    // item.
    TextSerializer element = currentFrameSerializer.Child(0);
    TextSerializer field = element.AppendChild(key);
    type->Serialize(field, value);
}
