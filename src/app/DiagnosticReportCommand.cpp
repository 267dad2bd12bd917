/*
 * Answers a launch that asks for the diagnostic report on the command line. The argument scan
 * needs no Qt object, so it can run before an application object exists; run then creates one,
 * builds the text and turns the outcome of the write into the exit status.
 */
#include "app/DiagnosticReportCommand.h"

#include "app/AppIdentity.h"
#include "app/BrowserWindowController.h"
#include "info/DiagnosticReport.h"
#include "platform/foundation/Defaults.h"
#include "update/AppUpdateChecker.h"
#include "update/UpdateSettings.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <cstring>

namespace qs::DiagnosticReportCommand {

bool isRequested(int argc, char** argv)
{
    // Starts at 1 because argv[0] is the program's own name; the match is exact, at any later
    // position.
    for (int index = 1; index < argc; ++index)
        if (std::strcmp(argv[index], argument) == 0)
            return true;
    return false;
}

QString text()
{
    // A setting never stored counts as on.
    const bool checks = Defaults::standard().boolValue(AppUpdateChecker::checksKey).value_or(true);
    const DiagnosticReport::Environment environment = DiagnosticReport::currentEnvironment(
        0, BrowserWindowController::storedShowHiddenFiles(), checks, UpdateSettings::installed().host);
    return DiagnosticReport::build(environment, {}, QDateTime::currentDateTimeUtc());
}

int run(int argc, char** argv)
{
    // A core application: the information list is found beside the program, and no display
    // is needed.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(AppIdentity::displayName);
    const QByteArray report = (text() + QLatin1Char('\n')).toUtf8();
    // Output is buffered, so a full count from fwrite is not enough: a full disk may only show at
    // the flush. Either failure gives status 1.
    const bool written = std::fwrite(report.constData(), 1, size_t(report.size()), stdout) == size_t(report.size());
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace qs::DiagnosticReportCommand
