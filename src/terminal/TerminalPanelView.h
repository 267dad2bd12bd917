#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace qs {

class TerminalSession;

// The frame of a terminal: a 28-point header (symbol, title, what the session's start waits
// for, restart and, when a close callback is given, close), a separator, and the session's view
// taking the rest.
class TerminalPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 28;

    TerminalPanelView(const QString& title, const QString& symbol, TerminalSession* session,
        std::function<void()> onRestart, std::function<void()> onClose = {});

    TerminalSession* session() const { return m_session; }
    QToolButton* restartButton() const { return m_restart; }
    QToolButton* closeButton() const { return m_close; }
    // Says that the shell is starting, or that its folder does not answer; hidden otherwise.
    QLabel* startupLabel() const { return m_startup; }

    void restartTapped();
    void closeTapped();

private:
    void showStartup();

    TerminalSession* const m_session;
    const std::function<void()> m_onRestart;
    const std::function<void()> m_onCloseAction;
    QToolButton* m_restart = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_startup = nullptr;
};

} // namespace qs
