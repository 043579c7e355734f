// The undo history: step ids, undo newest first with delayed actions last, redo oldest first,
// the undone tail dropped by a new edit, edits registered while a step is being undone or
// redone, and atomic actions closed without being open or left open.

#include <catch2/catch.hpp>

#include "editor/UndoSystem.h"
#include "TestLogCapture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
/// Every Do, Undo and destruction of the actions of one test, in order.
using CallLog = std::vector<std::string>;

class RecordingAction final : public editor_utils::UndoableAction
{
public:
    RecordingAction(CallLog& inLog, std::string inName, bool inDelayed = false)
        : log(inLog)
        , name(std::move(inName))
        , delayed(inDelayed)
    {
    }
    ~RecordingAction() override { log.push_back("delete " + name); }
    void Do() override
    {
        log.push_back("do " + name);
        if (onDo)
            onDo();
    }
    void Undo() override
    {
        log.push_back("undo " + name);
        if (onUndo)
            onUndo();
    }
    bool NeedToDelayOnUndo() const override { return delayed; }

    CallLog& log;
    std::string name;
    bool delayed = false;
    std::function<void()> onDo;
    std::function<void()> onUndo;
};

/// A standalone undo system and the log of its actions.
struct UndoFixture
{
    /// Registers a new action (never performed here: registration must not perform it).
    RecordingAction& Add(const std::string& name, bool delayed = false)
    {
        auto action = std::make_unique<RecordingAction>(log, name, delayed);
        RecordingAction& ref = *action;
        undo.AddDoneAction(std::move(action));
        return ref;
    }
    /// The log since the last call.
    CallLog Take()
    {
        CallLog taken;
        taken.swap(log);
        return taken;
    }

    CallLog log;
    UndoSystem undo;
};
} // namespace

TEST_CASE("A fresh undo system has nothing to undo or redo", "[editor]")
{
    UndoFixture f;
    CHECK_FALSE(f.undo.CanUndoOneAction());
    CHECK_FALSE(f.undo.CanRedoOneAction());
    CHECK_FALSE(f.undo.UndoOneAction());
    CHECK_FALSE(f.undo.RedoOneAction());
    CHECK(f.undo.lastDoneAction == -1);
}

TEST_CASE("Single actions get ids 0, 1, 2 and are undone one at a time, newest first", "[editor]")
{
    UndoFixture f;
    f.Add("a");
    f.Add("b");
    f.Add("c");
    CHECK(f.Take().empty()); // registration calls no Do
    CHECK(f.undo.actionsAtomicIndex == std::vector<int32_t>{0, 1, 2});
    CHECK(f.undo.atomicIndex == 3);

    const struct
    {
        const char* undone;
        int32_t lastDone;
    } steps[] = {{"undo c", 1}, {"undo b", 0}, {"undo a", -1}};
    for (const auto& step : steps)
    {
        CAPTURE(step.undone);
        CHECK(f.undo.UndoOneAction());
        CHECK(f.Take() == CallLog{step.undone});
        CHECK(f.undo.lastDoneAction == step.lastDone);
        CHECK(f.undo.CanRedoOneAction());
    }
    CHECK_FALSE(f.undo.UndoOneAction());
    CHECK(f.Take().empty());

    // Redo runs Do only, oldest step first.
    CHECK(f.undo.RedoOneAction());
    CHECK(f.undo.RedoOneAction());
    CHECK(f.Take() == CallLog{"do a", "do b"});
    CHECK(f.undo.lastDoneAction == 1);
}

TEST_CASE("Nested atomic actions form one step: undone newest first, redone oldest first", "[editor]")
{
    UndoFixture f;
    f.Add("before");
    f.undo.BeginAtomicAction();
    f.Add("a");
    f.undo.BeginAtomicAction();
    f.Add("b");
    f.undo.EndAtomicAction();
    // An inner close only counts: the id stays.
    CHECK(f.undo.atomicIndex == 1);
    f.Add("c");
    f.undo.EndAtomicAction();
    CHECK(f.undo.actionsAtomicIndex == std::vector<int32_t>{0, 1, 1, 1});
    // The outermost close: one more than the newest id.
    CHECK(f.undo.atomicIndex == 2);
    f.Add("after");
    CHECK(f.undo.actionsAtomicIndex.back() == 2);

    CHECK(f.undo.UndoOneAction());
    CHECK(f.undo.UndoOneAction());
    CHECK(f.Take() == CallLog{"undo after", "undo c", "undo b", "undo a"});
    CHECK(f.undo.lastDoneAction == 0);
    CHECK(f.undo.RedoOneAction());
    CHECK(f.Take() == CallLog{"do a", "do b", "do c"});
    CHECK(f.undo.lastDoneAction == 3);
}

TEST_CASE("Closing the outermost atomic action on an empty history makes the next id 0", "[editor]")
{
    UndoFixture f;
    f.undo.atomicIndex = 7;
    f.undo.BeginAtomicAction();
    f.undo.EndAtomicAction();
    CHECK(f.undo.atomicIndex == 0);
}

TEST_CASE("A delayed action is undone after the others of its step", "[editor]")
{
    UndoFixture f;
    {
        UndoSystem::AtomicActionScope step;
        f.Add("A");
        f.Add("B", true);
        f.Add("C");
    }
    CHECK(f.undo.atomicDepth == 0);
    CHECK(f.undo.UndoOneAction());
    CHECK(f.Take() == CallLog{"undo C", "undo A", "undo B"});
    // Redo does not look at the delay.
    CHECK(f.undo.RedoOneAction());
    CHECK(f.Take() == CallLog{"do A", "do B", "do C"});
}

TEST_CASE("A new action drops the undone steps, newest first", "[editor]")
{
    UndoFixture f;
    f.Add("a");
    f.Add("b");
    f.Add("c");
    CHECK(f.undo.UndoOneAction());
    CHECK(f.undo.UndoOneAction());
    f.Take();
    f.Add("d");
    CHECK(f.Take() == CallLog{"delete c", "delete b"});
    CHECK_FALSE(f.undo.CanRedoOneAction());
    CHECK(f.undo.actions.size() == 2);
    CHECK(f.undo.actionsAtomicIndex == std::vector<int32_t>{0, 3});
    CHECK(f.undo.lastDoneAction == 1);
}

TEST_CASE("An action registered while a step is undone or redone joins the history after the pass", "[editor]")
{
    UndoFixture f;
    SECTION("during an undo the walked actions stay alive until the pass ends")
    {
        {
            UndoSystem::AtomicActionScope step;
            f.Add("a");
            f.Add("b").onUndo = [&f] { f.Add("made by undo"); };
        }
        f.Take();
        CHECK(f.undo.UndoOneAction());
        // Both undone before anything is deleted; then the new edit drops the undone step.
        CHECK(f.Take() == CallLog{"undo b", "undo a", "delete b", "delete a"});
        REQUIRE(f.undo.actions.size() == 1);
        CHECK(static_cast<RecordingAction&>(*f.undo.actions[0]).name == "made by undo");
        CHECK(f.undo.lastDoneAction == 0);
        CHECK_FALSE(f.undo.CanRedoOneAction());
    }
    SECTION("during a redo the new action follows the redone step")
    {
        f.Add("a").onDo = [&f] { f.Add("made by redo"); };
        f.Add("b");
        CHECK(f.undo.UndoOneAction());
        CHECK(f.undo.UndoOneAction());
        f.Take();
        CHECK(f.undo.RedoOneAction());
        // The undone "b" is dropped by the new edit once the redo of "a" is over.
        CHECK(f.Take() == CallLog{"do a", "delete b"});
        REQUIRE(f.undo.actions.size() == 2);
        CHECK(static_cast<RecordingAction&>(*f.undo.actions[1]).name == "made by redo");
        CHECK(f.undo.lastDoneAction == 1);
    }
}

TEST_CASE("Atomic actions closed without being open, or left open, are reported", "[editor]")
{
    UndoFixture f;
    qxtest::LogCapture log;
    SECTION("a close without an open action changes nothing")
    {
        f.Add("a");
        f.undo.EndAtomicAction();
        CHECK(log.Count(LogLevel::Error, "EndAtomicAction without an open atomic action") == 1);
        CHECK(f.undo.atomicDepth == 0);
        CHECK(f.undo.atomicIndex == 1);
        f.Add("b");
        CHECK(f.undo.actionsAtomicIndex == std::vector<int32_t>{0, 1});
    }
    SECTION("an action left open is closed, so later edits form steps of their own")
    {
        f.undo.BeginAtomicAction();
        f.undo.BeginAtomicAction();
        f.Add("forgotten");
        f.undo.CloseForgottenAtomicActions();
        CHECK(log.Count(LogLevel::Error, "atomic undo action was left open") == 1);
        CHECK(f.undo.atomicDepth == 0);
        f.Add("next");
        f.Add("another");
        CHECK(f.undo.actionsAtomicIndex == std::vector<int32_t>{0, 1, 2});
        // Nothing open: nothing reported.
        f.undo.CloseForgottenAtomicActions();
        CHECK(log.CountAtLeast(LogLevel::Error) == 1);
    }
    SECTION("the scope guard closes on an early return")
    {
        const auto edit = [&f](bool leaveEarly) {
            UndoSystem::AtomicActionScope step;
            f.Add("first");
            if (leaveEarly)
                return;
            f.Add("second");
        };
        edit(true);
        edit(false);
        CHECK(f.undo.atomicDepth == 0);
        CHECK(f.undo.actionsAtomicIndex == std::vector<int32_t>{0, 1, 1});
        CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    }
}
