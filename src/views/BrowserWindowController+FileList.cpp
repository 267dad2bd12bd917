// The list view: the outline table, its twelve columns, its cells and its callbacks.
#include "app/BrowserWindowController.h"
#include "browser/ColumnHeaderView.h"
#include "model/FileListNode.h"
#include "platform/foundation/WeakCallback.h"
#include "views/FileListCell.h"
#include "views/FileListOutline.h"
#include "views/FileTableView.h"

#include <QAbstractScrollArea>
#include <QHeaderView>

#include <algorithm>

namespace qs {

namespace {

// One column of the list as it is first added; the layout applied later decides which are
// shown, in which order and how wide.
struct ListColumn {
    const char* identifier;
    const char* title;
    int width;
    int minimumWidth;
    Qt::Alignment headerAlignment;
};

// In the order of the sort keys; each identifier is its sort key's column identifier.
const ListColumn listColumns[] = {
    {"name", "Name", 420, 160, Qt::AlignLeft},
    {"date", "Date Modified", 180, 70, Qt::AlignLeft},
    {"dateCreated", "Date Created", 180, 70, Qt::AlignLeft},
    {"dateLastOpened", "Date Last Opened", 180, 70, Qt::AlignLeft},
    {"dateAdded", "Date Added", 180, 70, Qt::AlignLeft},
    {"size", "Size", 90, 70, Qt::AlignRight},
    {"kind", "Kind", 140, 70, Qt::AlignLeft},
    {"version", "Version", 100, 70, Qt::AlignLeft},
    {"comments", "Comments", 200, 70, Qt::AlignLeft},
    {"tags", "Tags", 140, 70, Qt::AlignLeft},
    {"shareOwner", "Shared By", 160, 70, Qt::AlignLeft},
    {"shareLastEditor", "Last Edited By", 160, 70, Qt::AlignLeft},
};

// Each level of open folders is indented this much.
constexpr int indentationPerLevel = 16;

bool isOpenableFolder(const std::optional<FileItem>& item)
{
    return item && item->isDirectory && !item->isPackage;
}

} // namespace

QAbstractScrollArea* BrowserWindowController::makeFileList()
{
    // The header comes first: columns and their widths live in it.
    if (!qobject_cast<ColumnHeaderView*>(table->header()))
        table->setHeaderView(new ColumnHeaderView(table));
    table->header()->setStretchLastSection(false);
    table->header()->setSectionResizeMode(QHeaderView::Interactive);

    fileListOutline = std::make_unique<FileListOutline>(*this, listTree);
    table->setDataSource(fileListOutline.get());
    table->setOutlineDelegate(fileListOutline.get());
    for (const ListColumn& column : listColumns)
        table->addTableColumn(QString::fromLatin1(column.identifier), QString::fromLatin1(column.title),
            column.width, column.minimumWidth, column.headerAlignment);

    table->setUniformRowHeights(true);
    table->setIndentation(indentationPerLevel);
    table->setAlternatingRowColors(true);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::CopyAction);
    table->setDropIndicatorShown(true);

    // Name ascending until the first listing brings the pane's own order.
    const QString name = QStringLiteral("name");
    table->setIndicator(name, true);
    table->setHighlightedColumn(name);
    settingSortDescriptor = true;
    table->setSortDescriptors({SortDescriptor{name, true}});
    settingSortDescriptor = false;

    // Comments, versions and person names are read in the background; the rows are drawn
    // again when they arrive.
    listCellTexts.attach(this, [list = QPointer<FileTableView>(table)] {
        if (list)
            list->viewport()->update();
    });

    table->doubleAction = whileAlive(this, &BrowserWindowController::tableDoubleClicked);
    table->onSlowClickRename = whileAlive(this, [](BrowserWindowController& pane) {
        if (!pane.busy && !pane.isRenamingInline)
            pane.renameSelection();
    });
    table->isFolderAtSpringPoint = whileAlive(this, &BrowserWindowController::isListFolderAtSpringPoint);
    table->onSpringLoad = whileAlive(this, &BrowserWindowController::springLoadList);

    fileScrollView = table;
    return table;
}

void BrowserWindowController::perform(const Selector& action, QObject* sender)
{
    table->cancelPendingRename();
    Responder::perform(action, sender);
}

const FileListNode* BrowserWindowController::listNode(int row) const
{
    const auto* node = row >= 0 ? static_cast<const FileListNode*>(table->itemAtRow(row)) : nullptr;
    return node && !listTree.isReadingRow(node) ? node : nullptr;
}

std::optional<FileItem> BrowserWindowController::listItem(int row) const
{
    const FileListNode* node = listNode(row);
    if (!node)
        return std::nullopt;
    return node->item;
}

FileListCell BrowserWindowController::listCell(const FileListNode& node, const std::optional<QString>& column, bool withText) const
{
    const FileItem& item = node.item;
    const bool isCut = cutItems.contains(item.url);
    const bool inRecents = location.kind() == Location::Kind::recents;
    return FileListCell::make(item, column, isCut, inRecents, withText, &listCellTexts);
}

bool BrowserWindowController::isListFolderAtSpringPoint(const QPoint& point) const
{
    return location.kind() == Location::Kind::folder && isOpenableFolder(listItem(table->rowAt(point)));
}

void BrowserWindowController::springLoadList(const QPoint& point)
{
    const std::optional<FileItem> item = listItem(table->rowAt(point));
    if (isOpenableFolder(item))
        navigate(item->url, true, std::nullopt);
}

} // namespace qs
