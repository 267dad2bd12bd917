#pragma once

#include "platform/appkit/Responder.h"

#include <QPointer>

class QWidget;

namespace qs {

// Stands in the responder chain for a focused text widget (a line edit or a text editor),
// which is not a responder itself, and answers the standard editing actions for it: "cut:",
// "copy:", "paste:", "delete:", "selectAll:", "undo:" and "redo:". So an Edit menu item
// or a key sent down the chain edits the text while text has the focus, and reaches the
// pane otherwise. Validation follows the widget: a selection to copy, text to paste, a step
// to undo, and no changes to a read-only field.
class TextEditingResponder : public Responder {
    Q_OBJECT
public:
    using Responder::Responder;

    static bool isTextWidget(const QWidget* widget);

    QWidget* widget() const { return m_widget; }
    void setWidget(QWidget* widget) { m_widget = widget; }

    bool respondsTo(const Selector& action) const override;
    void perform(const Selector& action, QObject* sender) override;
    bool validate(const Selector& action, QAction* item) override;

private:
    QPointer<QWidget> m_widget;
};

} // namespace qs
