#pragma once

#include "platform/appkit/Responder.h"

#include <QPointer>

class QWidget;

namespace qs {

// Stands in the responder chain for a window of the program that is not a browser window (the
// Settings window, an info window) while it is the active one, and answers the Window menu's
// actions for it: "performClose:" closes it, and the frame actions of FrameActions.h change
// its state where its title bar offers them.
class PlainWindowResponder : public Responder {
    Q_OBJECT
public:
    using Responder::Responder;

    // Whether the widget is such a window: a top-level window or dialog of its own that is
    // neither a browser frame nor modal (a sheet or an alert keeps the menus' actions away).
    static bool isPlainWindow(const QWidget* widget);

    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }

    bool respondsTo(const Selector& action) const override;
    void perform(const Selector& action, QObject* sender) override;
    bool validate(const Selector& action, QAction* item) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace qs
