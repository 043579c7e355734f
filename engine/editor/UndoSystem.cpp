// The undo history: steps of actions, undone newest first (delayed actions last) and redone
// oldest first.

#include "editor/UndoSystem.h"

#include "core/Logging.h"

#include <utility>

REFLECT_BEGIN(UndoSystem)
REFLECT_END()

static SystemRegistrator<UndoSystem> undoSystemRegistrator("UndoSystem");

UndoSystem::AtomicActionScope::AtomicActionScope()
    : m_system(UndoSystem::Get())
{
    if (m_system)
        m_system->BeginAtomicAction();
}

UndoSystem::AtomicActionScope::~AtomicActionScope()
{
    // The system may have been closed while the scope was open: end only what is still open.
    if (m_system && m_system == UndoSystem::Get() && m_system->atomicDepth > 0)
        m_system->EndAtomicAction();
}

UndoSystem::~UndoSystem()
{
    for (std::unique_ptr<UndoableAction>& action : actions)
        action.reset();
}

void UndoSystem::AddDoneAction(std::unique_ptr<UndoableAction>&& action)
{
    if (!action)
        return;
    // Appending drops the undone tail, which may hold the action whose Undo or Do runs now.
    if (m_inPass)
    {
        m_heldActions.push_back(std::move(action));
        return;
    }
    Append(std::move(action));
}

void UndoSystem::Append(std::unique_ptr<UndoableAction>&& action)
{
    while (lastDoneAction + 1 < static_cast<int32_t>(actions.size()))
    {
        actions.pop_back();
        actionsAtomicIndex.pop_back();
    }
    actions.push_back(std::move(action));
    actionsAtomicIndex.push_back(atomicIndex);
    if (atomicDepth == 0)
        ++atomicIndex;
    lastDoneAction = static_cast<int32_t>(actions.size()) - 1;
}

void UndoSystem::AppendHeldActions()
{
    m_inPass = false;
    // Moved out first: an Append cannot start a pass, but keep the list stable regardless.
    std::vector<std::unique_ptr<UndoableAction>> held = std::move(m_heldActions);
    m_heldActions.clear();
    for (std::unique_ptr<UndoableAction>& action : held)
        Append(std::move(action));
}

bool UndoSystem::UndoOneAction()
{
    if (lastDoneAction < 0 || m_inPass)
        return false;
    m_inPass = true;
    const int32_t group = actionsAtomicIndex[lastDoneAction];
    m_delayed.clear();
    while (true)
    {
        UndoableAction* action = actions[lastDoneAction].get();
        if (action->NeedToDelayOnUndo())
            m_delayed.push_back(action);
        else
            action->Undo();
        const int32_t before = lastDoneAction--;
        if (before <= 0 || actionsAtomicIndex[lastDoneAction] != group)
            break;
    }
    for (UndoableAction* action : m_delayed)
        action->Undo();
    m_delayed.clear();
    AppendHeldActions();
    return true;
}

bool UndoSystem::RedoOneAction()
{
    if (!CanRedoOneAction() || m_inPass)
        return false;
    m_inPass = true;
    const int32_t group = actionsAtomicIndex[lastDoneAction + 1];
    do
    {
        actions[lastDoneAction + 1]->Do();
        ++lastDoneAction;
    } while (lastDoneAction + 1 < static_cast<int32_t>(actions.size()) && actionsAtomicIndex[lastDoneAction + 1] == group);
    AppendHeldActions();
    return true;
}

void UndoSystem::EndAtomicAction()
{
    if (atomicDepth <= 0)
    {
        LOG_ERROR("EndAtomicAction without an open atomic action");
        return;
    }
    if (--atomicDepth > 0)
        return;
    atomicIndex = actionsAtomicIndex.empty() ? 0 : actionsAtomicIndex.back() + 1;
}

void UndoSystem::CloseForgottenAtomicActions()
{
    if (atomicDepth <= 0)
        return;
    LOG_ERROR("An atomic undo action was left open (depth %d); it is closed now", atomicDepth);
    atomicDepth = 1;
    EndAtomicAction();
}
