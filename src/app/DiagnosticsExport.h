#pragma once

#include "operations/OperationLog.h"
#include "platform/appkit/Alert.h"
#include "platform/foundation/FileURL.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qs {

// What the diagnostic report says about the running program besides its operation log.
struct DiagnosticEnvironment {
    int windows = 0; // panes, hosts and guests
    bool showsHiddenFiles = true;
    bool automaticUpdateChecks = true;
    QString updateSource; // the download host; empty when this copy has none
};

// Makes the report's text from the environment, a copy of the operation log and the time.
using DiagnosticReportBuilder = std::function<QString(
    const DiagnosticEnvironment& environment, const std::vector<OperationLog::Entry>& log, const QDateTime& now)>;

// Showing the report and saving it where the user chooses.
namespace DiagnosticsExport {

inline const QString suggestedFileName = QStringLiteral("Quillery Diagnostics.txt");

// The alert that shows the whole report, read-only, with "Save…" and "Cancel".
Alert reportAlert(const QString& report);
// Writes the report as UTF-8, whole or not at all, at the path's own bytes. The error's text
// when that failed. Reads and writes the disk: call it in the background.
std::optional<QString> save(const QString& report, const FileURL& file);

} // namespace DiagnosticsExport

} // namespace qs
