#pragma once

#include <QModelIndex>
#include <QString>

class QAbstractItemView;
class QWidget;

namespace qs {
class BrowserWindowController;
}

namespace qs::test {

// The frame window (with its menu bar) the pane's window shows in.
QWidget* frameOf(BrowserWindowController& pane);
// The item view of the pane's current mode that shows the items: the list, the visible grid or
// filmstrip, or the column that lists `name` (the last column when no name is given).
QAbstractItemView* shownFileView(BrowserWindowController& pane, const QString& name = {});
// The row of `name` in the view shownFileView() answers.
QModelIndex shownIndexNamed(BrowserWindowController& pane, const QString& name);
// The row of a view whose shown name is `name`. The icon grid and filmstrip draw their items
// themselves and number them in the pane's order of items, which `pane` gives.
QModelIndex indexNamed(const QAbstractItemView* view, const QString& name, const BrowserWindowController* pane = nullptr);

} // namespace qs::test
