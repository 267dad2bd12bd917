/*
 * Provides the two ends of the export: an alert that shows the report, and the write that follows
 * once a file is chosen. Both take the report as text, so passing the same string to each saves
 * exactly what was shown. Neither calls the other; the caller runs the alert and picks the file in
 * between.
 */
#include "app/DiagnosticsExport.h"

#include "platform/appkit/SystemFont.h"
#include "platform/files/WholeFileWrite.h"
#include "platform/foundation/Error.h"

#include <QFontDatabase>
#include <QPlainTextEdit>

namespace qs::DiagnosticsExport {

namespace {
constexpr QSize reportViewSize{460, 260};
constexpr int reportFontPoints = 11;
} // namespace

Alert reportAlert(const QString& report)
{
    auto* view = new QPlainTextEdit;
    view->setPlainText(report);
    view->setReadOnly(true);
    // The size stays the same whatever the report's length; longer text scrolls.
    view->setFixedSize(reportViewSize);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setFrameShape(QFrame::StyledPanel);
    view->setFont(SystemFont::sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), reportFontPoints, QFont::Normal));
    view->setAccessibleName(QStringLiteral("Diagnostic report"));

    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("Export Diagnostics");
    alert.informativeText = QStringLiteral("This is everything the report contains. It is not sent anywhere; "
                                           "you choose where to save it and who to give it to.");
    alert.accessory = view;
    alert.buttons = {QStringLiteral("Save…"), QStringLiteral("Cancel")};
    return alert;
}

std::optional<QString> save(const QString& report, const FileURL& file)
{
    // Only Error becomes a returned message; another exception type would pass through to the
    // caller. An empty optional means success.
    try {
        writeWholeFile(file, report.toUtf8());
    } catch (const Error& error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace qs::DiagnosticsExport
