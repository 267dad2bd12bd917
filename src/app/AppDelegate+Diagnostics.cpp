// Export Diagnostics: the report shown in full, then saved where the user chooses.
#include "app/AppDelegate.h"
#include "platform/appkit/SavePanel.h"
#include "operations/OperationLog.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "update/AppUpdateChecker.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qs {

namespace {

struct DiagnosticsToSave {
    QString report;
    // Where the save panel starts: Documents, or home without one.
    QString startFolder;
};

QString diagnosticsStartFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

void AppDelegate::exportDiagnostics()
{
    if (!diagnosticReportBuilder)
        return;
    BrowserWindowController* key = keyController();
    DiagnosticEnvironment environment;
    environment.windows = int(controllers.size());
    environment.showsHiddenFiles = key ? key->showHiddenFiles : true;
    environment.automaticUpdateChecks = updates->checksAutomatically();
    environment.updateSource = updates->settings().host;
    // The report reads the program's information list, the kernel and the mount table, and the
    // save panel's folder is looked for on the disk: both are made in the background and the
    // report is shown when they arrive.
    Tasks::shared().run(
        this,
        [builder = diagnosticReportBuilder, environment, log = OperationLog::shared().entries(),
            now = QDateTime::currentDateTimeUtc()](const CancellationToken&) {
            return DiagnosticsToSave {builder(environment, log, now), diagnosticsStartFolder()};
        },
        [this](const DiagnosticsToSave& made) {
            BrowserWindowController* pane = keyController();
            SheetPresenter::shared().begin(pane ? pane->browserWindow() : nullptr, DiagnosticsExport::reportAlert(made.report),
                whileAlive(this, [made](AppDelegate& app, const AlertResponse& response) {
                    if (response.buttonIndex() == 0)
                        app.saveDiagnostics(made.report, QDir(made.startFolder).filePath(DiagnosticsExport::suggestedFileName));
                }));
        });
}

void AppDelegate::saveDiagnostics(const QString& report, const QString& suggestedPath)
{
    if (chooseSaveLocation) {
        if (const std::optional<QString> path = chooseSaveLocation(suggestedPath))
            writeDiagnostics(report, FileURL::fromPath(*path));
        return;
    }
    const FileURL suggested = FileURL::fromPath(suggestedPath.toLocal8Bit().toStdString());
    SavePanel::Request request {suggested.deletingLastPathComponent().asDirectory(), suggested.lastPathComponentDisplay(),
        QStringLiteral("Export Diagnostics")};
    BrowserWindowController* pane = keyController();
    SavePanel::shared().begin(pane && pane->browserWindow() ? pane->browserWindow()->contentView() : nullptr, request,
        whileAlive(this, [report](AppDelegate& app, const std::optional<FileURL>& chosen) {
            if (chosen)
                app.writeDiagnostics(report, *chosen);
        }));
}

void AppDelegate::writeDiagnostics(const QString& report, const FileURL& file)
{
    // The chosen folder may be on a slow or hung mount: the write runs in the background and
    // only its failure comes back.
    Tasks::shared().run(
        this, [report, file](const CancellationToken&) { return DiagnosticsExport::save(report, file); },
        [path = file.displayString()](const std::optional<QString>& error) {
            if (!error)
                return;
            Alert alert;
            alert.style = AlertStyle::critical;
            alert.messageText = QStringLiteral("The diagnostic report was not saved");
            alert.informativeText = QStringLiteral("It could not be written to \u201C%1\u201D: %2").arg(path, *error);
            SheetPresenter::shared().beginModal(std::move(alert), {});
        });
}

} // namespace qs
