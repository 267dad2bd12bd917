/*
 * Feeds terminal escape sequences into an engine as raw bytes and checks what a user or program
 * would then see. Input goes through write(), and the resulting screen is read back as line text,
 * styled runs, selected text or cursor position. Bytes travelling the other way, from keys, pastes
 * and focus changes, leave through the onOutput callback. Line indexes start at the oldest
 * scrollback line, so the same index can mean another row once the screen has scrolled. The tests
 * share no engine; only the installed pasteboard is global, and the test that sets it has to unset
 * it.
 */
#include "platform/appkit/Pasteboard.h"
#include "terminal/TerminalEngine.h"
#include "terminal/TerminalPalette.h"
#include "terminal/ThemedTerminalView.h"

#include <gtest/gtest.h>

#include <QPalette>

using namespace qs;

namespace {

// Collects what the engine sends out. The callback holds this object's address, so it must stay
// where it was built while the engine can still send. Appending by length keeps NUL bytes.
struct CapturedOutput {
    explicit CapturedOutput(TerminalEngine& engine)
    {
        engine.onOutput = [this](const char* bytes, size_t length) { text.append(bytes, length); };
    }
    std::string text;
};

QPalette paletteWithWindow(const QColor& window, const QColor& text, const QColor& base)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, base);
    return palette;
}

} // namespace

TEST(TerminalPalette, FollowsTheViewsOwnPaletteAndItsChanges)
{
    ThemedTerminalView view;
    view.setPalette(paletteWithWindow(QColor(30, 30, 30), QColor(240, 240, 240), QColor(20, 20, 20)));
    // OR-ing in 0xff000000 makes the table entry opaque, the form in which qRgb and the engine
    // give colours.
    for (int index = 0; index < 16; ++index)
        EXPECT_EQ(view.engine().paletteColour(index), TerminalPalette::dark()[size_t(index)] | 0xff000000) << index;
    // A literal value pins one entry, since the loop above would still pass if the table itself
    // changed.
    EXPECT_EQ(view.engine().paletteColour(1), qRgb(0xff, 0x5f, 0x56));
    EXPECT_EQ(view.engine().defaultBackground(), qRgb(20, 20, 20));
    EXPECT_EQ(view.caretColour(), QColor(240, 240, 240));

    // The same view gets a second palette, so colours installed by the first must be replaced, not
    // just set once.
    view.setPalette(paletteWithWindow(QColor(236, 236, 236), QColor(10, 10, 10), QColor(255, 255, 255)));
    for (int index = 0; index < 16; ++index)
        EXPECT_EQ(view.engine().paletteColour(index), TerminalPalette::light()[size_t(index)] | 0xff000000) << index;
    EXPECT_EQ(view.engine().paletteColour(15), qRgb(0x2b, 0x2b, 0x2b));
    EXPECT_EQ(view.engine().defaultForeground(), qRgb(10, 10, 10));

    // Text coloured by index is drawn in the installed colour.
    view.engine().write("\x1b[31mred\x1b[0m");
    // SGR 31 picks palette index 1, and the run reports the colour already looked up in the light
    // table.
    const std::vector<TerminalEngine::Run> runs = view.engine().lineRuns(0);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].text, QStringLiteral("red"));
    EXPECT_EQ(runs[0].style.foreground, qRgb(0xd7, 0x0d, 0x1e));
}

TEST(TerminalEngine, SelectsWordsLinesAndEverythingAcrossScrollback)
{
    TerminalEngine engine(3, 30);
    engine.write("first line\r\nhello wide/path.txt x\r\nthird\r\nfourth\r\n");
    // Four lines ending in a line break plus the empty row under the cursor make five rows; three
    // fit the screen, so two scroll off.
    ASSERT_EQ(engine.scrollbackLines(), 2);
    EXPECT_EQ(engine.lineText(0), QStringLiteral("first line"));

    // Positions are line, then column. Column 8 is the d of "wide", and the word runs on through
    // the slash and the dot.
    engine.selectWord({1, 8});
    EXPECT_EQ(engine.selectedText(), QStringLiteral("wide/path.txt"));
    engine.selectLine({0, 3});
    EXPECT_EQ(engine.selectedText(), QStringLiteral("first line"));
    // Column 6 starts "line", and the end column 5 lies just past "hello". The unused columns
    // after "first line" add no spaces before the newline.
    engine.select({0, 6}, {1, 5});
    EXPECT_EQ(engine.selectedText(), QStringLiteral("line\nhello"));
    engine.selectAll();
    // The final newline comes from the empty row that holds the cursor.
    EXPECT_EQ(engine.selectedText(), QStringLiteral("first line\nhello wide/path.txt x\nthird\nfourth\n"));
    engine.clearSelection();
    EXPECT_FALSE(engine.hasSelection());
    EXPECT_EQ(engine.selectedText(), QString());
}

TEST(TerminalEngine, CopyPutsTheSelectionOnThePasteboardAndNoFiles)
{
    FakePasteboard pasteboard;
    Pasteboard::install(&pasteboard);
    ThemedTerminalView view;
    EXPECT_FALSE(view.copy());
    view.engine().write("some text");
    view.engine().selectLine({0, 0});
    EXPECT_TRUE(view.copy());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("some text"));
    EXPECT_FALSE(pasteboard.hasFileURLs());
    // Unset before the fake goes out of scope, or the global pointer would outlive it. The checks
    // above are EXPECTs, which don't return early, so this line is reached.
    Pasteboard::install(nullptr);
}

TEST(TerminalEngine, PastesBracketedOnlyWhenAskedAndNeverLetsThePasteEndEarly)
{
    TerminalEngine engine(5, 40);
    CapturedOutput output(engine);
    engine.paste(QStringLiteral("ls\nrm x"));
    EXPECT_EQ(output.text, "ls\rrm x");

    output.text.clear();
    engine.write("\x1b[?2004h");
    engine.paste(QStringLiteral("a\r\nb\x1b[201~echo owned\n"));
    // A CR LF pair becomes one CR, and the end marker inside the text is dropped, so "echo owned"
    // still arrives as pasted text.
    EXPECT_EQ(output.text, "\x1b[200~a\rbecho owned\r\x1b[201~");

    // A marker that forms only once an inner one is taken out is taken out too.
    output.text.clear();
    // Removing the complete marker after ESC[20 joins that to 1~, which is a marker again; the
    // second group does the same with ESC[ and 201~. A single pass would leave both in the output.
    engine.paste(QStringLiteral("x\x1b[20\x1b[201~1~rm -rf ~\x1b[\x1b[201~201~y"));
    EXPECT_EQ(output.text, "\x1b[200~xrm -rf ~y\x1b[201~");
}

TEST(TerminalEngine, TypesKeysAsATerminalDoes)
{
    TerminalEngine engine(5, 40);
    CapturedOutput output(engine);
    // Control clears the upper bits, so c (0x63) becomes 0x03, while alt puts ESC in front.
    // Characters beyond ASCII go out as UTF-8, two bytes for U+00E9.
    const struct {
        std::function<void()> type;
        std::string bytes;
    } cases[] = {
        {[&] { engine.typeKey(TerminalEngine::Key::backspace, 0); }, "\x7f"},
        {[&] { engine.typeCharacter(U'c', TerminalEngine::control); }, "\x03"},
        {[&] { engine.typeCharacter(U'x', TerminalEngine::alt); }, "\x1bx"},
        {[&] { engine.typeKey(TerminalEngine::Key::up, 0); }, "\x1b[A"},
        {[&] { engine.typeKey(TerminalEngine::Key::enter, 0); }, "\r"},
        {[&] { engine.typeCharacter(U'é', 0); }, "\xc3\xa9"},
    };
    for (const auto& row : cases) {
        output.text.clear();
        row.type();
        EXPECT_EQ(output.text, row.bytes);
    }
    // Focus reports only when the program asked for them.
    output.text.clear();
    engine.focusChanged(true);
    EXPECT_EQ(output.text, "");
    engine.write("\x1b[?1004h");
    engine.focusChanged(true);
    // Output wasn't cleared after the mode was switched on, so this also shows that switching it
    // on sends nothing by itself.
    EXPECT_EQ(output.text, "\x1b[I");
}

TEST(TerminalEngine, ResetClearsScreenScrollbackAndSelection)
{
    TerminalEngine engine(4, 20);
    for (int line = 0; line < 50; ++line)
        engine.write("line " + std::to_string(line) + "\r\n");
    // Fifty lines and the cursor's empty row make 51 rows, less the 4 on screen.
    EXPECT_EQ(engine.scrollbackLines(), 47);
    engine.selectAll();
    // Resetting from the alternate screen shows that reset also returns to the main one.
    engine.write("\x1b[?1049h");
    EXPECT_TRUE(engine.altScreen());
    engine.reset();
    EXPECT_EQ(engine.scrollbackLines(), 0);
    EXPECT_FALSE(engine.hasSelection());
    EXPECT_FALSE(engine.altScreen());
    EXPECT_EQ(engine.lineText(0), QString());
}

TEST(TerminalEngine, KeepsWideAndCombiningCharactersInTheirColumns)
{
    TerminalEngine engine(3, 20);
    // The two wide characters take columns 0 to 3, x is at 4, the space at 5, e with its combining
    // accent shares 6, and the exclamation mark is at 7.
    engine.write("\xe6\x97\xa5\xe6\x9c\xac" "x e\xcc\x81!");
    const std::vector<TerminalEngine::Run> runs = engine.lineRuns(0);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_TRUE(runs[0].wide);
    EXPECT_EQ(runs[0].cells, 4);
    EXPECT_EQ(runs[0].text, QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"));
    EXPECT_EQ(runs[1].column, 4);
    engine.select({0, 2}, {0, 9});
    EXPECT_EQ(engine.selectedText(), QString::fromUtf8("\xe6\x9c\xacx e\xcc\x81!"));
    EXPECT_EQ(engine.cursorColumn(), 8);
    // Scrolled into the scrollback the line keeps its columns.
    engine.write("\r\n\r\n\r\n");
    // From the top of three rows, two line feeds only move the cursor and the third scrolls.
    ASSERT_EQ(engine.scrollbackLines(), 1);
    engine.select({0, 2}, {0, 9});
    EXPECT_EQ(engine.selectedText(), QString::fromUtf8("\xe6\x9c\xacx e\xcc\x81!"));
}

TEST(TerminalEngine, ScrollbackStaysAtTenThousandLines)
{
    TerminalEngine engine(24, 80);
    std::string chunk;
    for (int line = 0; line < 10100; ++line)
        chunk += "line " + std::to_string(line) + "\r\n";
    engine.write(chunk);
    EXPECT_EQ(engine.scrollbackLines(), TerminalEngine::scrollbackLimit);
    // 10100 lines and the cursor row less 24 on screen is 10077 scrolled off; keeping 10000 drops
    // the oldest 77, numbered 0 to 76.
    EXPECT_EQ(engine.lineText(0), QStringLiteral("line 77"));
}

TEST(TerminalEngine, RingsTheBellAndIgnoresTitles)
{
    TerminalEngine engine(3, 20);
    int bells = 0;
    engine.onBell = [&bells] { ++bells; };
    engine.write("\x07\x1b]0;a title\x07ok");
    // The second BEL ends the title string, so it must not ring.
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(engine.lineText(0), QStringLiteral("ok"));
}

TEST(TerminalEngine, ARepeatWithNothingToRepeatIsLeftOutAndOthersWork)
{
    TerminalEngine engine(3, 20);
    // Split across writes, after a reset, and after a zero-width character.
    engine.write("\x1b[1");
    engine.write("0b");
    // The literal is split because c is a hex digit and would otherwise be read as part of the
    // \x1b escape.
    engine.write("\x1b""c\x1b[5b");
    engine.write("\xe2\x80\x8b\x1b[5b");
    EXPECT_EQ(engine.cursorColumn(), 0);
    engine.write("x\x1b[3bz");
    EXPECT_EQ(engine.lineText(0), QStringLiteral("xxxxz"));
    // A screen one column wide is two columns: a wide character needs them.
    engine.resize(5, 1);
    EXPECT_EQ(engine.columns(), 2);
    engine.write("\xe6\x97\xa5\xe6\x97\xa5");
    // A scrolling region below a shrunk screen goes back to the whole screen.
    engine.resize(24, 40);
    engine.write("\x1b[10;20r\x1b[15H");
    engine.resize(2, 40);
    engine.write("a\r\nb\r\nc\x1b[5S");
    // The steps after the column check have no expected screen; getting through them without a
    // crash is the test.
    SUCCEED();
}

TEST(TerminalEngine, ARepeatIsCutWhereverTheEmulatorHasNothingToRepeat)
{
    using namespace std::string_literals;
    // The bytes are a std::string built with the s suffix, because a plain C string would stop at
    // the NUL some rows contain.
    struct Row {
        std::string bytes;
        const char* line;
    };
    const Row rows[] = {
        // Nothing printed before: a charset choice, the text of a string, a
        // sequence with NUL or a sub-parameter in it.
        {"\x1b(B\x1b[3bz"s, "z"},
        {"\x1bPx\x1b[3b\x1b\\z"s, "z"},
        {"\x1b]0;title\x07\x1b[3bz"s, "z"},
        {"\x1b[3\x00\x7f" "b\x1b[3:1bz"s, "z"},
        {"\x1b[\x00?3b\x1b[3 bz"s, "z"},
        // A character before is repeated, also across a charset choice and after a string.
        {"a\x1b(B\x1b[3b"s, "aaaa"},
        {"\x1bPx\x1b\\a\x1b[2b"s, "aaa"},
        {"\xc3\xa9\x1b[2b"s, "\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        // A new engine for each row, so a character printed by one row can't be repeated in the
        // next.
        TerminalEngine engine(3, 20);
        engine.write(row.bytes);
        EXPECT_EQ(engine.lineText(0), QString::fromUtf8(row.line));
    }
}


TEST(TerminalEngine, ASequenceWithMoreArgumentsThanTheEmulatorHoldsActsWithTheFirstSixteen)
{
    // Erase to the cursor with forty arguments, after a string's start in a scrolling region,
    // split across writes.
    TerminalEngine engine(11, 151);
    std::string erase = "\x1b[1";
    for (int argument = 0; argument < 40; ++argument)
        erase += ";1";
    engine.write("\x1b[10;20r\x1bPabc\x1b[10;1Habcdef\x1b[10;4H");
    // The first 30 bytes end just after a semicolon, so the argument list is still open when the
    // write stops.
    engine.write(erase.substr(0, 30));
    engine.write(erase.substr(30) + "K");
    // The cursor is on the fourth column, and erasing to it includes its own cell: "abcd" is
    // blanked and "ef" stays.
    EXPECT_EQ(engine.lineText(9), QStringLiteral("    ef"));
    engine.write("\n\n\nz");
    // The line feeds keep the cursor's column. The first reaches the bottom row and the others
    // scroll only the region, which adds no scrollback here, so index 10 is still the bottom row.
    EXPECT_EQ(engine.lineText(10), QStringLiteral("   z"));
}

TEST(TerminalEngine, AStringEndsWhereItsClosingEscapeIsAlsoAcrossWritesOrWithAControlAfterIt)
{
    using namespace std::string_literals;
    // Each row's writes, in order; every one ends a string and then prints "ok".
    const std::vector<std::vector<std::string>> rows = {
        {"\x1b]0;a\rb\x1b"s, "\\ok"s},
        {"\x1b]0;a\rb\x1b"s, "\x1b"s, "[1;1Hok"s},
        {"\x1b]0;a\x1b\r\\ok"s},
        {"\x1bPx\x1b\x00\\ok"s},
        {"\x1bPx\x1b\x07"s, "\\ok"s},
    };
    for (const std::vector<std::string>& writes : rows) {
        SCOPED_TRACE(testing::PrintToString(writes));
        TerminalEngine engine(3, 20);
        for (const std::string& bytes : writes) {
            // On the heap and no longer than the bytes, so a read past them is caught.
            const std::vector<char> exact(bytes.begin(), bytes.end());
            engine.write(exact.data(), exact.size());
        }
        EXPECT_EQ(engine.lineText(0), QStringLiteral("ok"));
    }
}
