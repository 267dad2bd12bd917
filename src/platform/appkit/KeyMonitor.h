#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QKeyEvent;

namespace qs {

// The local key-down monitors of the application: one application event filter that shows
// every key press to the registered monitors, in registration order, before any shortcut
// (menu key equivalent) and before the focused widget. A monitor that answers true consumes
// the key: no shortcut fires and no widget sees it. Presses of modifier keys alone are not
// shown, nor keys that go to an open menu (other popups, such as a field's proposals, are
// shown as the field's keys).
//
// Keys reach the filter first as a shortcut-override event (sent to the focused widget
// before shortcuts are matched); that is where the monitors run. The key press that follows
// a consumed key is swallowed; the next key's shortcut-override ends that wait.
class KeyMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(const QKeyEvent& event)>;
    using Token = quint64;

    // The running instance, or null before one is created.
    static KeyMonitor* shared();

    explicit KeyMonitor(QObject* parent = nullptr);
    ~KeyMonitor() override;

    Token addLocalKeyDownMonitor(Handler handler);
    void removeMonitor(Token token);

    // Runs after the monitors let a key pass and before shortcuts are matched: the action
    // router validates the menu items of that key here.
    void setBeforeKeyEquivalent(std::function<void(const QKeyEvent&)> hook)
    {
        m_beforeKeyEquivalent = std::move(hook);
    }

    // Runs the monitors on a key as the filter does; true when one consumed it.
    bool dispatch(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Monitor {
        Token token;
        Handler handler;
    };
    std::vector<Monitor> m_monitors;
    Token m_nextToken = 1;
    std::function<void(const QKeyEvent&)> m_beforeKeyEquivalent;
    // The key (code and modifiers) whose press is still to be swallowed, 0 when none.
    int m_swallowKey = 0;
    int m_swallowModifiers = 0;
};

} // namespace qs
