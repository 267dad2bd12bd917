// Sharing the selection, copying item paths as text, the title of the copy-paths item, and the
// "New File" submenu of the new-file templates.
#include "app/BrowserWindowController.h"
#include "platform/appkit/PlainText.h"

#include "browser/PaneRootView.h"

#include "commands/NewFileTemplates.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>

namespace qs {

namespace {

// The sheet for a mail message the desktop's mail helper could not make; nothing when it did.
std::optional<Alert> mailFailureAlert(const WorkspaceLauncher::Outcome& outcome)
{
    if (outcome.startError == 0 && outcome.exitStatus == 0)
        return std::nullopt;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = QStringLiteral("The items could not be shared by email.");
    if (outcome.startError != 0)
        alert.informativeText = QStringLiteral("The desktop\u2019s \u201cxdg-email\u201d program could not be started: %1")
                                    .arg(Error::posix(outcome.startError).message());
    else
        alert.informativeText = QStringLiteral("The desktop\u2019s \u201cxdg-email\u201d program reported a failure (status %1).")
                                    .arg(outcome.exitStatus);
    return alert;
}


// The menu's gap below the control it opens from.
constexpr int shareMenuGapBelow = 4;

} // namespace

void BrowserWindowController::shareSelection(QWidget* control)
{
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty()) {
        Beep::beep();
        return;
    }
    // Whether the desktop's mail helper is installed is looked up in the background; the menu
    // shows when the answer is in.
    Tasks::shared().run(
        this, [](const CancellationToken&) { return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty(); },
        [this, selection, control = QPointer<QWidget>(control)](bool canMail) {
            auto* menu = new QMenu(rootView);
            menu->setObjectName(QStringLiteral("shareMenu"));
            menu->setAttribute(Qt::WA_DeleteOnClose);
            if (canMail) {
                QAction* mail = menu->addAction(QStringLiteral("Email"));
                connect(mail, &QAction::triggered, this, [this, selection] {
                    std::vector<std::string> arguments {"xdg-email"};
                    for (const FileURL& url : selection) {
                        arguments.emplace_back("--attach");
                        arguments.push_back(url.path());
                    }
                    DesktopApplications::shared().launcher().launch(std::move(arguments),
                        whileAlive(this, [](BrowserWindowController& pane, const WorkspaceLauncher::Outcome& outcome) {
                            if (std::optional<Alert> alert = mailFailureAlert(outcome))
                                SheetPresenter::shared().begin(pane.window(), *alert, {});
                        }));
                });
            } else {
                menu->addAction(QStringLiteral("No Sharing Services Available"))->setEnabled(false);
            }
            if (control && control->isVisible()) {
                menu->popup(control->mapToGlobal(QPoint(0, control->height() + shareMenuGapBelow)));
                return;
            }
            // At the bottom edge of the file view the pane shows.
            QWidget* view = currentFileView();
            if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
                view = area->viewport();
            menu->popup(view ? view->mapToGlobal(QPoint(0, view->height())) : QCursor::pos());
        });
}

void BrowserWindowController::copyPaths(const std::vector<FileURL>& urls)
{
    if (urls.empty()) {
        Beep::beep();
        return;
    }
    // The paths' own bytes: a name that is not UTF-8 must still name its file when pasted.
    QByteArray paths;
    for (const FileURL& url : urls) {
        if (!paths.isEmpty())
            paths += '\n';
        paths += QByteArray::fromStdString(url.path());
    }
    // Text alone, never file URLs: with them, a paste into a folder would copy the items.
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.writeBytes(paths);
}

QString BrowserWindowController::pathnameMenuTitle(const std::vector<FileURL>& urls)
{
    if (urls.size() == 1)
        return QStringLiteral("Copy \"%1\" as Pathname").arg(PlainText::menuName(urls.front().lastPathComponentDisplay()));
    return QStringLiteral("Copy %1 Items as Pathnames").arg(urls.size());
}

void BrowserWindowController::makeNewFileSubmenu(QMenu* menu, Responder* target)
{
    menu->setTitle(QStringLiteral("New File"));
    ActionRouter* router = ActionRouter::shared();
    for (size_t index = 0; index < newFileTemplates.size(); ++index) {
        QAction* item = menu->addAction(newFileTemplates[index].title);
        item->setData(int(index));
        if (router)
            router->bind(item, QStringLiteral("createNewFile:"), target);
        else if (target)
            QObject::connect(item, &QAction::triggered, target,
                [target, item] { target->tryToPerform(QStringLiteral("createNewFile:"), item); });
    }
}

} // namespace qs
