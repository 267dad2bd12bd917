/*
 * Checks the pure decision that turns a key chord and a pane's state into an action, without
 * opening a window. A table pairs chords and contexts with expected decisions, and a separate test
 * counts calls to the terminal callback. The contexts are small variations of two bases, one with
 * the file list focused and one with text being edited. Several of them set more than one
 * condition at once, which is how the order of the rules is tested.
 */
#include "browser/PaneKeyMap.h"

#include <gtest/gtest.h>

namespace qs::paneKeyMapTest {

using PaneKeyMap::Context;
using PaneKeyMap::Decision;
using PaneKeyMap::KeyChord;
using Kind = Decision::Kind;

constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

// The context of a key window whose list has the focus.
Context fileViewContext()
{
    // The base for most rows. Fields not set here keep their defaults, so there are no guests, cut
    // items or terminal unless a variation adds them.
    Context context;
    context.windowIsKey = true;
    context.hasFirstResponder = true;
    context.fileViewFocused = true;
    return context;
}

Context editingContext()
{
    // Editing takes the focus from the file views, but the window stays key and still has a
    // responder.
    Context context = fileViewContext();
    context.editingText = true;
    context.fileViewFocused = false;
    return context;
}

// The name goes into the failure trace, the only way to tell which row of the table failed.
struct Case {
    const char* name;
    KeyChord chord;
    Context context;
    Decision expected;
};

// Expects a command for the pane, named by a string that must match the map's spelling exactly.
Decision pane(const char* action)
{
    return {Kind::paneAction, QString::fromLatin1(action)};
}
// Expects an action for the text editor; these names end in a colon, unlike the pane's.
Decision edit(const char* action)
{
    return {Kind::editText, QString::fromLatin1(action)};
}
// A default decision: the key is left alone and travels on to whoever handles it next.
const Decision pass{};
// The key is swallowed with no action, so unlike pass it goes no further.
const Decision consume{Kind::consume, {}};

// Takes the context by value, so the change is made to a copy and the base can be reused for the
// next variation.
Context with(Context context, const std::function<void(Context&)>& change)
{
    change(context);
    return context;
}

TEST(PaneKeyMap, DecidesEveryRowInOrder)
{
    const Context files = fileViewContext();
    const Context editing = editingContext();
    const Context notKey = with(files, [](Context& c) { c.windowIsKey = false; });
    const Context sidebar = with(files, [](Context& c) { c.fileViewFocused = false; });
    const Context withGuests = with(files, [](Context& c) { c.hasGuests = true; });
    const Context withCut = with(files, [](Context& c) { c.hasCutItems = true; });
    // Cut items are present as well, so Escape has two possible meanings. The expected plain
    // consume shows that being busy comes before cancelling the cut.
    const Context busy = with(files, [](Context& c) { c.busy = true; c.hasCutItems = true; });
    // Again with cut items: Escape must close Quick Look first and leave the cut list for a later
    // press.
    const Context quickLook = with(files, [](Context& c) { c.quickLookVisible = true; c.hasCutItems = true; });
    // Still marked as editing but with no responder to receive the action, so Ctrl+A must pass
    // instead of selecting all.
    const Context editorGone = with(editing, [](Context& c) { c.hasFirstResponder = false; });
    // Built on the sidebar context, where no file view has the focus, so the consumed Ctrl+V can
    // only come from the terminal's answer.
    const Context terminalYes = with(sidebar, [](Context& c) { c.askTerminal = [] { return std::optional<bool>(true); }; });
    // The file views are focused here, so Ctrl+C would normally copy the selection. Expecting a
    // pass shows that an answer of false ends the decision.
    const Context terminalNo = with(files, [](Context& c) { c.askTerminal = [] { return std::optional<bool>(false); }; });
    // An empty answer differs from false: the decision carries on to the file view rows, and the
    // same Ctrl+C becomes copySelection.
    const Context terminalNone = with(files, [](Context& c) { c.askTerminal = [] { return std::optional<bool>(); }; });

    // A chord is a key, its modifiers and, where given, a keycode. The two Cyrillic rows differ
    // only in that code: with 54 the letter is matched by its place and copies, with 0 there is
    // nothing to match it by and it passes. The rows marked as no row guard against loose modifier
    // matching, such as Ctrl+Shift+X being taken for Ctrl+X, while the keypad flag on an arrow key
    // must be ignored.
    const Case cases[] = {
        // A window that is not key: nothing at all.
        {"not key, Ctrl+C", {Qt::Key_C, ctrl}, notKey, pass},
        {"not key, Escape", {Qt::Key_Escape, none}, notKey, pass},
        {"not key, Return", {Qt::Key_Return, none}, notKey, pass},
        // Text editing: the standard actions go to the editor.
        {"editing, Ctrl+A", {Qt::Key_A, ctrl}, editing, edit("selectAll:")},
        {"editing, Ctrl+C", {Qt::Key_C, ctrl}, editing, edit("copy:")},
        {"editing, Ctrl+V", {Qt::Key_V, ctrl}, editing, edit("paste:")},
        {"editing, Ctrl+X", {Qt::Key_X, ctrl}, editing, edit("cut:")},
        {"editing, Ctrl+Z", {Qt::Key_Z, ctrl}, editing, edit("undo:")},
        {"editing, Ctrl+Shift+Z", {Qt::Key_Z, ctrl | shift}, editing, edit("redo:")},
        {"editing, Ctrl+D passes", {Qt::Key_D, ctrl}, editing, pass},
        {"editing, Ctrl+Alt+C passes", {Qt::Key_C, ctrl | alt}, editing, pass},
        {"editing, Return passes", {Qt::Key_Return, none}, editing, pass},
        {"editing, Escape passes", {Qt::Key_Escape, none}, editing, pass},
        {"editing, Space passes", {Qt::Key_Space, none}, editing, pass},
        {"editing without a responder", {Qt::Key_A, ctrl}, editorGone, pass},
        // A focused terminal is asked first.
        {"terminal consumes", {Qt::Key_V, ctrl}, terminalYes, consume},
        {"terminal passes to itself", {Qt::Key_C, ctrl}, terminalNo, pass},
        {"terminal has no answer", {Qt::Key_C, ctrl}, terminalNone, pane("copySelection")},
        // Keys outside the file views pass on to the menus.
        {"sidebar, Ctrl+Shift+N", {Qt::Key_N, ctrl | shift}, sidebar, pass},
        {"sidebar, Escape", {Qt::Key_Escape, none}, sidebar, pass},
        // Tab moves between panes only when there are several.
        {"Tab, one pane", {Qt::Key_Tab, none}, files, pass},
        {"Backtab, one pane", {Qt::Key_Backtab, shift}, files, pass},
        {"Tab, guests", {Qt::Key_Tab, none}, withGuests, {Kind::focusNextPane, {}}},
        {"Backtab, guests", {Qt::Key_Backtab, shift}, withGuests, {Kind::focusPreviousPane, {}}},
        {"Ctrl+Tab, guests", {Qt::Key_Tab, ctrl}, withGuests, pass},
        {"Alt+Tab, guests", {Qt::Key_Tab, alt}, withGuests, pass},
        // The file views' command keys.
        {"Ctrl+X", {Qt::Key_X, ctrl}, files, pane("cut")},
        {"Ctrl+C", {Qt::Key_C, ctrl}, files, pane("copySelection")},
        {"Ctrl+V without a cut list", {Qt::Key_V, ctrl}, files, pane("pasteCopy")},
        {"Ctrl+V with a cut list", {Qt::Key_V, ctrl}, withCut, pane("paste")},
        {"Ctrl+D", {Qt::Key_D, ctrl}, files, pane("duplicateSelection")},
        {"Ctrl+A", {Qt::Key_A, ctrl}, files, pane("selectAllItems")},
        {"Ctrl+Alt+C", {Qt::Key_C, ctrl | alt}, files, pane("copyPaths")},
        {"Ctrl+Alt+V", {Qt::Key_V, ctrl | alt}, withCut, pane("pasteMove")},
        {"Ctrl+Shift+N", {Qt::Key_N, ctrl | shift}, files, pane("createNewFolder")},
        {"Ctrl+Backspace", {Qt::Key_Backspace, ctrl}, files, pane("moveSelectionToTrash")},
        {"Ctrl+Up", {Qt::Key_Up, ctrl}, files, pane("goUp")},
        {"Ctrl+Up with the keypad flag", {Qt::Key_Up, ctrl | keypad}, files, pane("goUp")},
        {"Ctrl+Down with the keypad flag", {Qt::Key_Down, ctrl | keypad}, files, pane("openSelectedItem")},
        {"Ctrl+[", {Qt::Key_BracketLeft, ctrl}, files, pane("goBack")},
        {"Ctrl+]", {Qt::Key_BracketRight, ctrl}, files, pane("goForward")},
        {"Return", {Qt::Key_Return, none}, files, pane("renameSelection")},
        {"Shift+Return", {Qt::Key_Return, shift}, files, pass},
        {"Shift+F10", {Qt::Key_F10, shift}, files, pane("showContextMenuForSelection")},
        {"Menu", {Qt::Key_Menu, none}, files, pane("showContextMenuForSelection")},
        {"plain F10 is no row", {Qt::Key_F10, none}, files, pass},
        {"Ctrl+Shift+X is no row", {Qt::Key_X, ctrl | shift}, files, pass},
        {"Ctrl+Shift+Up is no row", {Qt::Key_Up, ctrl | shift}, files, pass},
        {"plain Up stays with the view", {Qt::Key_Up, none}, files, pass},
        {"Ctrl+1 goes to the menu", {Qt::Key_1, ctrl}, files, pass},
        // A letter of another script counts by its place on the keyboard (X keycode 54: "c").
        {"Ctrl+Cyrillic es", {0x0441, ctrl, 54}, files, pane("copySelection")},
        {"Ctrl+Cyrillic without a code", {0x0441, ctrl, 0}, files, pass},
        // Escape.
        {"Escape with Quick Look", {Qt::Key_Escape, none}, quickLook, {Kind::closeQuickLook, {}}},
        {"Escape while busy", {Qt::Key_Escape, none}, busy, consume},
        {"Escape", {Qt::Key_Escape, none}, withCut, {Kind::cancelCut, {}}},
        {"Shift+Escape", {Qt::Key_Escape, shift}, withCut, {Kind::cancelCut, {}}},
        // Space.
        {"Space", {Qt::Key_Space, none}, files, pane("toggleQuickLookPreview")},
        {"Shift+Space", {Qt::Key_Space, shift}, files, pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is handed over whole, and each row is decided independently, so the order of
        // the table has no effect on the results.
        const Decision decision = PaneKeyMap::decide(c.chord, c.context);
        // Expectations, not assertions, so one wrong row doesn't hide the ones after it. The kinds
        // are cast to int so a failure prints readable numbers.
        EXPECT_EQ(int(decision.kind), int(c.expected.kind));
        EXPECT_EQ(decision.action.toStdString(), c.expected.action.toStdString());
        // Everything except a pass must stop the key from travelling on, including decisions that
        // carry no action name.
        EXPECT_EQ(decision.consumes(), c.expected.kind != Kind::pass);
    }
}

TEST(PaneKeyMap, TheTerminalIsAskedOnlyAfterTheEditorDeclined)
{
    int asked = 0;
    Context context = editingContext();
    // The callback counts its calls and always consumes, so both the result and the counter show
    // whether it was reached.
    context.askTerminal = [&] {
        ++asked;
        return std::optional<bool>(true);
    };
    // Ctrl+C is an editing action, so the editor takes it and the counter stays at 0.
    EXPECT_EQ(PaneKeyMap::decide({Qt::Key_C, ctrl}, context).kind, Kind::editText);
    EXPECT_EQ(asked, 0);
    // The editor has no action for Ctrl+D, so the terminal is asked once and consumes it. Without
    // a terminal the same chord passes, as the table above shows.
    EXPECT_EQ(PaneKeyMap::decide({Qt::Key_D, ctrl}, context).kind, Kind::consume);
    EXPECT_EQ(asked, 1);
}

} // namespace qs::paneKeyMapTest
