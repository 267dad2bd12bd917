#include "app/QuillstackApp.h"

#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/DiagnosticReportCommand.h"
#include "app/DefaultsFrameStore.h"
#include "app/SingleInstance.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/KeyMonitor.h"
#include "platform/appkit/WindowServer.h"
#include "platform/foundation/Defaults.h"

#include <QApplication>
#include <QDir>

namespace qs {

int QuillstackApp::main(int argc, char** argv)
{
    // The report alone: no window, no display, and no hand-off to a program already running.
    if (DiagnosticReportCommand::isRequested(argc, argv))
        return DiagnosticReportCommand::run(argc, argv);
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(AppIdentity::displayName);
    QApplication::setApplicationVersion(AppIdentity::version());

    // A program already running for this user takes the request, and this one ends.
    if (SingleInstance::handOff(BrowserWindowController::launchDirectory()))
        return 0;

    WindowServer windows(std::make_unique<DefaultsFrameStore>(Defaults::standard()));
    KeyMonitor keys;
    ActionRouter router(windows);
    Application application;
    application.observe(windows);
    application.handleTerminationRequests();
    router.setApplicationResponder(&application);

    AppDelegate delegate;
    application.setDelegate(&delegate);

    SingleInstance instance;
    instance.onOpen = [&delegate](const std::optional<FileURL>& folder) {
        delegate.openHandedFolder(folder);
    };
    instance.listen();

    const int status = application.run();
    Defaults::standard().synchronize();
    return status;
}

} // namespace qs
