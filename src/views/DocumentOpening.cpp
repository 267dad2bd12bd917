/*
 * Opens an item along one of two paths and turns a failure into an alert. Entries of applications
 * are looked up in the background and launched directly; other items, and entries that prove to be
 * no application, go to the workspace. Both paths carry a guarded window pointer, since the answer
 * may come after the window has closed, and then no sheet is shown.
 */
#include "views/DocumentOpening.h"

#include "model/SystemApplications.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/foundation/Tasks.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Error.h"

#include <QCoreApplication>
#include <QPointer>

#include <cerrno>

namespace qs::DocumentOpening {

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

QString opener()
{
    return quoted(QString::fromStdString(Workspace::openerProgram));
}

// The switch has no default, so a compiler can warn when a new reason lacks a text; the empty
// string at the end serves only values outside the enumeration.
QString reasonText(const WorkspaceOpenFailure& failure)
{
    using Reason = WorkspaceOpenFailure::Reason;
    switch (failure.reason) {
    case Reason::gone:
        return QStringLiteral("It is no longer available. If it was on a drive or a network share, it may have been "
                              "disconnected.");
    case Reason::brokenLink:
        return QStringLiteral("It is a link to an item that no longer exists.");
    case Reason::linkLoop:
        return QStringLiteral("It is a link that leads back to itself, so there is no item to open.");
    case Reason::tooDeep:
        return QStringLiteral("It is too deep inside its folders: its path is longer than the 4,096 bytes the system "
                              "lets an application open.");
    case Reason::unreachable:
        // The reason is not specific here, so the system's own text for the error number is shown.
        return Error::posix(failure.error).message();
    case Reason::noApplication:
        return QStringLiteral("No application is set to open this kind of item.");
    case Reason::openerNotStarted:
        // ENOENT means the program itself was not found, which the user can cure by installing it;
        // other errors get the general text with the system's message.
        if (failure.error == ENOENT)
            return QStringLiteral("Items are opened through the desktop\u2019s %1 program, which is not installed. "
                                  "The xdg-utils package provides it.")
                .arg(opener());
        // Both values go into one arg call, so a percent sign within the first cannot be taken for
        // the place of the second.
        return QStringLiteral("The desktop\u2019s %1 program could not be started: %2")
            .arg(opener(), Error::posix(failure.error).message());
    case Reason::openerFailed:
        // The desktop's own words win over the bare number. With no message, an exit status of 4
        // ends the sentence with "(status 4)".
        if (!failure.message.isEmpty())
            return QStringLiteral("The desktop reported: %1").arg(failure.message);
        return QStringLiteral("The desktop\u2019s %1 program reported a failure (status %2).")
            .arg(opener())
            .arg(failure.exitStatus);
    }
    return {};
}

} // namespace

Alert failureAlert(const FileURL& url, const WorkspaceOpenFailure& failure)
{
    Alert alert;
    alert.messageText = quoted(url.lastPathComponentDisplay()) + QStringLiteral(" could not be opened");
    alert.informativeText = reasonText(failure);
    return alert;
}

namespace {

void openInWorkspace(const FileURL& url, const QPointer<Window>& shownOn)
{
    // No failure value means the item opened. The window is tested when the answer arrives, not
    // when the request is made.
    Workspace::shared().open(url, shownOn, [url, shownOn](const std::optional<WorkspaceOpenFailure>& failure) {
        if (failure && shownOn)
            SheetPresenter::shared().begin(shownOn, failureAlert(url, *failure), nullptr);
    });
}

// An application's entry in an applications folder starts its application, as Open With
// starts one; the entry is read in the background. An entry that is no application (a link,
// say) goes to the workspace as any other file.
void startApplication(const FileURL& url, const QPointer<Window>& shownOn)
{
    // The URL and the window pointer are captured by value, as this function returns before the
    // lookup has answered.
    Tasks::shared().run(
        QCoreApplication::instance(),
        [url](const CancellationToken&) { return SystemApplications::application(url); },
        [url, shownOn](const std::optional<DesktopEntry>& application) {
            if (!application) {
                openInWorkspace(url, shownOn);
                return;
            }
            // The launch stands first in the condition, so the application is started even when
            // the window has gone; only the alert depends on the window.
            if (!DesktopApplications::shared().launch(*application, {}) && shownOn) {
                Alert alert;
                alert.messageText = quoted(application->name) + QStringLiteral(" could not be opened");
                alert.informativeText = QStringLiteral("Its desktop entry does not say how to start it.");
                SheetPresenter::shared().begin(shownOn, alert, nullptr);
            }
        });
}

} // namespace

void open(const FileURL& url, Window* window)
{
    // Guarded before either path starts, so that both can tell later whether the window still
    // exists.
    const QPointer<Window> shownOn(window);
    if (SystemApplications::isApplicationEntry(url))
        startApplication(url, shownOn);
    else
        openInWorkspace(url, shownOn);
}

} // namespace qs::DocumentOpening
