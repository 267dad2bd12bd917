// The pane's keyboard map: ten tests in order, from "is this pane's window key at all" to the
// command keys of the file views, Escape and Space.
#include "browser/PaneKeyMap.h"

#include <QKeyEvent>

namespace qs::PaneKeyMap {

namespace {

// The modifiers a row compares: Caps Lock and the layout group never take part.
constexpr Qt::KeyboardModifiers comparedModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;

constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;

// X keycodes of the letter rows of a US keyboard, in row order.
constexpr quint32 topRowFirstCode = 24, homeRowFirstCode = 38, bottomRowFirstCode = 52;
constexpr char topRow[] = "qwertyuiop";
constexpr char homeRow[] = "asdfghjkl";
constexpr char bottomRow[] = "zxcvbnm";

char letterAtPosition(quint32 scanCode)
{
    for (const auto& [first, row, length] : {std::tuple{topRowFirstCode, topRow, sizeof(topRow) - 1},
             std::tuple{homeRowFirstCode, homeRow, sizeof(homeRow) - 1},
             std::tuple{bottomRowFirstCode, bottomRow, sizeof(bottomRow) - 1}}) {
        if (scanCode >= first && scanCode < first + length)
            return row[scanCode - first];
    }
    return '\0';
}

// A row of the file views' command keys: modifiers, then a letter or a key.
struct CommandRow {
    Qt::KeyboardModifiers modifiers;
    char letter; // '\0' when the row names a key
    int key;
    const Selector* action;
};

// In the order the rows are tried. Ctrl+V has its own rule (the cut list first), so it is
// not here; Ctrl+X and Ctrl+C do the same in both rows of the design.
const CommandRow commandRows[] = {
    {ctrl, 'x', 0, &cutAction},
    {ctrl, 'c', 0, &copySelectionAction},
    {ctrl, 'd', 0, &duplicateAction},
    {ctrl, 'a', 0, &selectAllItemsAction},
    {ctrlAlt, 'c', 0, &copyPathsAction},
    {ctrlAlt, 'v', 0, &pasteMoveAction},
    {ctrlShift, 'n', 0, &createNewFolderAction},
    {ctrl, '\0', Qt::Key_Backspace, &moveToTrashAction},
    {ctrl, '\0', Qt::Key_Up, &goUpAction},
    {ctrl, '\0', Qt::Key_Down, &openSelectedItemAction},
    {ctrl, '\0', Qt::Key_BracketLeft, &goBackAction},
    {ctrl, '\0', Qt::Key_BracketRight, &goForwardAction},
    {{}, '\0', Qt::Key_Return, &renameAction},
    // The context menu from the keyboard, at the selection: keyboards without a Menu key have
    // Shift+F10.
    {Qt::ShiftModifier, '\0', Qt::Key_F10, &contextMenuAction},
    {{}, '\0', Qt::Key_Menu, &contextMenuAction},
};

bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

Decision paneAction(const Selector& action)
{
    return {Decision::Kind::paneAction, action};
}

std::optional<Decision> editingDecision(const KeyChord& chord, const Context& context, Qt::KeyboardModifiers modifiers)
{
    if (!context.editingText || !context.hasFirstResponder)
        return std::nullopt;
    const char letter = letterOf(chord);
    if (modifiers == ctrl) {
        for (const auto& [key, action] : textEditingSelectors)
            if (key == letter)
                return Decision{Decision::Kind::editText, QString::fromLatin1(action)};
    }
    if (modifiers == ctrlShift && letter == 'z')
        return Decision{Decision::Kind::editText, QStringLiteral("redo:")};
    return std::nullopt;
}

} // namespace

KeyChord KeyChord::from(const QKeyEvent& event)
{
    return {event.key(), event.modifiers(), event.nativeScanCode()};
}

char letterOf(const KeyChord& chord)
{
    if (chord.key >= Qt::Key_A && chord.key <= Qt::Key_Z)
        return char('a' + (chord.key - Qt::Key_A));
    // A key outside Latin-1 is a letter of another script: its place on the keyboard decides.
    if (chord.key > 0xff && chord.key < Qt::Key_Escape)
        return letterAtPosition(chord.scanCode);
    return '\0';
}

Decision decide(const KeyChord& chord, const Context& context)
{
    // Not the key window: this pane has nothing to do with the key.
    if (!context.windowIsKey)
        return {};
    const Qt::KeyboardModifiers modifiers = chord.modifiers & comparedModifiers;

    // Text editing: the standard editing actions go to the editor, used or not.
    if (const std::optional<Decision> editing = editingDecision(chord, context, modifiers))
        return *editing;

    // A focused terminal keeps what it wants.
    if (context.askTerminal) {
        if (const std::optional<bool> answer = context.askTerminal())
            return *answer ? Decision{Decision::Kind::consume, {}} : Decision{};
    }

    if (!context.fileViewFocused)
        return {};

    // Tab moves between the panes of a window; Shift+Tab arrives as Backtab.
    const bool tab = chord.key == Qt::Key_Tab || chord.key == Qt::Key_Backtab;
    if (tab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier && context.hasGuests) {
        const bool backwards = chord.key == Qt::Key_Backtab || modifiers.testFlag(Qt::ShiftModifier);
        return {backwards ? Decision::Kind::focusPreviousPane : Decision::Kind::focusNextPane, {}};
    }

    // The file views' command keys. The arrows carry the keypad flag on some keyboards.
    const char letter = letterOf(chord);
    const Qt::KeyboardModifiers rowModifiers = isArrow(chord.key) ? modifiers & ~Qt::KeypadModifier : modifiers;
    if (rowModifiers == ctrl && letter == 'v')
        return paneAction(context.hasCutItems ? pasteCutItemsAction : pasteCopyAction);
    for (const CommandRow& row : commandRows) {
        if (row.modifiers != rowModifiers)
            continue;
        if (row.letter ? row.letter == letter : row.key == chord.key)
            return paneAction(*row.action);
    }

    if (chord.key == Qt::Key_Escape) {
        if (context.quickLookVisible)
            return {Decision::Kind::closeQuickLook, {}};
        if (context.busy)
            return {Decision::Kind::consume, {}};
        return {Decision::Kind::cancelCut, {}};
    }
    if (chord.key == Qt::Key_Space && modifiers == Qt::NoModifier)
        return paneAction(toggleQuickLookAction);
    return {};
}

} // namespace qs::PaneKeyMap
