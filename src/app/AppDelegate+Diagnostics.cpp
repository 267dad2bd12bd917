// Export Diagnostics: the report shown in full, then saved where the user chooses.
#include "app/AppDelegate.h"
#include "operations/OperationLog.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "update/AppUpdateChecker.h"

#include <QFileDialog>

namespace qs {

void AppDelegate::exportDiagnostics()
{
    if (!diagnosticReportBuilder)
        return;
    BrowserWindowController* key = keyController();
    DiagnosticEnvironment environment;
    environment.windows = int(controllers.size());
    environment.showsHiddenFiles = key ? key->showHiddenFiles : true;
    environment.automaticUpdateChecks = updates->checksAutomatically();
    // The report reads the program's information list, the kernel and the mount table: it is
    // made in the background and shown when it arrives.
    Tasks::shared().run(
        this,
        [builder = diagnosticReportBuilder, environment, log = OperationLog::shared().entries(),
            now = QDateTime::currentDateTimeUtc()](const CancellationToken&) { return builder(environment, log, now); },
        [this](const QString& report) {
            BrowserWindowController* pane = keyController();
            SheetPresenter::shared().begin(pane ? pane->browserWindow() : nullptr, DiagnosticsExport::reportAlert(report),
                whileAlive(this, [report](AppDelegate& app, const AlertResponse& response) {
                    if (response.buttonIndex() == 0)
                        app.saveDiagnostics(report);
                }));
        });
}

void AppDelegate::saveDiagnostics(const QString& report)
{
    std::optional<QString> path;
    if (chooseSaveLocation) {
        path = chooseSaveLocation(DiagnosticsExport::suggestedFileName);
    } else {
        const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), DiagnosticsExport::suggestedFileName,
            QStringLiteral("Plain Text (*.txt)"));
        if (!chosen.isEmpty())
            path = chosen;
    }
    if (!path)
        return;
    // The chosen folder may be on a slow or hung mount: the write runs in the background and
    // only its failure comes back.
    Tasks::shared().run(
        this, [report, chosen = *path](const CancellationToken&) { return DiagnosticsExport::save(report, chosen); },
        [](const std::optional<QString>& error) {
            if (!error)
                return;
            Alert alert;
            alert.style = AlertStyle::critical;
            alert.messageText = *error;
            SheetPresenter::shared().beginModal(std::move(alert), {});
        });
}

} // namespace qs
