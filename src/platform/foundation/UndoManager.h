#pragma once

#include <QString>

#include <deque>
#include <functional>

namespace qs {

// An undo history of actions, each a handler registered for a target under an action name.
// Undoing runs the newest undo action's handler; whatever the handler registers meanwhile
// becomes the redo action (and while redoing, the new undo action), so a handler that
// registers its own opposite makes Undo and Redo alternate. A registration made outside an
// undo or a redo is a new user action: it empties the redo history.
//
// Each registration is one level. Both histories hold at most `levels` actions; a new one
// beyond that drops the oldest. Used on the main thread only.
class UndoManager {
public:
    using Handler = std::function<void()>;

    // The depth an undo history of a window's file operations keeps.
    static constexpr int standardLevels = 100;

    explicit UndoManager(int levels = standardLevels);
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Registers an action for target (an identity only, never dereferenced). While undoing
    // it goes to the redo history, else to the undo history; either way it takes the name of
    // the action being undone or redone, or none, until setActionName.
    void registerUndo(const void* target, Handler handler);
    // Names the action registered last: the newest redo action while undoing, else the newest
    // undo action. Does nothing when that history is empty.
    void setActionName(const QString& name);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Runs the newest undo (redo) action's handler, after taking the action off its history.
    // Does nothing when there is none, or while an undo or redo is running.
    void undo();
    void redo();
    bool isUndoing() const { return state_ == State::undoing; }
    bool isRedoing() const { return state_ == State::redoing; }

    // The names of the actions Undo and Redo would run; empty when there is none or it has
    // no name.
    QString undoActionName() const;
    QString redoActionName() const;
    // Menu titles: "Undo " and the name, or "Undo" alone when there is no name; the same
    // with "Redo".
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    // Drops every undo and redo action registered for target.
    void removeAllActions(const void* target);

    int undoCount() const { return int(undo_.size()); }
    int redoCount() const { return int(redo_.size()); }

private:
    enum class State { idle, undoing, redoing };
    struct Action {
        const void* target = nullptr;
        Handler handler;
        QString name;
    };
    void push(std::deque<Action>& history, Action action);
    void perform(std::deque<Action>& history, State state);

    int levels_;
    std::deque<Action> undo_; // oldest first
    std::deque<Action> redo_; // oldest first
    State state_ = State::idle;
    QString performingName_; // the name of the action being undone or redone
};

} // namespace qs
