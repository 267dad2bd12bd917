#pragma once

#include "platform/appkit/Responder.h"

#include <Qt>

#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;

namespace qs {

// The keyboard map of a pane, as a pure decision: given a key chord and what the pane knows
// at that moment, which action (if any) the pane's key monitor takes, and whether the key is
// consumed. The pane turns the decision into calls (browser/BrowserWindowController+Panes.cpp).
//
// Linux has one Ctrl key where the design has Command and Control: both are Ctrl here,
// Option is Alt. Where the Command and the Control row of a letter differ (Ctrl+V), the
// Control row wins when its own condition holds (a cut list to move), else the Command row.
namespace PaneKeyMap {

// A key press as the map reads it.
struct KeyChord {
    int key = 0; // Qt::Key
    Qt::KeyboardModifiers modifiers;
    // The keyboard's own key number (X keycode); with a layout whose letters are not Latin it
    // gives the letter at that position of the US layout, as the toolkit's shortcuts do.
    quint32 scanCode = 0;

    static KeyChord from(const QKeyEvent& event);
};

// What the pane knows when a key arrives.
struct Context {
    bool windowIsKey = false;
    // The search field is edited, or the key window's focus is a text widget.
    bool editingText = false;
    // The key window has a first responder that an editing action can be sent to.
    bool hasFirstResponder = false;
    // Asks the terminal that has the focus inside this pane: true consumes the key, false
    // passes it to the terminal, nothing goes on. Null while no terminal has the focus.
    std::function<std::optional<bool>()> askTerminal;
    bool fileViewFocused = false;
    // The host of the pane (the pane itself when it is no guest) has guests.
    bool hasGuests = false;
    bool busy = false;
    bool quickLookVisible = false;
    bool hasCutItems = false;
};

struct Decision {
    enum class Kind {
        pass,          // the key goes on to the menus and the focused widget
        consume,       // the key is used up, nothing else happens
        editText,      // `action` goes to the key window's first responder
        paneAction,    // `action` goes to the pane
        focusNextPane,
        focusPreviousPane,
        closeQuickLook,
        cancelCut,     // empty the cut list, draw its items undimmed, update the status line
    };
    Kind kind = Kind::pass;
    Selector action;

    bool consumes() const { return kind != Kind::pass; }
    friend bool operator==(const Decision&, const Decision&) = default;
};

// The standard editing actions that Ctrl and a letter send while text is edited.
inline constexpr std::pair<char, const char*> textEditingSelectors[] = {
    {'a', "selectAll:"},
    {'c', "copy:"},
    {'v', "paste:"},
    {'x', "cut:"},
    {'z', "undo:"},
};

// The pane's actions behind the file views' command keys.
inline const Selector cutAction = QStringLiteral("cut");
inline const Selector copySelectionAction = QStringLiteral("copySelection");
inline const Selector pasteCopyAction = QStringLiteral("pasteCopy");
inline const Selector pasteMoveAction = QStringLiteral("pasteMove");
inline const Selector pasteCutItemsAction = QStringLiteral("paste");
inline const Selector duplicateAction = QStringLiteral("duplicateSelection");
inline const Selector selectAllItemsAction = QStringLiteral("selectAllItems");
inline const Selector copyPathsAction = QStringLiteral("copyPaths");
inline const Selector createNewFolderAction = QStringLiteral("createNewFolder");
inline const Selector moveToTrashAction = QStringLiteral("moveSelectionToTrash");
inline const Selector goUpAction = QStringLiteral("goUp");
inline const Selector openSelectedItemAction = QStringLiteral("openSelectedItem");
inline const Selector goBackAction = QStringLiteral("goBack");
inline const Selector goForwardAction = QStringLiteral("goForward");
inline const Selector renameAction = QStringLiteral("renameSelection");
inline const Selector toggleQuickLookAction = QStringLiteral("toggleQuickLookPreview");
inline const Selector contextMenuAction = QStringLiteral("showContextMenuForSelection");

// The lower-case Latin letter of the chord ('\0' for none): the key's own letter, else the
// letter at the key's position on a US keyboard.
char letterOf(const KeyChord& chord);

// The tests of the map, in order; the first that applies decides.
Decision decide(const KeyChord& chord, const Context& context);

} // namespace PaneKeyMap

} // namespace qs
