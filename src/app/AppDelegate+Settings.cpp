// The Settings command: one Settings window for the life of the delegate.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "platform/foundation/Defaults.h"
#include "settings/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qs {

// Builds the controller on the first call and hands back the same one afterwards; the reference is
// good while m_settings holds it.
SettingsWindowController& AppDelegate::settings()
{
    if (!m_settings) {
        m_settings = std::make_unique<SettingsWindowController>(*updates, Defaults::standard());
        // A folder opens in a new browser window, cascaded from the key pane's window when there
        // is one.
        m_settings->onShowFolder = [this](const FileURL& folder) { openBrowser(folder, Placement::window); };
    }
    return *m_settings;
}

void AppDelegate::showSettings()
{
    SettingsWindowController& controller = settings();
    controller.refresh();
    QWidget& window = *controller.window;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // move() places the frame's corner, so the frame is what gets centred: 600 wide in an area
        // of 1000 from 0, it starts at 200. This happens on every call, also for a window the user
        // moved.
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    // show() does nothing for a window already visible behind others, so it is raised and
    // activated too.
    window.raise();
    window.activateWindow();
}

} // namespace qs
