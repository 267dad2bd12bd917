#pragma once

#include "platform/appkit/Responder.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

namespace qs {

// The application's menu bar as data: six menus of rows, each row a title, the action it
// sends, its keys, where it goes and its tag. BrowserWindowController::makeMainMenu turns the
// rows into menus (browser/BrowserWindowController+MainMenu.cpp); the tests read the same
// table.
namespace MainMenuTable {

// Where a row's action goes: the application delegate, or down the key window's chain.
enum class Target { chain, delegate };

struct Row {
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    QString title;
    Selector action;
    // The first is the key the menu shows; the others are the same chord as a US keyboard
    // sends it (Shift turns "." into ">" and "/" into "?").
    QList<QKeySequence> keys;
    Target target = Target::chain;
    int tag = -1;
    // A submenu's rows (the New File submenu is filled by the file commands).
    std::vector<Row> rows;
    // The keys work from every window of the program (Settings, an info window), not only
    // from the browser windows whose menu bar shows the row.
    bool keysInEveryWindow = false;
};

struct Menu {
    QString title;
    // The menu the toolkit appends its own entries to: the window list.
    bool isWindowsMenu = false;
    std::vector<Row> rows;
};

// The six menus in menu-bar order: the application menu, File, Edit, View, Window, Help.
const std::vector<Menu>& menus();

// The object name of the New File submenu, which the file commands fill.
inline const QString newFileMenuName = QStringLiteral("newFile");

} // namespace MainMenuTable

} // namespace qs
