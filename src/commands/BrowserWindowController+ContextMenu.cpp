// The file context menu: rebuilt each time it opens, after a right-click on an unselected item
// selected that item, from the rows of commands/ContextMenuRows.h; and its "Open With" menu over
// the desktop's applications (platform/desktop/DesktopApplications.h). Every row goes to the
// pane through the action router, so a row whose command the pane does not answer yet stays
// disabled.
#include "app/BrowserWindowController.h"

#include "commands/ContextMenuRows.h"
#include "model/FileItem.h"
#include "operations/TrashFolders.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/desktop/ApplicationIconFiles.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/files/Trash.h"
#include "platform/foundation/CountFormatter.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "platform/appkit/ColumnBrowser.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidgetAction>

#include <functional>

#include <unistd.h>

namespace qs {

namespace {

constexpr const char* contextRowDisabledProperty = "qsRowDisabled";

// Sends the item's action to the pane: through the router when there is one (it validates the
// item too), else straight to the pane's handler.
void bindToPane(QAction* item, const Selector& action, BrowserWindowController* pane)
{
    if (ActionRouter* router = ActionRouter::shared()) {
        router->bind(item, action, pane);
        return;
    }
    QObject::connect(item, &QAction::triggered, pane, [pane, item, action] {
        if (pane->respondsTo(action) && pane->validate(action, item))
            pane->perform(action, item);
    });
}

// A menu opened from the keyboard with nothing selected in sight opens this far inside the
// view's corner.
constexpr int contextMenuCornerInset = 8;

// The size of an application's icon in the Open With menu and list.
constexpr int applicationIconPixels = 16;

// Finds and decodes the applications' icons in the background and hands each to apply (by its
// position in icons) on the main thread while owner lives: a menu or a list opens at once and
// its icons appear when they are read.
void loadApplicationIcons(QObject* owner, const QStringList& icons, std::function<void(int, const QIcon&)> apply)
{
    const ApplicationIconFiles::Search search = ApplicationIconFiles::Search::current(applicationIconPixels);
    Tasks::shared().run(
        owner,
        [icons, search](const CancellationToken&) {
            std::vector<QImage> images;
            for (const QString& icon : icons)
                images.push_back(ApplicationIconFiles::load(icon, search));
            return images;
        },
        [apply = std::move(apply)](const std::vector<QImage>& images) {
            for (size_t index = 0; index < images.size(); ++index)
                if (!images[index].isNull())
                    apply(int(index), QIcon(QPixmap::fromImage(images[index])));
        });
}

std::vector<std::string> pathsOf(const std::vector<FileURL>& urls)
{
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const FileURL& url : urls)
        paths.push_back(url.path());
    return paths;
}

const DesktopEntry* applicationWithId(const DesktopApplicationIndex& index, const QString& id)
{
    for (const DesktopEntry& entry : index.allApplications())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

} // namespace

void BrowserWindowController::registerFileMenuActions()
{
    setActionHandler(QStringLiteral("openWith:"), [this](QObject* sender) { openWith(qobject_cast<QAction*>(sender)); });
    setActionHandler(QStringLiteral("openWithOther"), [this](QObject*) { openWithOther(); });
    setActionHandler(QStringLiteral("shareSelection"),
        [this](QObject* sender) { shareSelection(qobject_cast<QWidget*>(sender)); });
    // The context menu's row and the key map's Ctrl+Alt+C.
    for (const char* action : {"copySelectionPaths", "copyPaths"})
        setActionHandler(QString::fromLatin1(action), [this](QObject*) { copyPaths(selectedURLs()); });
    setActionHandler(QStringLiteral("tagColorClicked:"), [this](QObject* sender) { tagColorClicked(sender); });
    setActionHandler(QStringLiteral("editTagsForSelection"), [this](QObject*) { editTagsForSelection(); });
    setActionHandler(QStringLiteral("showContextMenuForSelection"), [this](QObject*) { showContextMenuAtSelection(); });
    DesktopApplications::shared().load();
}

void BrowserWindowController::showContextMenu(QWidget* view, const QPoint& viewportPoint)
{
    adoptRightClickedItem(view, viewportPoint);
    menuNeedsUpdate(contextMenu);
    if (contextMenu->isEmpty())
        return;
    const auto* area = qobject_cast<QAbstractScrollArea*>(view);
    contextMenu->popup((area ? area->viewport() : view)->mapToGlobal(viewportPoint));
}

void BrowserWindowController::showContextMenuAtSelection()
{
    const auto [viewport, point] = selectionMenuPlace();
    menuNeedsUpdate(contextMenu);
    if (contextMenu->isEmpty() || !viewport)
        return;
    contextMenu->popup(viewport->mapToGlobal(point));
}

std::pair<QWidget*, QPoint> BrowserWindowController::selectionMenuPlace() const
{
    // The first selected item's place in its view's viewport; the view's corner when it is not
    // in sight or nothing is selected.
    QAbstractItemView* view = nullptr;
    QRect place;
    switch (viewMode) {
    case ViewMode::list:
        view = table;
        if (const std::vector<int> rows = table->selectedRows(); !rows.empty())
            place = table->rectOfRow(rows.front());
        break;
    case ViewMode::icons:
    case ViewMode::gallery: {
        FileCollectionView* collection = viewMode == ViewMode::icons ? iconCollectionView : galleryFilmstrip;
        view = collection;
        if (const std::vector<int> numbers = collection->selectionIndexPaths(); !numbers.empty())
            place = collection->visualRect(collection->model()->index(numbers.front(), 0));
        break;
    }
    case ViewMode::columns:
        if (!columnBrowser)
            break;
        const int column = std::max(0, columnBrowser->selectedColumn());
        view = columnBrowser->columnView(column);
        if (const std::vector<int> rows = columnBrowser->selectedRowIndexes(column); view && !rows.empty())
            place = view->visualRect(view->model()->index(rows.front(), 0));
        break;
    }
    if (!view)
        return {nullptr, {}};
    const QRect shown = view->viewport()->rect();
    const QPoint corner(shown.left() + contextMenuCornerInset, shown.top() + contextMenuCornerInset);
    return {view->viewport(), place.intersects(shown) ? shown.intersected(place).center() : corner};
}

void BrowserWindowController::adoptRightClickedItem(QWidget* view, const QPoint& viewportPoint)
{
    // A right-click on empty space of any view is about the folder: the selection goes, and the
    // menu offers the folder's rows.
    if (!rightClickHitsItem(view, viewportPoint)) {
        clearSelectionForFolderMenu(view);
        return;
    }
    if (view == table) {
        const int row = table->rowAt(viewportPoint);
        const std::vector<int> selected = table->selectedRows();
        if (std::binary_search(selected.begin(), selected.end(), row))
            return;
        table->selectRows({row}, false);
        return;
    }
    // On a row of the column view, the menu is about the selection as it is, whichever row was
    // clicked (its columns keep their selection on a right-press).
    auto* collection = qobject_cast<FileCollectionView*>(view);
    if (!collection || (collection != iconCollectionView && collection != galleryFilmstrip) || !collection->selectionModel())
        return;
    const QModelIndex index = collection->indexAt(viewportPoint);
    if (collection->selectionModel()->isSelected(index))
        return;
    // Exactly that item, without scrolling (the current index is left alone for that).
    collection->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    updateStatus();
}

bool BrowserWindowController::rightClickHitsItem(QWidget* view, const QPoint& viewportPoint) const
{
    if (view == table)
        return table->rowAt(viewportPoint) >= 0;
    if (view == columnBrowser.data())
        return columnBrowser->rowAt(viewportPoint).has_value();
    if (const auto* collection = qobject_cast<FileCollectionView*>(view))
        return collection->indexAt(viewportPoint).isValid();
    return false;
}

void BrowserWindowController::clearSelectionForFolderMenu(QWidget* view)
{
    if (view == table) {
        table->deselectAll();
    } else if (view == columnBrowser.data()) {
        // The first column's selection goes, and with it every column opened from it.
        if (QListView* first = columnBrowser->columnView(0))
            first->selectionModel()->clearSelection();
    } else if (auto* collection = qobject_cast<FileCollectionView*>(view); collection && collection->selectionModel()) {
        collection->selectionModel()->clearSelection();
    }
}

void BrowserWindowController::menuNeedsUpdate(QMenu* menu)
{
    if (!menu)
        return;
    if (menu->objectName() == QStringLiteral("columnHeader")) {
        populateColumnHeaderMenu(menu);
        return;
    }
    if (menu != contextMenu)
        return;

    // The submenus and the swatch row of the last opening go with their items.
    for (QAction* item : menu->actions()) {
        if (QMenu* submenu = item->menu())
            submenu->deleteLater();
        if (qobject_cast<QWidgetAction*>(item))
            item->deleteLater();
    }
    menu->clear();

    const std::vector<FileURL> selection = selectedURLs();
    ContextMenuRows::Facts facts;
    facts.selectionCount = int(selection.size());
    if (!selection.empty())
        facts.firstSelectedName = selection.front().lastPathComponentDisplay();
    if (const FileURL* folder = location.folderURL())
        facts.locationIsTrashFolder =
            TrashFolders::isTrash(*folder, Trash::current().locations().homeTrash, uint32_t(::getuid()));
    if (selection.size() == 1) {
        facts.browsableFolder = selectedBrowsableFolder();
        facts.selectionIsPackage = selectedPackage().has_value();
    }
    facts.directoryIsUbiquitous = directoryIsUbiquitous;
    if (directoryIsUbiquitous && !selection.empty()) {
        facts.allDownloaded = true;
        for (const FileURL& url : selection) {
            const CloudState state = FileItem::cloudState(url);
            facts.anyCloudOnly |= state == CloudState::cloudOnly;
            facts.allDownloaded &= state == CloudState::downloaded;
        }
    }
    facts.isShowingQuery = location.kind() != Location::Kind::folder;
    if (selection.empty())
        facts.pasteboardHasFileURLs = Pasteboard::general().hasFileURLs();
    else
        facts.pathnameTitle = pathnameMenuTitle(selection);

    using Row = ContextMenuRows::Row;
    auto addItem = [this](QMenu* into, const Row& row) {
        QAction* item = into->addAction(PlainText::menuTitle(row.title));
        if (row.represented)
            item->setData(QVariant::fromValue(*row.represented));
        if (!row.key.isEmpty())
            item->setShortcut(row.key);
        if (!row.enabled) {
            item->setProperty(contextRowDisabledProperty, true);
            item->setEnabled(false);
        }
        bindToPane(item, row.action, this);
    };
    for (const Row& row : ContextMenuRows::rows(facts)) {
        switch (row.kind) {
        case Row::Kind::item:
            addItem(menu, row);
            break;
        case Row::Kind::separator:
            menu->addSeparator();
            break;
        case Row::Kind::newFileSubmenu: {
            auto* submenu = new QMenu(row.title, menu);
            makeNewFileSubmenu(submenu, this);
            menu->addMenu(submenu);
            break;
        }
        case Row::Kind::openWithSubmenu:
            menu->addMenu(buildOpenWithSubmenu(selection, menu));
            break;
        case Row::Kind::newSubmenu: {
            auto* submenu = new QMenu(row.title, menu);
            for (const Row& inner : row.rows)
                addItem(submenu, inner);
            menu->addMenu(submenu);
            break;
        }
        case Row::Kind::tagSwatches:
            menu->addAction(tagSwatchMenuItem(menu));
            break;
        }
    }
    if (ActionRouter* router = ActionRouter::shared()) {
        router->watchMenu(menu);
        router->validateMenu(menu);
    }
}

QMenu* BrowserWindowController::buildOpenWithSubmenu(const std::vector<FileURL>& urls, QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Open With"), parent);
    if (urls.empty())
        return menu;
    DesktopApplications& applications = DesktopApplications::shared();
    applications.load();
    // The kind of the first item comes from its name (a folder's URL says it is one): nothing
    // is read from the disk while the menu opens.
    const FileURL& first = urls.front();
    const std::vector<DesktopEntry> found = DesktopApplications::sortedByName(applications.index()->applicationsFor(
        DesktopApplicationIndex::mimeTypesOf(first.path(), first.hasDirectoryPath())));
    if (found.empty()) {
        menu->addAction(QStringLiteral("No Applications Available"))->setEnabled(false);
    } else {
        QStringList icons;
        std::vector<QPointer<QAction>> items;
        for (const DesktopEntry& entry : found) {
            QAction* item = menu->addAction(PlainText::menuTitle(entry.name));
            item->setData(entry.id);
            bindToPane(item, QStringLiteral("openWith:"), this);
            icons << entry.icon;
            items.emplace_back(item);
        }
        loadApplicationIcons(menu, icons, [items](int index, const QIcon& icon) {
            if (const QPointer<QAction>& item = items[size_t(index)])
                item->setIcon(icon);
        });
    }
    menu->addSeparator();
    bindToPane(menu->addAction(QStringLiteral("Other…")), QStringLiteral("openWithOther"), this);
    if (ActionRouter* router = ActionRouter::shared())
        router->watchMenu(menu);
    return menu;
}

void BrowserWindowController::openWith(const QAction* item)
{
    if (!item || item->data().typeId() != QMetaType::QString)
        return;
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty())
        return;
    const std::shared_ptr<const DesktopApplicationIndex> index = DesktopApplications::shared().index();
    if (const DesktopEntry* entry = applicationWithId(*index, item->data().toString()))
        DesktopApplications::shared().launch(*entry, pathsOf(selection));
}

void BrowserWindowController::openWithOther()
{
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty())
        return;
    const std::shared_ptr<const DesktopApplicationIndex> index = DesktopApplications::shared().index();
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("applicationList"));
    list->setAccessibleName(QStringLiteral("Applications"));
    list->setMinimumSize(320, 260);
    QStringList icons;
    for (const DesktopEntry& entry : DesktopApplications::sortedByName(index->allApplications())) {
        auto* row = new QListWidgetItem(entry.name, list);
        row->setData(Qt::UserRole, entry.id);
        icons << entry.icon;
    }
    loadApplicationIcons(list, icons, [list](int row, const QIcon& icon) {
        if (QListWidgetItem* item = list->item(row))
            item->setIcon(icon);
    });
    if (list->count() > 0)
        list->setCurrentRow(0);

    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = selection.size() == 1
        ? QStringLiteral("Choose an application to open “%1”.").arg(selection.front().lastPathComponentDisplay())
        : QStringLiteral("Choose an application to open the %1 items.").arg(CountFormatter::string(std::int64_t(selection.size())));
    alert.buttons = {QStringLiteral("Open"), QStringLiteral("Cancel")};
    alert.accessory = list;
    alert.initialFirstResponder = list;
    QPointer<QListWidget> chosen(list);
    SheetPresenter::shared().begin(window(), alert,
        [index, chosen, paths = pathsOf(selection)](const AlertResponse& response) {
            // The list is read here and goes with the sheet, whichever presenter showed it.
            const QString id = chosen && chosen->currentItem() ? chosen->currentItem()->data(Qt::UserRole).toString() : QString();
            if (chosen)
                chosen->deleteLater();
            if (response.buttonIndex() != 0 || id.isEmpty())
                return;
            if (const DesktopEntry* entry = applicationWithId(*index, id))
                DesktopApplications::shared().launch(*entry, paths);
        });
}

} // namespace qs
