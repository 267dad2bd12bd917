/*
 * Answers the editing actions by looking at the widget's class each time: a line edit, a rich text
 * editor and a plain text editor have no common base with these functions. validate() takes a
 * fresh TextState of the widget and judges the action by it, while perform() checks only
 * respondsTo() and then calls the widget. The widget sits in a QPointer, so once it is destroyed
 * isTextWidget() sees null and each action is declined.
 */
#include "platform/appkit/TextEditingResponder.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace qs {

namespace {

// What a text widget offers, whatever its class.
struct TextState {
    bool readOnly = false;
    bool hasSelection = false;
    // Only a line edit can turn this off; for the two editors it keeps its default.
    bool selectionCopyable = true;
    bool undoAvailable = false;
    bool redoAvailable = false;
};

// A null widget or one of another class fails every cast and gets the defaults, which offer no
// selection and no undo or redo.
TextState stateOf(const QWidget* widget)
{
    TextState state;
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
        state.readOnly = line->isReadOnly();
        state.hasSelection = line->hasSelectedText();
        // A password field never gives its text away.
        state.selectionCopyable = line->echoMode() == QLineEdit::Normal;
        state.undoAvailable = line->isUndoAvailable();
        state.redoAvailable = line->isRedoAvailable();
    } else if (auto* text = qobject_cast<const QTextEdit*>(widget)) {
        state.readOnly = text->isReadOnly();
        state.hasSelection = text->textCursor().hasSelection();
        state.undoAvailable = text->document()->isUndoAvailable();
        state.redoAvailable = text->document()->isRedoAvailable();
    } else if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        state.readOnly = plain->isReadOnly();
        state.hasSelection = plain->textCursor().hasSelection();
        state.undoAvailable = plain->document()->isUndoAvailable();
        state.redoAvailable = plain->document()->isRedoAvailable();
    }
    return state;
}

bool clipboardHasText()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// Without a selection, del() would remove the character after the cursor, hence the check for line
// edits; removeSelectedText() does nothing in that case.
void deleteSelection(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (line->hasSelectedText())
            line->del();
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        // textCursor() returns a copy, but an edit through the copy changes the widget's own
        // document.
        text->textCursor().removeSelectedText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->textCursor().removeSelectedText();
    }
}

} // namespace

bool TextEditingResponder::isTextWidget(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget);
}

bool TextEditingResponder::respondsTo(const Selector& action) const
{
    static const QStringList editing{"cut:", "copy:", "paste:", "delete:", "selectAll:", "undo:", "redo:"};
    return isTextWidget(m_widget) && editing.contains(action);
}

void TextEditingResponder::perform(const Selector& action, QObject*)
{
    if (!respondsTo(action))
        return;
    // Handled apart because "delete" is a C++ keyword, so no slot can have that name.
    if (action == QLatin1String("delete:")) {
        deleteSelection(m_widget);
        return;
    }
    // The three widget classes share these slot names: "copy:" calls copy(), and so on.
    const QByteArray slot = action.chopped(1).toLatin1();
    // The call by name goes through the meta-object and needs no cast to the actual class;
    // "selectAll:" loses its colon and runs selectAll().
    QMetaObject::invokeMethod(m_widget, slot.constData());
}

bool TextEditingResponder::validate(const Selector& action, QAction*)
{
    if (!respondsTo(action))
        return false;
    const TextState state = stateOf(m_widget);
    if (action == QLatin1String("copy:"))
        return state.hasSelection && state.selectionCopyable;
    if (action == QLatin1String("cut:"))
        return state.hasSelection && state.selectionCopyable && !state.readOnly;
    // A password field with a selection fails "cut:" but passes here, since deleting puts nothing
    // on the clipboard.
    if (action == QLatin1String("delete:"))
        return state.hasSelection && !state.readOnly;
    if (action == QLatin1String("paste:"))
        return !state.readOnly && clipboardHasText();
    if (action == QLatin1String("undo:"))
        return !state.readOnly && state.undoAvailable;
    if (action == QLatin1String("redo:"))
        return !state.readOnly && state.redoAvailable;
    // Selecting changes no text, so read-only and empty widgets allow it too.
    return true; // selectAll:
}

} // namespace qs
