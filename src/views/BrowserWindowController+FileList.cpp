// The list view: the outline table, its columns and cells.
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "views/FileListOutline.h"
#include "views/FileTableView.h"

namespace qs {

QAbstractScrollArea* BrowserWindowController::makeFileList()
{
    fileListOutline = std::make_unique<FileListOutline>(*this);
    table->addTableColumn(QStringLiteral("name"), QStringLiteral("Name"), 420, 160);
    table->setDataSource(fileListOutline.get());
    table->setOutlineDelegate(fileListOutline.get());
    table->doubleAction = [this] { tableDoubleClicked(); };
    return table;
}

std::optional<FileItem> BrowserWindowController::listItem(int row) const
{
    if (row < 0)
        return std::nullopt;
    const auto* node = static_cast<const FileListNode*>(table->itemAtRow(row));
    if (!node)
        return std::nullopt;
    return node->item;
}

void BrowserWindowController::applyColumnLayout(const ColumnLayout&) { }

} // namespace qs
