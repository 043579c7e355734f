// The input recorder on its own: the file's frames, replay of a recording (also one cut off
// by a crash), the file's folder, open failures, and a second scene taking the file over.

#include <catch2/catch.hpp>

#include "TestLogCapture.h"
#include "app/EngineTestSupport.h"
#include "input/GlobalInputsRecorder.h"
#include "input/InputTablesTypes.h"
#include "input/InputsState.h"
#include "scene/Scene.h"

#include <qx/yaml/Yaml.h>

#include <filesystem>
#include <string>

using engine_tests::ScratchWorkingFolder;

namespace
{
/// A recorder without a scene, switched on as "enableInputsRecording" would.
struct Recorder
{
    // Records unless reading is true. Nothing is opened here; the file is opened by a later Update
    // call.
    explicit Recorder(bool reading = false)
    {
        recorder.isEnabled = true;
        if (reading)
            recorder.SetAsReading();
    }
    // Term runs at scope end, so the next Recorder of a test starts with no earlier holder of the
    // file, unless a test keeps two alive on purpose.
    ~Recorder() { recorder.Term(); }

    /// One fixed update that exchanges an int under "value" first (as the scene input does).
    void Update(int& value)
    {
        // The exchange comes before the recorder's own Update, and that Update is what opens the
        // file. So the value of update 1 meets no open file and is lost, and the value of update 2
        // lands in frame 0.
        recorder.ReadOrWrite("value", &value, GetReflectedType<int32_t>());
        recorder.Update();
    }

    GlobalInputsRecorder recorder;
};

// Counts the elements of the top-level sequence. Empty text is accepted as zero frames, since an
// empty document has no sequence at its root. Text that does not parse, or has another root, ends
// the test here.
size_t FramesIn(const std::string& text)
{
    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, text));
    REQUIRE((text.empty() || tree.Root().IsSeq()));
    return tree.Root().NumChildren();
}
} // namespace

TEST_CASE("The recorder writes one element per update after the first and replays each value in its update", "[input]")
{
    ScratchWorkingFolder folder("input", std::filesystem::path(QX_TEST_DATA_DIR) / "engine", "recorder-frames");
    // The folder must not exist yet, or the later read would not show that the recorder makes it.
    REQUIRE_FALSE(std::filesystem::exists("temp"));
    {
        Recorder r;
        for (int update = 1; update <= 4; ++update)
        {
            int value = update * 10;
            r.Update(value);
        }
        // "temp/" was made; updates 2-4 wrote frames 0-2, each with the value of its update.
        const std::string text = folder.ReadFile("temp/inputs.yaml");
        // The recorder is still alive here, so this also checks that finished frames reach the
        // file without waiting for Term.
        CHECK(FramesIn(text) == 3);
        // rfind with position 0 can match at the start alone, so this is a "starts with" test:
        // frame 0 holds 20, the value of update 2.
        CHECK(text.rfind("- value: 20\n", 0) == 0);
        CHECK(text.find("- value: 40\n") != std::string::npos);
        CHECK(text.find("value: 10") == std::string::npos);
    }
    {
        Recorder r(true);
        for (int update = 1; update <= 6; ++update)
        {
            // -1 is not a recorded value, so an update that read nothing can be told from one that
            // did.
            int value = -1;
            r.Update(value);
            INFO("update " << update);
            // Nothing to read before the file opens and past its end: the value stays.
            CHECK(value == (update >= 2 && update <= 4 ? update * 10 : -1));
        }
        // Six updates ran but three frames existed, so the count follows the frames read and not
        // the updates made.
        CHECK(r.recorder.GetReplayedFramesCount() == 3);
    }
}

TEST_CASE("A recording cut off inside its last frame replays its complete frames with one warning", "[input]")
{
    ScratchWorkingFolder folder("input", std::filesystem::path(QX_TEST_DATA_DIR) / "engine", "recorder-cut");
    // The third frame has a whole "value: 3" line but stops inside its next key, with no colon or
    // line end. It must be dropped as a whole, not replayed with the part that can be read.
    folder.WriteFile("temp/inputs.yaml", "- value: 1\n  other: 5\n- value: 2\n- value: 3\n  oth");
    qxtest::LogCapture log;
    Recorder r(true);
    int seen[5] = {};
    for (int update = 0; update < 5; ++update)
    {
        int value = 0;
        r.Update(value);
        seen[update] = value;
    }
    // Index 0 is the update that opens the file, so frame 0 shows up at index 1. Index 3 would be
    // the cut frame; 0 there proves that its readable 3 was not used.
    CHECK(seen[1] == 1);
    CHECK(seen[2] == 2);
    CHECK(seen[3] == 0);
    CHECK(r.recorder.GetReplayedFramesCount() == 2);
    // The total comes first and the text second: together they show that the one warning is the
    // cut-off message.
    CHECK(log.Count(LogLevel::Warning) == 1);
    CHECK(log.Count(LogLevel::Warning, "cut-off frame: replaying its 2 complete frames") == 1);
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("A recording file that cannot be opened is retried every update and reported once", "[input]")
{
    ScratchWorkingFolder folder("input", std::filesystem::path(QX_TEST_DATA_DIR) / "engine", "recorder-open");
    qxtest::LogCapture log;
    SECTION("replaying without a file")
    {
        Recorder r(true);
        for (int update = 0; update < 4; ++update)
        {
            int value = 7;
            r.Update(value);
            CHECK(value == 7);
        }
        CHECK_FALSE(r.recorder.IsOpen());
        // Four updates failed to open the file, yet the log has one line for them.
        CHECK(log.Count(LogLevel::Warning, "Failed to open 'temp/inputs.yaml' for replay") == 1);
        // The file appears: the next update opens it.
        folder.WriteFile("temp/inputs.yaml", "- value: 99\n");
        int value = 0;
        // This update opens the file after its exchange has passed, so 99 arrives with the second
        // call below.
        r.Update(value);
        CHECK(r.recorder.IsOpen());
        r.Update(value);
        CHECK(value == 99);
    }
    SECTION("recording where \"temp\" is a file")
    {
        // With a plain file named "temp" in the way, the folder cannot be made and the path below
        // it cannot be opened.
        folder.WriteFile("temp", "not a folder");
        Recorder r;
        for (int update = 0; update < 4; ++update)
        {
            int value = 1;
            r.Update(value);
        }
        CHECK_FALSE(r.recorder.IsOpen());
        CHECK(log.Count(LogLevel::Warning, "Failed to open 'temp/inputs.yaml' for recording") == 1);
        // The blocking file must survive the attempts, neither replaced by a folder nor written
        // to.
        CHECK(folder.ReadFile("temp") == "not a folder");
    }
}

TEST_CASE("A scene that opens the recording takes it from the scene that held it, which stops", "[input]")
{
    ScratchWorkingFolder folder("input", std::filesystem::path(QX_TEST_DATA_DIR) / "engine", "recorder-takeover");
    qxtest::LogCapture log;
    Recorder first;
    int value = 1;
    first.Update(value);
    // The second update puts a frame with value 1 in the file, which gives the take-over something
    // to discard.
    first.Update(value);
    REQUIRE(first.recorder.IsOpen());
    {
        Recorder second;
        int other = 2;
        second.Update(other);
        CHECK(second.recorder.IsOpen());
        CHECK_FALSE(first.recorder.IsOpen());
        // Being disabled, not just closed, keeps the first recorder from opening the file again at
        // its next update and taking it back.
        CHECK_FALSE(first.recorder.IsEnabled());
        CHECK(log.Count(LogLevel::Warning, "taken over by another scene") == 1);
        // The stopped recorder leaves the file alone.
        first.Update(value);
        first.Update(value);
        second.Update(other);
        second.Update(other);
        // Second made three updates: one opened the file and two wrote frames. The 1 written by
        // the first recorder is gone, so a take-over starts the file afresh.
        CHECK(folder.ReadFile("temp/inputs.yaml") == "- value: 2\n- value: 2\n");
    }
    // The holder is gone: a later recorder opens the file without a take-over, and the file
    // then holds only its frames, from frame 0.
    Recorder third;
    int thirds = 3;
    third.Update(thirds);
    CHECK(third.recorder.IsOpen());
    third.Update(thirds);
    // The log spans the whole test, so a count still at 1 means that opening the third recorder
    // added no warning.
    CHECK(log.Count(LogLevel::Warning, "taken over by another scene") == 1);
    CHECK(folder.ReadFile("temp/inputs.yaml") == "- value: 3\n");
}

TEST_CASE("A scene opened for editing never records nor replays", "[input]")
{
    ScratchWorkingFolder folder("input", std::filesystem::path(QX_TEST_DATA_DIR) / "engine", "recorder-edit");
    // The recording pass has to come first. Both passes share the folder, and the file written for
    // the reading pass would make the final existence check of a later recording pass fail.
    for (const bool reading : {false, true})
    {
        INFO("reading " << reading);
        if (reading)
            folder.WriteFile("temp/inputs.yaml", "- value: 5\n");
        auto scene = std::make_shared<Scene>();
        scene->Init(true);
        // The system is registered under its base type, so the cast is needed to reach the
        // recorder's own members.
        auto* recorder = dynamic_cast<GlobalInputsRecorder*>(scene->GetSystem<GlobalInputsState>());
        REQUIRE(recorder);
        recorder->isEnabled = true;
        if (reading)
            recorder->SetAsReading();
        // The isEnabled field was just set to true, so IsEnabled() must weigh more than that
        // field: here, that the scene was initialised for editing.
        CHECK_FALSE(recorder->IsEnabled());
        for (int update = 0; update < 3; ++update)
        {
            int value = 1;
            recorder->ReadOrWrite("value", &value, GetReflectedType<int32_t>());
            recorder->Update();
            // In the reading pass the file offers 5, so an unchanged 1 shows that no frame was
            // applied.
            CHECK(value == 1);
        }
        CHECK_FALSE(recorder->IsOpen());
        scene->Term();
        // Checked after Term, so a file created during shutdown would be noticed too.
        CHECK(std::filesystem::exists("temp/inputs.yaml") == reading);
    }
}

TEST_CASE("The named tables' text forms replace recorded names and add missing ones", "[input]")
{
    ButtonStatesTable buttons;
    buttons.emplace("Shoot", ButtonState{true, true, false});
    AxisStatesTable axes;
    axes.emplace("MoveX", 0.1f);
    axes.emplace("MoveY", -1.0f);

    qx::yaml::Tree tree;
    TextSerializerContext context;
    TextSerializer root(&context, tree.Root());
    TextSerializer buttonsNode = root.AppendChild("buttonStates");
    REQUIRE(input_tables::ButtonStatesType()->Serialize(buttonsNode, &buttons));
    TextSerializer axesNode = root.AppendChild("axisStates");
    REQUIRE(input_tables::AxisStatesType()->Serialize(axesNode, &axes));
    const std::string text = qx::yaml::EmitToString(tree.Root());
    CHECK(text.find("Shoot: [true, true, false]") != std::string::npos);
    // The float 0.1f must be written in short form, and the exact comparison of the axes further
    // down shows that this form reads back to the same float.
    CHECK(text.find("MoveX: 0.1\n") != std::string::npos);

    qx::yaml::Tree read;
    REQUIRE(qx::yaml::Parse(read, text));
    ButtonStatesTable readButtons;
    // Jump is not in the text and must survive the read, while the 5.0 stored for MoveX must be
    // replaced by 0.1. MoveY is missing from the table and must be added.
    readButtons.emplace("Jump", ButtonState{false, false, true});
    AxisStatesTable readAxes;
    readAxes.emplace("MoveX", 5.0f);
    TextSerializerContext readContext;
    REQUIRE(input_tables::ButtonStatesType()->Deserialize(TextSerializer(&readContext, read.Root()["buttonStates"]), &readButtons));
    REQUIRE(input_tables::AxisStatesType()->Deserialize(TextSerializer(&readContext, read.Root()["axisStates"]), &readAxes));
    CHECK(readButtons.at("Shoot") == ButtonState{true, true, false});
    CHECK(readButtons.at("Jump") == ButtonState{false, false, true});
    CHECK(readAxes == axes);

    qxtest::LogCapture log;
    qx::yaml::Tree bad;
    // Shoot has one flag instead of three. The read must return false, leave no half-filled Shoot
    // entry, and still go on to read Jump.
    REQUIRE(qx::yaml::Parse(bad, "Shoot: [true]\nJump: [false, true, false]\n"));
    ButtonStatesTable partial;
    CHECK_FALSE(input_tables::ButtonStatesType()->Deserialize(TextSerializer(&readContext, bad.Root()), &partial));
    CHECK(partial.size() == 1);
    CHECK(partial.at("Jump") == ButtonState{false, true, false});
}
