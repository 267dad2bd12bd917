/*
 * Keeps two bounded stacks of handlers; perform() takes the newest action off one and runs it.
 * state_ decides where a registration made by that handler lands, so undoing fills redo_ and
 * redoing refills undo_. performingName_ carries the action's name across.
 */
#include "platform/foundation/UndoManager.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace qs {

// At least one level, so that push() never drops the action it has just added.
UndoManager::UndoManager(int levels) : levels_(std::max(levels, 1)) { }

void UndoManager::registerUndo(const void* target, Handler handler)
{
    Action action{target, std::move(handler), state_ == State::idle ? QString() : performingName_};
    if (state_ == State::undoing) {
        push(redo_, std::move(action));
        return;
    }
    // Registrations made during a redo must keep the remaining redo actions, so only a fresh one
    // clears them.
    if (state_ == State::idle)
        redo_.clear();
    push(undo_, std::move(action));
}

void UndoManager::setActionName(const QString& name)
{
    std::deque<Action>& history = state_ == State::undoing ? redo_ : undo_;
    if (!history.empty())
        history.back().name = name;
}

void UndoManager::undo()
{
    perform(undo_, State::undoing);
}

void UndoManager::redo()
{
    perform(redo_, State::redoing);
}

void UndoManager::perform(std::deque<Action>& history, State state)
{
    // An undo() or redo() called from inside a handler does nothing, so handlers never nest.
    if (state_ != State::idle || history.empty())
        return;
    // Off the history before the handler runs: the handler may register, and may remove
    // actions of its own target.
    Action action = std::move(history.back());
    history.pop_back();
    // Restored also when the handler throws, so that a failed undo does not leave every
    // later registration going to the wrong history.
    QScopedValueRollback stateScope(state_, state);
    // Undoing "Move" leaves a redo action also named "Move", unless the handler sets another name.
    QScopedValueRollback nameScope(performingName_, action.name);
    action.handler();
}

QString UndoManager::undoActionName() const
{
    return undo_.empty() ? QString() : undo_.back().name;
}

QString UndoManager::redoActionName() const
{
    return redo_.empty() ? QString() : redo_.back().name;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + name;
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + name;
}

void UndoManager::removeAllActions(const void* target)
{
    const auto ofTarget = [target](const Action& action) { return action.target == target; };
    std::erase_if(undo_, ofTarget);
    std::erase_if(redo_, ofTarget);
}

void UndoManager::push(std::deque<Action>& history, Action action)
{
    history.push_back(std::move(action));
    // With levels_ at 3, a fourth action makes the size 4 and the oldest, at the front, goes.
    while (int(history.size()) > levels_)
        history.pop_front();
}

} // namespace qs
