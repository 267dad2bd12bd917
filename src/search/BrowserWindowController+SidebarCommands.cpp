// The sidebar's context menu and its commands, and the volume commands: ejecting a drive
// (every pane steps off it first) and moving off a folder that went away with a volume.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/SessionStore.h"
#include "info/InfoWindowController.h"
#include "model/VolumeEject.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/FileSystem.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "search/SidebarNode.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QMenu>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs {

void BrowserWindowController::showSidebarContextMenu(const QPoint& point)
{
    const int row = sidebarOutline->rowAt(point);
    SidebarNode* node = sidebarSource && row >= 0 ? sidebarSource->node(sidebarOutline->itemAtRow(row)) : nullptr;
    auto* menu = new QMenu(sidebarOutline);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    populateSidebarContextMenu(*menu, node);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(sidebarOutline->viewport()->mapToGlobal(point));
}

void BrowserWindowController::populateSidebarContextMenu(QMenu& menu, SidebarNode* clicked)
{
    menu.clear();
    if (!clicked)
        return;
    const std::shared_ptr<SidebarNode> node = clicked->shared_from_this();
    const auto add = [&](const QString& title, std::function<void(BrowserWindowController&)> run, bool enabled = true) {
        QAction* item = menu.addAction(title);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, this,
            whileAlive(this, [run = std::move(run)](BrowserWindowController& pane) { run(pane); }));
        return item;
    };
    add(QStringLiteral("Open"), [node](BrowserWindowController& pane) { pane.openSidebarNode(*node); });
    if (!node->kind.isFolder())
        return;
    const FileURL url = FileURL::fromPath(node->url.path(), true);
    add(QStringLiteral("Get Info"), [url](BrowserWindowController& pane) {
        Window* shown = pane.window();
        InfoWindowController::show({url}, shown ? shown->contentView()->window() : nullptr);
    });
    add(QStringLiteral("Copy \"") + PlainText::menuName(node->name) + QStringLiteral("\" as Pathname"),
        [url](BrowserWindowController&) { copyPaths({url}); });
    QAction* tab = add(QStringLiteral("Open in New Tab"), [](BrowserWindowController&) { });
    QAction* window = add(QStringLiteral("Open in New Window"), [](BrowserWindowController&) { });
    tab->setData(QVariant::fromValue(url));
    window->setData(QVariant::fromValue(url));
    QObject::disconnect(tab, nullptr, this, nullptr);
    QObject::disconnect(window, nullptr, this, nullptr);
    QObject::connect(tab, &QAction::triggered, this,
        whileAlive(this, [tab](BrowserWindowController& pane) { pane.openInNewTab(tab); }));
    QObject::connect(window, &QAction::triggered, this,
        whileAlive(this, [window](BrowserWindowController& pane) { pane.openInNewWindow(window); }));
    if (!node->cachedIsExpandable) {
        node->checkExpandabilityIfNeeded();
    } else if (*node->cachedIsExpandable) {
        const bool expanded = sidebarOutline->isItemExpanded(node.get());
        add(expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"), [node](BrowserWindowController& pane) {
            if (pane.sidebarOutline->isItemExpanded(node.get()))
                pane.sidebarOutline->collapseItem(node.get());
            else if (pane.sidebarOutline->rowForItem(node.get()) >= 0)
                pane.sidebarOutline->expandItem(node.get());
        });
    }
    if (volumeNodes.count(node->url)) {
        menu.addSeparator();
        add(QStringLiteral("Eject \u201C") + node->name + QStringLiteral("\u201D"), [node](BrowserWindowController& pane) {
            if (pane.volumeNodes.count(node->url))
                pane.ejectVolume(node->url, node->name);
        });
    }
    if (node->isFavorite) {
        menu.addSeparator();
        add(QStringLiteral("Remove from Sidebar"), [node](BrowserWindowController& pane) {
            std::vector<SidebarItem> items;
            for (const SidebarItem& item : pane.favoriteItems)
                if (item.url.path() != node->url.path())
                    items.push_back(item);
            if (items.size() == pane.favoriteItems.size())
                return;
            pane.setFavoriteItems(std::move(items));
            pane.reloadSidebar();
        });
    }
}

void BrowserWindowController::ejectVolume(const FileURL& url, const QString& name)
{
    if (busy) {
        Alert alert;
        alert.messageText = QStringLiteral("Wait for the operation to finish");
        alert.informativeText = QStringLiteral("A file operation is still running in this window.");
        SheetPresenter::shared().begin(window(), alert, {});
        return;
    }
    // One eject of a volume at a time, from whichever pane: the first answer decides. The
    // answer is taken even when this pane has closed meanwhile, so the volume is let go.
    if (!ejectingVolumes.insert(url.path()).second)
        return;
    app.leaveVolume(url);
    const auto eject = volumeEjector ? volumeEjector : VolumeEject::ejectInBackground;
    eject(url, QCoreApplication::instance(),
        [pane = QPointer<BrowserWindowController>(this), url, name](std::optional<Error> failure) {
            ejectingVolumes.erase(url.path());
            if (!pane)
                return;
            if (failure) {
                Alert alert;
                alert.messageText = QStringLiteral("\u201C") + name + QStringLiteral("\u201D was not ejected");
                alert.informativeText = VolumeEject::message(*failure, name);
                SheetPresenter::shared().begin(pane->window(), alert, {});
            }
            pane->reloadSidebar();
        });
}

void BrowserWindowController::handleVolumeUnmounted(bool shownFolderWasOnIt)
{
    if (location.kind() != Location::Kind::folder)
        return;
    // Whether the shown folder went with the volume, and where to go instead, is asked off the
    // main thread: a mount that is going away may answer late. A folder that lay on the volume
    // that went is gone whatever is left at its path: the bare mount point, which would show
    // as if the drive had been emptied, or the folders above it on the disk below.
    const FileURL shown = directory;
    const FileURL home = FileURL::fromPath(QDir::homePath(), true);
    Tasks::shared().run(
        this,
        [shown, home, shownFolderWasOnIt](const CancellationToken&) -> std::optional<SessionStore::Resolution> {
            if (shownFolderWasOnIt)
                return SessionStore::onDisconnectedDrive(shown, home);
            struct stat info {};
            if (FileSystem::current().statAt(AT_FDCWD, shown.path().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                return std::nullopt;
            return SessionStore::resolve(shown.path(), home);
        },
        whileAlive(this, [shown](BrowserWindowController& pane, std::optional<SessionStore::Resolution> resolution) {
            // The watcher and the mount table both tell of one unmount: the first answer moves
            // the pane, and the navigation it started stands for the second.
            if (!(pane.location == Location::folder(shown)) || pane.navigationTarget.isRunning())
                return;
            if (resolution)
                pane.leaveUnmountedFolder(shown, *resolution);
        }));
}

void BrowserWindowController::leaveUnmountedFolder(const FileURL& missing, const SessionStore::Resolution& resolution)
{
    directoryWatcher.stop();
    navigate(resolution.url, true);
    Alert alert;
    alert.messageText = QStringLiteral("A location is no longer available");
    alert.informativeText = resolution.note.value_or(
        QStringLiteral("\u201C") + missing.lastPathComponentDisplay() + QStringLiteral("\u201D was disconnected."));
    SheetPresenter::shared().begin(window(), alert, {});
}

} // namespace qs
