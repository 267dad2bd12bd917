// The quit gate and the end of the program: a quit while file operations run asks first,
// then refuses, stops them, or waits for them; the last step saves the session and tears
// every pane down.
#include "app/AppDelegate.h"
#include "app/QuitGate.h"
#include "app/SessionStore.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Defaults.h"

#include <QPointer>

namespace qs {

namespace {

void answerQuit(bool shouldTerminate)
{
    if (Application* application = Application::shared())
        application->replyToApplicationShouldTerminate(shouldTerminate);
}

} // namespace

TerminateReply AppDelegate::applicationShouldTerminate()
{
    const auto busy = QuitGate::busyAmong<BrowserWindowController>(controllers);
    if (busy.empty())
        return TerminateReply::terminateNow;

    Window* window = busy.front()->browserWindow();
    if (window)
        window->makeKeyAndOrderFront();
    QPointer<AppDelegate> self(this);
    SheetPresenter::shared().begin(window, QuitGate::quitAlert(QuitGate::questionAbout(busy)),
        [self](const AlertResponse& response) {
            if (self && response.buttonIndex() == 0)
                self->userAgreedToQuit();
            else
                answerQuit(false);
        });
    return TerminateReply::terminateLater;
}

void AppDelegate::userAgreedToQuit()
{
    const auto busy = QuitGate::busyAmong<BrowserWindowController>(controllers);
    if (busy.empty()) {
        answerQuit(true);
        return;
    }
    // The quit is answered when the last busy pane ends (setBusy), also a pane that becomes
    // busy while the quit waits.
    quitPending = true;
    for (const auto& pane : busy)
        pane->terminateAfterOperationFinishes = true;
    QuitGate::stopOperations(busy);
}

void AppDelegate::operationDidEnd()
{
    if (!quitPending)
        return;
    const bool anyBusy = std::any_of(
        controllers.begin(), controllers.end(), [](const auto& pane) { return pane->busy; });
    if (anyBusy)
        return;
    quitPending = false;
    answerQuit(true);
}

void AppDelegate::applicationWillTerminate()
{
    // The session as shown now; nothing that closes afterwards changes what is stored.
    if (const auto session = currentSnapshot())
        SessionStore::save(*session, Defaults::standard());
    saveScheduler.isTerminating = true;
    for (const auto& pane : controllers)
        pane->tearDown();
}

} // namespace qs
