// The rows of the six menus. Ctrl stands for the design's Command (and Control) key, Alt for
// Option; Delete is Backspace.
//
// Left out on Linux: "Services" and "Hide Others" have no counterpart on the desktop. "Enter
// Full Screen" is F11, the desktop's own key for it: Ctrl+Ctrl+F would collapse into Search's
// Ctrl+F.
#include "browser/MainMenuTable.h"

#include "app/AppIdentity.h"

namespace qs::MainMenuTable {

namespace {

using Kind = Row::Kind;

// The defaults describe a row without keys whose action goes down the chain with tag -1. The
// every-window flag starts false here; everyWindow sets it afterwards on the finished row.
Row item(const QString& title, const char* action, QList<QKeySequence> keys = {}, Target target = Target::chain,
    int tag = -1)
{
    // Row is filled by position, so the values must follow the order of its fields. A field added
    // or moved in Row means changing item, separator and submenu together.
    return Row {Kind::item, title, QString::fromLatin1(action), std::move(keys), target, tag, {}, false};
}

Row separator()
{
    return Row {Kind::separator, {}, {}, {}, Target::chain, -1, {}, false};
}

// A submenu row carries no action or keys of its own, only its nested rows. The list may be empty,
// as for New File, which leaves a titled place to be filled later.
Row submenu(const QString& title, std::vector<Row> rows)
{
    return Row {Kind::submenu, title, {}, {}, Target::chain, -1, std::move(rows), false};
}

// Takes the text form that QKeySequence parses, such as "Ctrl+Shift+G". The text is read as
// Latin-1, so other characters can't be used in it.
QKeySequence key(const char* text)
{
    return QKeySequence(QString::fromLatin1(text));
}

// The application's own rows, and the Window menu's: their keys work in every window.
Row everyWindow(Row row)
{
    row.keysInEveryWindow = true;
    // Nested rows are marked too, to any depth. Each one is moved out, marked and put back in its
    // own slot, so the order stays the same.
    for (Row& inner : row.rows)
        inner = everyWindow(std::move(inner));
    return row;
}

// Marks every row of a menu taken by value and returns it, so a whole menu can be wrapped where
// the table is built. The call in the loop passes a Row and so picks the overload above.
Menu everyWindow(Menu menu)
{
    for (Row& row : menu.rows)
        row = everyWindow(std::move(row));
    return menu;
}

Menu applicationMenu()
{
    // The same name goes into the About, Hide and Quit titles as well as the menu's own title.
    const QString name = AppIdentity::displayName;
    return {name, false,
        {
            item(QStringLiteral("About ") + name, "orderFrontStandardAboutPanel:"),
            item(QStringLiteral("Check for Updates…"), "checkForUpdates", {}, Target::delegate),
            item(QStringLiteral("Check for Updates Automatically"), "toggleAutomaticUpdateChecks:", {}, Target::delegate),
            separator(),
            item(QStringLiteral("Settings…"), "showSettings:", {key("Ctrl+,")}, Target::delegate),
            separator(),
            item(QStringLiteral("Hide ") + name, "hide:", {key("Ctrl+H")}),
            item(QStringLiteral("Show All"), "unhideAllApplications:"),
            separator(),
            item(QStringLiteral("Quit ") + name, "terminate:", {key("Ctrl+Q")}),
        }};
}

Menu fileMenu()
{
    // Only New Window and New Tab are wrapped in everyWindow. The other keys, such as Return for
    // Rename or Ctrl+Backspace for Move to Trash, stay with the browser windows, so they don't act
    // from a settings window.
    return {QStringLiteral("File"), false,
        {
            everyWindow(item(QStringLiteral("New Window"), "newWindow:", {key("Ctrl+N")}, Target::delegate)),
            everyWindow(item(QStringLiteral("New Tab"), "newTab:", {key("Ctrl+T")}, Target::delegate)),
            separator(),
            item(QStringLiteral("New Folder"), "createNewFolder", {key("Ctrl+Shift+N")}),
            submenu(QStringLiteral("New File"), {}),
            separator(),
            item(QStringLiteral("Open"), "openSelectedItem", {key("Ctrl+O")}),
            item(QStringLiteral("Duplicate"), "duplicateSelection", {key("Ctrl+D")}),
            item(QStringLiteral("Refresh"), "refresh", {key("Ctrl+R")}),
            item(QStringLiteral("Get Info"), "getInfo", {key("Ctrl+I")}),
            item(QStringLiteral("Rename"), "renameSelection", {key("Return")}),
            item(QStringLiteral("Rename Multiple Items…"), "showBatchRename"),
            item(QStringLiteral("Connect to Server…"), "showConnectToServer", {key("Ctrl+K")}),
            item(QStringLiteral("Go to Folder…"), "showGoToFolder", {key("Ctrl+Shift+G")}),
            item(QStringLiteral("Search…"), "focusSearchField", {key("Ctrl+F")}),
            item(QStringLiteral("Edit Path"), "editPath", {key("Ctrl+L")}),
            item(QStringLiteral("Recents"), "showRecents", {key("Ctrl+Shift+F")}),
            item(QStringLiteral("Save Search as Smart Folder…"), "saveCurrentSearch"),
            separator(),
            item(QStringLiteral("Move to Trash"), "moveSelectionToTrash", {key("Ctrl+Backspace")}),
            item(QStringLiteral("Put Back"), "putBackSelection"),
            item(QStringLiteral("Empty Trash…"), "emptyTrash", {key("Ctrl+Shift+Backspace")}),
        }};
}

Menu editMenu()
{
    // The colon matters: "cut:" is the text action, while "cut" is the file action that PaneKeyMap
    // sends for Ctrl+X in a file view. "Move Cut Files Here" likewise shares "paste" with
    // PaneKeyMap, which picks it for Ctrl+V when there are cut items. These file rows therefore
    // show no key of their own.
    return {QStringLiteral("Edit"), false,
        {
            item(QStringLiteral("Undo"), "performUndo", {key("Ctrl+Z")}),
            item(QStringLiteral("Redo"), "performRedo", {key("Ctrl+Shift+Z")}),
            separator(),
            // The standard editing cut: it cuts text in a text field.
            item(QStringLiteral("Cut"), "cut:", {key("Ctrl+X")}),
            item(QStringLiteral("Copy"), "copySelection", {key("Ctrl+C")}),
            item(QStringLiteral("Paste"), "pasteCopy", {key("Ctrl+V")}),
            item(QStringLiteral("Move Item Here"), "pasteMove", {key("Ctrl+Alt+V")}),
            item(QStringLiteral("Select All"), "selectAllItems", {key("Ctrl+A")}),
            separator(),
            item(QStringLiteral("Cut Selected Files"), "cut"),
            item(QStringLiteral("Move Cut Files Here"), "paste"),
            item(QStringLiteral("Cancel File Cut"), "cancelCut"),
        }};
}

// Built step by step rather than as one literal, because the mode and size rows derive their tags,
// and the modes their keys, from a loop index.
Menu viewMenu()
{
    // The view-mode tags are the ViewMode raw values and the key is the tag plus one; the icon
    // sizes are ViewPreferences::IconSize in order.
    const QString modes[] = {QStringLiteral("as Icons"), QStringLiteral("as List"), QStringLiteral("as Columns"),
        QStringLiteral("as Gallery")};
    const QString sizes[] = {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
    Menu menu {QStringLiteral("View"), false, {}};
    // Tag 0, "as Icons", gets Ctrl+1 and tag 3, "as Gallery", gets Ctrl+4. The bound must match
    // the length of modes, and reordering the titles changes which mode each one selects.
    for (int tag = 0; tag < 4; ++tag)
        menu.rows.push_back(item(modes[tag], "viewModeMenuSelected:",
            {QKeySequence(QStringLiteral("Ctrl+%1").arg(tag + 1))}, Target::chain, tag));
    std::vector<Row> iconSizes;
    // Tags 0 to 2 repeat those of the view modes; the different action is what tells the two
    // groups apart.
    for (int tag = 0; tag < 3; ++tag)
        iconSizes.push_back(item(sizes[tag], "setIconSize:", {}, Target::chain, tag));
    menu.rows.push_back(submenu(QStringLiteral("Icon Size"), std::move(iconSizes)));
    menu.rows.push_back(separator());
    menu.rows.push_back(item(QStringLiteral("Show Hidden Files"), "toggleShowHiddenFiles",
        {key("Ctrl+Shift+."), key("Ctrl+Shift+>")}));
    menu.rows.push_back(separator());
    menu.rows.push_back(item(QStringLiteral("Show Preview"), "togglePreviewPane", {key("Ctrl+Shift+P")}));
    menu.rows.push_back(item(QStringLiteral("Toggle Sidebar"), "toggleSidebar", {key("Ctrl+B")}));
    menu.rows.push_back(item(QStringLiteral("Toggle Terminal"), "toggleTerminal", {key("Ctrl+`")}));
    menu.rows.push_back(item(QStringLiteral("Toggle Claude & Codex"), "toggleRightDock"));
    return menu;
}

Menu windowMenu()
{
    // The true sets isWindowsMenu, which the other five menus leave false, so the toolkit's window
    // list lands here.
    return {QStringLiteral("Window"), true,
        {
            item(QStringLiteral("Close"), "performClose:", {key("Ctrl+W")}),
            item(QStringLiteral("Minimize"), "performMiniaturize:", {key("Ctrl+M")}),
            item(QStringLiteral("Zoom"), "performZoom:"),
            separator(),
            item(QStringLiteral("Enter Full Screen"), "toggleFullScreen:", {key("F11")}),
            separator(),
            item(QStringLiteral("Pin Tab"), "togglePinFromMenu:"),
            item(QStringLiteral("Close Pane"), "closePaneFromMenu:"),
            separator(),
            item(QStringLiteral("Bring All to Front"), "arrangeInFront:"),
        }};
}

Menu helpMenu()
{
    return {QStringLiteral("Help"), false,
        {
            item(AppIdentity::displayName + QStringLiteral(" Help"), "openHelp",
                {key("Ctrl+?"), key("Ctrl+Shift+?")}),
            item(QStringLiteral("Find Previous Versions…"), "showReplacementRecovery"),
            separator(),
            item(QStringLiteral("Export Diagnostics…"), "exportDiagnostics", {}, Target::delegate),
        }};
}

} // namespace

// Builds the table on the first call and returns the same one from then on, so the reference stays
// valid and callers may keep pointers to its rows while the program runs.
const std::vector<Menu>& menus()
{
    // The application, Window and Help menus are wrapped whole. File marks two rows itself, and
    // Edit and View mark none. The order here is the menu-bar order.
    static const std::vector<Menu> table {
        everyWindow(applicationMenu()), fileMenu(), editMenu(), viewMenu(), everyWindow(windowMenu()),
        everyWindow(helpMenu())};
    return table;
}

} // namespace qs::MainMenuTable
