#include "app/QuillstackApp.h"

#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/DiagnosticReportCommand.h"
#include "app/DefaultsFrameStore.h"
#include "app/SingleInstance.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DialogSheetPresenter.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Tasks.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace qs {

namespace {

// How long the end of the program waits for the background work it cancelled. Cancelled work
// stops at its next check, well within this; what is still running after it is blocked in a
// call that does not return (a mount that does not answer).
constexpr std::chrono::milliseconds backgroundWorkPatience {2000};

// A dialog shown without a window (a file chooser or a message box opened application-modal)
// owns itself until it closes. One still open at the end goes now, unanswered, while the
// application object it needs is still there.
void deleteWindowlessDialogs()
{
    std::vector<QPointer<QWidget>> windowless;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (!widget->parentWidget() && widget->testAttribute(Qt::WA_DeleteOnClose) && qobject_cast<QDialog*>(widget))
            windowless.emplace_back(widget);
    for (const QPointer<QWidget>& dialog : windowless)
        delete dialog.data();
}

} // namespace

int QuillstackApp::main(int argc, char** argv)
{
    // The report alone: no window, no display, and no hand-off to a program already running.
    if (DiagnosticReportCommand::isRequested(argc, argv))
        return DiagnosticReportCommand::run(argc, argv);
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(AppIdentity::displayName);
    QApplication::setApplicationVersion(AppIdentity::version());

    // The arguments as bytes (Qt has taken out its own): its text form would replace a name's
    // bytes that are not UTF-8.
    const std::vector<std::string> arguments(argv, argv + argc);

    // A program already running for this user takes the request, and this one ends.
    if (SingleInstance::handOff(BrowserWindowController::launchDirectory(arguments)))
        return 0;

    WindowServer windows(std::make_unique<DefaultsFrameStore>(Defaults::standard()));
    KeyMonitor keys;
    ActionRouter router(windows);
    Application application;
    application.observe(windows);
    application.handleTerminationRequests();
    router.setApplicationResponder(&application);

    AppDelegate delegate;
    delegate.launchArguments = arguments;
    application.setDelegate(&delegate);
    // The alerts: made after the windows and the delegate, so an alert still open at the end
    // goes first (unanswered), while its window and the application object are still there.
    DialogSheetPresenter alerts;
    SheetPresenter::install(&alerts);

    SingleInstance instance;
    delegate.serveLaterLaunches(instance);
    instance.listen();

    const int status = application.run();
    Defaults::standard().synchronize();
    // The background work stops before the objects it uses go (the panes, and after main the
    // program's shared tables). Work blocked in a call that does not return cannot be waited
    // for: the process then ends here, with the settings saved and nothing destroyed under it;
    // the journals recover what was under way at the next launch, as after any abrupt end.
    if (!Tasks::cancelAll(backgroundWorkPatience)) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    deleteWindowlessDialogs();
    return status;
}

} // namespace qs
