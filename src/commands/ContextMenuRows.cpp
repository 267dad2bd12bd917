/*
 * Builds the context menu top to bottom as a list of rows, without creating menu items or running
 * commands. rows() first splits on the selection: with nothing selected it returns a short fixed
 * menu, otherwise it appends groups parted by separators, and the facts decide which optional rows
 * appear. Three small helpers make the item, separator and submenu rows, so a row differs from the
 * defaults only where a line here sets a field. The order of the push_back calls is the order of
 * the menu.
 */
#include "commands/ContextMenuRows.h"
#include "platform/appkit/PlainText.h"

namespace qs::ContextMenuRows {

namespace {

// The row stays enabled by default, which leaves the decision to the pane's validation. The action
// must match the command's selector exactly, including a trailing colon where it has one.
Row itemRow(const QString& title, const char* action)
{
    Row row;
    row.title = title;
    row.action = QString::fromLatin1(action);
    return row;
}

Row separatorRow()
{
    Row row;
    row.kind = Row::Kind::separator;
    return row;
}

// Carries no action. The kind tells the menu builder what to fill in; only the "New" submenu gets
// its rows in this code.
Row submenuRow(Row::Kind kind, const QString& title)
{
    Row row;
    row.kind = kind;
    row.title = title;
    return row;
}

std::vector<Row> emptySelectionRows(const Facts& facts)
{
    // Switched off here when the pasteboard holds no file URLs, and validation cannot turn it on
    // again.
    Row paste = itemRow(QStringLiteral("Paste Item"), "pasteCopy");
    paste.enabled = facts.pasteboardHasFileURLs;
    return {
        itemRow(QStringLiteral("New Folder"), "createNewFolder"),
        submenuRow(Row::Kind::newFileSubmenu, QStringLiteral("New File")),
        paste,
        separatorRow(),
        itemRow(QStringLiteral("Refresh"), "refresh"),
    };
}

} // namespace

QString compressTitle(int count, const QString& firstName)
{
    // Count 1 names the item, as in Compress "a.txt"; count 3 gives Compress 3 Items and ignores
    // firstName.
    if (count == 1)
        return QStringLiteral("Compress \"%1\"").arg(PlainText::menuName(firstName));
    return QStringLiteral("Compress %1 Items").arg(count);
}

std::vector<Row> rows(const Facts& facts)
{
    // Everything below may rely on at least one selected item.
    if (facts.selectionCount <= 0)
        return emptySelectionRows(facts);

    const int n = facts.selectionCount;
    std::vector<Row> rows;
    if (facts.locationIsTrashFolder) {
        rows.push_back(itemRow(QStringLiteral("Put Back"), "putBackSelection"));
        rows.push_back(separatorRow());
    }
    rows.push_back(itemRow(QStringLiteral("Open"), "openSelectedItem"));
    // Both rows carry the folder itself in represented, so the action is handed its target with
    // the row.
    if (facts.browsableFolder) {
        Row tab = itemRow(QStringLiteral("Open in New Tab"), "openInNewTab:");
        tab.represented = facts.browsableFolder;
        Row window = itemRow(QStringLiteral("Open in New Window"), "openInNewWindow:");
        window.represented = facts.browsableFolder;
        rows.push_back(tab);
        rows.push_back(window);
    }
    if (facts.selectionIsPackage)
        rows.push_back(itemRow(QStringLiteral("Show Package Contents"), "showPackageContents"));
    rows.push_back(submenuRow(Row::Kind::openWithSubmenu, QStringLiteral("Open With")));
    rows.push_back(separatorRow());

    rows.push_back(itemRow(QStringLiteral("Move to Trash"), "moveSelectionToTrash"));
    // A selection with one cloud-only item among downloaded ones offers only the download, since
    // allDownloaded is then false.
    if (facts.directoryIsUbiquitous && facts.anyCloudOnly)
        rows.push_back(itemRow(QStringLiteral("Download Now"), "downloadSelectionFromICloud"));
    if (facts.directoryIsUbiquitous && facts.allDownloaded)
        rows.push_back(itemRow(QStringLiteral("Remove Download"), "removeDownloadOfSelection"));
    rows.push_back(separatorRow());

    rows.push_back(itemRow(QStringLiteral("Get Info"), "getInfo"));
    if (n == 1 && facts.isShowingQuery)
        rows.push_back(itemRow(QStringLiteral("Show in Enclosing Folder"), "showEnclosingFolder"));
    if (n == 1)
        rows.push_back(itemRow(QStringLiteral("Rename"), "renameSelection"));
    // Three items in a folder give "Rename 3 Items…"; the same three in query results get no
    // rename row, while a single item can be renamed in both.
    if (n > 1 && !facts.isShowingQuery)
        rows.push_back(itemRow(QStringLiteral("Rename %1 Items…").arg(n), "showBatchRename"));
    rows.push_back(itemRow(compressTitle(n, facts.firstSelectedName), "compressSelection"));
    rows.push_back(itemRow(QStringLiteral("Duplicate"), "duplicateSelection"));
    rows.push_back(itemRow(QStringLiteral("Make Alias"), "makeAliasForSelection"));
    if (!facts.isShowingQuery) {
        Row fresh = submenuRow(Row::Kind::newSubmenu, QStringLiteral("New"));
        fresh.rows = {
            itemRow(QStringLiteral("Folder with Selection (%1)").arg(n), "groupSelectionIntoFolder"),
            itemRow(QStringLiteral("Empty Folder"), "createNewFolder"),
        };
        rows.push_back(fresh);
    }
    rows.push_back(itemRow(QStringLiteral("Quick Look"), "toggleQuickLookPreview"));
    rows.push_back(separatorRow());

    rows.push_back(itemRow(QStringLiteral("Copy"), "copySelection"));
    Row paths = itemRow(facts.pathnameTitle, "copySelectionPaths");
    paths.key = QKeySequence(QStringLiteral("Ctrl+Alt+C"));
    rows.push_back(paths);
    rows.push_back(itemRow(QStringLiteral("Share…"), "shareSelection"));
    rows.push_back(separatorRow());

    // The swatches have no text, so the title stays empty.
    rows.push_back(submenuRow(Row::Kind::tagSwatches, QString()));
    rows.push_back(itemRow(QStringLiteral("Tags…"), "editTagsForSelection"));
    return rows;
}

} // namespace qs::ContextMenuRows
