#pragma once
// UndoSystem: the editor's history of performed edits. Every edit is an UndoableAction that
// its maker performs and then hands over with AddDoneAction; the history owns it from then
// on. Edits registered between BeginAtomicAction and EndAtomicAction (pairs may nest) form one
// step, undone newest first and redone oldest first:
//
//     UndoSystem::AtomicActionScope step;   // closes the step on every path out of the scope
//     action->Do();
//     UndoSystem::Get()->AddDoneAction(std::move(action));
//
// Registering an edit drops the steps that were undone (redo is no longer possible). The
// history has no size limit and lives as long as the system.

#include "assets/UndoableAssetActions.h"
#include "core/System.h"
#include "reflection/Reflection.h"

#include <cstdint>
#include <memory>
#include <vector>

class UndoSystem : public System<UndoSystem>
{
    REFLECTED_CLASS(UndoSystem, SystemBase)

public:
    using UndoableAction = editor_utils::UndoableAction;

    /// Opens an atomic action for the length of a scope (nothing when no undo system runs).
    class AtomicActionScope
    {
    public:
        AtomicActionScope();
        ~AtomicActionScope();
        AtomicActionScope(const AtomicActionScope&) = delete;
        AtomicActionScope& operator=(const AtomicActionScope&) = delete;

    private:
        UndoSystem* m_system = nullptr;
    };

    UndoSystem() = default;
    /// Deletes every action still held, oldest first.
    ~UndoSystem() override;
    UndoSystem(const UndoSystem&) = delete;
    UndoSystem& operator=(const UndoSystem&) = delete;

    /// Takes an action its caller has already performed; never calls its Do. An action
    /// registered while a step is being undone or redone joins the history once that pass ends.
    void AddDoneAction(std::unique_ptr<UndoableAction>&& action);
    /// True when a step is done and can be undone.
    bool CanUndoOneAction() const { return lastDoneAction >= 0; }
    /// Undoes the newest done step; false when there is none.
    bool UndoOneAction();
    /// True when an undone step can be redone.
    bool CanRedoOneAction() const { return lastDoneAction + 1 < static_cast<int32_t>(actions.size()); }
    /// Redoes the oldest undone step; false when there is none.
    bool RedoOneAction();
    /// Opens a step; every action registered until the matching EndAtomicAction joins it.
    void BeginAtomicAction() { ++atomicDepth; }
    /// Closes the innermost open step; without an open one it logs an error and changes nothing.
    void EndAtomicAction();
    /// Closes every step still open, with an error line: a caller forgot its EndAtomicAction,
    /// and later edits must not join its step. The editor calls it once per frame.
    void CloseForgottenAtomicActions();

    /// Index of the newest done action; -1 when none is done.
    int32_t lastDoneAction = -1;
    /// Nesting depth of the open atomic actions.
    int32_t atomicDepth = 0;
    /// The step id the next registered action receives.
    int32_t atomicIndex = 0;
    /// The history, oldest first.
    std::vector<std::unique_ptr<UndoableAction>> actions;
    /// The step id of each action, at the same index.
    std::vector<int32_t> actionsAtomicIndex;

private:
    /// Appends an action to the history (the undone tail dropped first).
    void Append(std::unique_ptr<UndoableAction>&& action);
    /// Appends the actions registered during the pass that just ended.
    void AppendHeldActions();

    /// True while Undo or Do calls of a step run.
    bool m_inPass = false;
    /// Actions registered during the running pass.
    std::vector<std::unique_ptr<UndoableAction>> m_heldActions;
    /// The actions of a step whose undo is delayed, reused by every undo.
    std::vector<UndoableAction*> m_delayed;
};
