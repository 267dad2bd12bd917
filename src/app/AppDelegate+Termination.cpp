// The quit gate and the end of the program: a quit while file operations run asks first,
// then refuses, stops them, or waits for them; the last step saves the session and tears
// every pane down.
#include "app/AppDelegate.h"
#include "app/QuitGate.h"
#include "app/SessionStore.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Defaults.h"

#include <QPointer>
#include <QTimer>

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
    // A quit asked while an earlier one waits: the question that shows decides the first,
    // and a second Quit after the user agreed ends the program now, whatever still runs (an
    // operation whose stop cannot take effect in a mount that does not answer).
    if (quitPending)
        return TerminateReply::terminateNow;
    if (m_askingToQuit)
        return TerminateReply::terminateLater;
    const auto busy = QuitGate::busyAmong<BrowserWindowController>(controllers);
    if (busy.empty())
        return TerminateReply::terminateNow;
    askToQuit(busy);
    return TerminateReply::terminateLater;
}

void AppDelegate::askToQuit(const std::vector<QPointer<BrowserWindowController>>& busy)
{
    Window* window = busy.front()->browserWindow();
    if (window)
        window->makeKeyAndOrderFront();
    m_askingToQuit = true;
    m_quitQuestionWindow = window;
    QPointer<AppDelegate> self(this);
    SheetPresenter::shared().begin(window, QuitGate::quitAlert(QuitGate::questionAbout(busy)),
        [self](const AlertResponse& response) {
            if (self)
                self->quitQuestionAnswered(response);
            else
                answerQuit(false);
        });
}

bool AppDelegate::isAskingToQuitOn(const Window* window) const
{
    return m_askingToQuit && window && m_quitQuestionWindow == window;
}

void AppDelegate::quitQuestionAnswered(const AlertResponse& response)
{
    m_askingToQuit = false;
    m_quitQuestionWindow = nullptr;
    if (response.cancelled()) {
        // The window went away before the user answered. The request still waits: once the
        // window's close has run its course, the question is asked again where operations
        // still run, or the quit goes ahead when none does any more.
        QTimer::singleShot(0, this, [this] {
            const auto busy = QuitGate::busyAmong<BrowserWindowController>(controllers);
            if (busy.empty())
                answerQuit(true);
            else
                askToQuit(busy);
        });
        return;
    }
    if (response.buttonIndex() == 0) {
        userAgreedToQuit();
        return;
    }
    answerQuit(false);
    // A window whose close waited under the question closes now that it is answered.
    std::vector<QPointer<BrowserWindowController>> panes;
    for (const auto& pane : controllers)
        panes.emplace_back(pane.get());
    for (const auto& pane : panes)
        if (pane)
            pane->closeIfDoneWaiting();
}

void AppDelegate::userAgreedToQuit()
{
    const auto busy = QuitGate::busyAmong<BrowserWindowController>(controllers);
    if (busy.empty()) {
        answerQuit(true);
        return;
    }
    // The quit is answered when the last busy pane ends (setBusy), also a pane that becomes
    // busy while the quit waits. Their status lines say that the quit waits.
    quitPending = true;
    for (const auto& pane : busy)
        pane->terminateAfterOperationFinishes = true;
    QuitGate::stopOperations(busy);
    for (const auto& pane : busy)
        if (pane)
            pane->updateStatus();
}

void AppDelegate::operationDidEnd()
{
    // A question that shows stays until the user answers it, also when what it asks about
    // has ended meanwhile: its answer decides.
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
