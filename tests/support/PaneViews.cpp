/*
 * Finds the widgets and model rows in which a pane currently shows its files. shownFileView()
 * picks the view from the pane's mode, and shownIndexNamed() passes that view to indexNamed() for
 * the row.
 */
#include "support/PaneViews.h"

#include "app/BrowserWindowController.h"
#include "platform/appkit/ColumnBrowser.h"
#include "platform/appkit/Window.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QListView>

namespace qs::test {

QWidget* frameOf(BrowserWindowController& pane)
{
    return pane.window() && pane.window()->contentView() ? pane.window()->contentView()->window() : nullptr;
}

QAbstractItemView* shownFileView(BrowserWindowController& pane, const QString& name)
{
    if (pane.viewMode == ViewMode::list)
        return pane.table;
    if (pane.viewMode == ViewMode::columns && pane.columnBrowser) {
        QListView* last = nullptr;
        // Columns are walked from the left until columnView() answers null. The first one listing
        // the name wins, so a name present in columns 1 and 3 gives column 1.
        for (int column = 0; pane.columnBrowser->columnView(column); ++column) {
            last = pane.columnBrowser->columnView(column);
            if (!name.isEmpty() && indexNamed(last, name).isValid())
                return last;
        }
        // A name that no column lists gives null, which indexNamed() turns into an invalid index.
        return name.isEmpty() ? last : nullptr;
    }
    for (FileCollectionView* view : frameOf(pane)->findChildren<FileCollectionView*>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

QModelIndex shownIndexNamed(BrowserWindowController& pane, const QString& name)
{
    return indexNamed(shownFileView(pane, name), name, &pane);
}

QModelIndex indexNamed(const QAbstractItemView* view, const QString& name, const BrowserWindowController* pane)
{
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return {};
    // Here the row is the position in the pane's items: a match at items[2] gives row 2. Without a
    // pane, the search falls through to the display text below.
    if (pane && qobject_cast<const CollectionView*>(view)) {
        for (size_t item = 0; item < pane->items.size(); ++item) {
            if (QString::fromStdString(pane->items[item].url.lastPathComponent()) == name)
                return model->index(int(item), 0);
        }
        return {};
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, Qt::DisplayRole).toString() == name)
            return index;
    }
    return {};
}

} // namespace qs::test
