#include "FakeShell.h"

#include "app/BrowserWindowController.h"
#include "model/MountPointRecords.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/process/PtyProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/LaunchedPane.h"
#include "support/UserInput.h"
#include "terminal/TerminalLayout.h"
#include "terminal/TerminalPanelView.h"
#include "terminal/TerminalSession.h"
#include "terminal/ThemedTerminalView.h"
#include "views/FileTableView.h"
#include "views/PathBarCrumbs.h"
#include "views/PreviewPaneView.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace qs::paneTerminalTest {

using test::FakeShell;
using test::fileExists;
using test::waitFor;

class PaneTerminalTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    PaneTerminalTest()
        : fake(temp)
    {
        for (const QString& key : {BrowserWindowController::terminalVisibleKey, BrowserWindowController::rightDockVisibleKey,
                 BrowserWindowController::rightDockSelectionKey, BrowserWindowController::previewVisibleKey})
            Defaults::standard().remove(key);
        temp.mkdir("a");
        temp.mkdir("b");
        temp.mkdir("it's");
        launched = std::make_unique<test::LaunchedPane>(temp / "a");
        Pasteboard::install(&pasteboard);
    }
    ~PaneTerminalTest() override
    {
        Pasteboard::install(nullptr);
        launched.reset();
    }

    BrowserWindowController& pane() { return launched->pane(); }
    TerminalSession* bottom() { return pane().terminals.terminalSession.get(); }
    FileURL folder(const std::string& name) { return FileURL::fromPath(temp / name, true); }

    // Shows the bottom terminal in /a and waits until the stand-in shell reads raw bytes.
    void startInA()
    {
        pane().toggleTerminalPane(pane().directory);
        ASSERT_NE(bottom(), nullptr);
        ASSERT_TRUE(waitFor([&] { return fileExists(fake.report); }));
        ASSERT_TRUE(waitFor([&] { return screenContains(*bottom(), "raw-ready"); }));
    }

    // Activates the window and gives the bottom terminal the keyboard focus.
    void focusTerminal()
    {
        TabGroup* group = pane().window()->tabGroup();
        group->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(group));
        pane().window()->makeFirstResponder(bottom()->view());
        bottom()->view()->setFocus();
        ASSERT_EQ(pane().focusedTerminal(), bottom()->view());
    }

    static bool screenContains(TerminalSession& session, const char* text)
    {
        const TerminalEngine& engine = session.view()->engine();
        for (int line = 0; line < engine.totalLines(); ++line)
            if (engine.lineText(line).contains(QString::fromUtf8(text)))
                return true;
        return false;
    }

    // What the shell has read so far, after giving a typed line time to arrive.
    std::string typedAfterMarker()
    {
        // A marker typed after the text under test shows that everything before it arrived.
        bottom()->process()->send(std::string("<end>"));
        waitFor([&] { return test::readFile(fake.typed).find("<end>", consumed) != std::string::npos; });
        const std::string all = test::readFile(fake.typed);
        const size_t end = all.find("<end>", consumed);
        std::string typed = all.substr(consumed, end == std::string::npos ? std::string::npos : end - consumed);
        consumed = end == std::string::npos ? all.size() : end + 5;
        return typed;
    }

    void hideMoveShow(const std::string& to)
    {
        pane().toggleTerminalPane(pane().directory);
        launched->show(to);
        pane().toggleTerminalPane(pane().directory);
    }

    // Resizes the window so that the split has the given length along its axis.
    static void sizeSplit(SplitView& split, bool horizontal, int length)
    {
        QWidget* top = split.window();
        for (int round = 0; round < 4; ++round) {
            const int now = horizontal ? split.width() : split.height();
            if (now == length)
                return;
            top->resize(top->width() + (horizontal ? length - now : 0), top->height() + (horizontal ? 0 : length - now));
            QCoreApplication::processEvents();
        }
    }

    test::TempDir temp;
    FakeShell fake;
    size_t consumed = 0;
    test::ScopedVariable shell {"SHELL", fake.path.c_str()};
    FakePasteboard pasteboard;
    std::unique_ptr<test::LaunchedPane> launched;
};

TEST_F(PaneTerminalTest, ShowingTheTerminalAgainTypesACdOnlyWhenItIsSafeAndUseful)
{
    startInA();
    // Nothing typed at the first show.
    EXPECT_EQ(typedAfterMarker(), "");

    hideMoveShow(temp / "b");
    EXPECT_EQ(typedAfterMarker(), "\x15" "cd '" + temp / "b" + "'\n");
    EXPECT_EQ(bottom()->directory(), folder("b"));

    // Shown again without moving, or at the same folder written differently: nothing.
    hideMoveShow(temp / "b");
    EXPECT_EQ(typedAfterMarker(), "");
    pane().toggleTerminalPane(pane().directory);
    pane().location = Location::folder(FileURL::fromPath(temp / "b/.", true));
    pane().toggleTerminalPane(pane().directory);
    EXPECT_EQ(typedAfterMarker(), "");

    hideMoveShow(temp / "it's");
    EXPECT_EQ(typedAfterMarker(), "\x15" "cd '" + temp.path() + "/it'\\''s'\n");

    // Hidden while the pane shows Recents: no folder is recorded, nothing is typed.
    pane().location = Location::recents();
    pane().toggleTerminalPane(pane().directory);
    launched->show(temp / "a");
    pane().toggleTerminalPane(pane().directory);
    EXPECT_EQ(typedAfterMarker(), "");

    // A name that is not UTF-8 is typed quoted, so the shell gets its own bytes.
    const std::string latin1 = "caf\xe9 'x'";
    temp.mkdir(latin1);
    hideMoveShow(temp / latin1);
    EXPECT_EQ(typedAfterMarker(), "\x15" "cd '" + temp.path() + "/caf\xe9 '\\''x'\\'''\n");
    EXPECT_EQ(bottom()->directory(), folder(latin1));

    // Names that would act as terminal controls (C0, or C1 written in UTF-8) are never typed:
    // the shell stays where it is, with a beep.
    for (const std::string& name : {std::string("x\x03 rm -rf ~ #"), std::string("csi \xc2\x9b" "6n")}) {
        SCOPED_TRACE(name);
        temp.mkdir(name);
        const int beeps = launched->beeps.count;
        hideMoveShow(temp / name);
        EXPECT_EQ(typedAfterMarker(), "");
        EXPECT_EQ(launched->beeps.count, beeps + 1);
    }
    EXPECT_EQ(bottom()->directory(), folder(latin1));
}

TEST_F(PaneTerminalTest, PastingFilesTypesTheirPathsQuoted)
{
    startInA();
    ASSERT_NO_FATAL_FAILURE(focusTerminal());
    const std::vector<FileURL> files {FileURL::fromPath(temp / "it's"), FileURL::fromPath(temp / "caf\xe9 menu.txt"),
        FileURL::fromPath(temp / "b", true)};
    pasteboard.writeFileURLs(files);
    test::user::key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(typedAfterMarker(),
        "'" + temp.path() + "/it'\\''s' '" + temp.path() + "/caf\xe9 menu.txt' '" + temp.path() + "/b' ");

    // Through the terminal's own menu too, and bracketed when the shell asked for it.
    bottom()->view()->feed("\x1b[?2004h");
    pasteboard.writeFileURLs({FileURL::fromPath(temp / "b", true)});
    test::user::rightClick(bottom()->view(), bottom()->view()->rect().center());
    ASSERT_TRUE(test::user::chooseMenuRow(test::user::openMenu(), QStringLiteral("Paste")));
    EXPECT_EQ(typedAfterMarker(), "\x1b[200~'" + temp.path() + "/b' \x1b[201~");

    // A file whose name holds a control character is never typed: nothing is, with a beep.
    pasteboard.writeFileURLs({FileURL::fromPath(temp / "b", true), FileURL::fromPath(temp / "x\x03y")});
    const int beeps = launched->beeps.count;
    test::user::key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(typedAfterMarker(), "");
    EXPECT_EQ(launched->beeps.count, beeps + 1);
}

TEST_F(PaneTerminalTest, AProgramInTheForegroundIsNeverTypedInto)
{
    test::ScopedVariable mode("QS_FAKE_MODE", "sleep");
    pane().toggleTerminalPane(pane().directory);
    ASSERT_TRUE(waitFor([&] { return fileExists(fake.report); }));
    PtyProcess* process = bottom()->process();
    ASSERT_TRUE(waitFor([&] { return process->foregroundProcessGroup() != process->pid(); }));
    hideMoveShow(temp / "b");
    EXPECT_EQ(bottom()->directory(), folder("a"));
    EXPECT_EQ(pane().terminals.terminalHiddenIn, std::nullopt);
}

TEST_F(PaneTerminalTest, OpensAPathBarFolderInTheTerminal)
{
    auto openCrumb = [&](const std::string& name) {
        QAction item;
        item.setData(QVariant::fromValue(folder(name)));
        pane().perform(QStringLiteral("openCrumbInTerminal:"), &item);
    };
    // Never started: the terminal starts in the folder.
    openCrumb("b");
    ASSERT_NE(bottom(), nullptr);
    EXPECT_TRUE(pane().terminalVisible);
    ASSERT_TRUE(waitFor([&] { return fileExists(fake.report); }));
    EXPECT_NE(test::readFile(fake.report).find("pwd=" + temp / "b" + "\n"), std::string::npos);
    ASSERT_TRUE(waitFor([&] { return screenContains(*bottom(), "raw-ready"); }));

    // Running: the cd is typed whatever runs, and the hidden terminal is shown with nothing more.
    pane().toggleTerminalPane(pane().directory);
    openCrumb("it's");
    EXPECT_TRUE(pane().terminalVisible);
    EXPECT_EQ(typedAfterMarker(), "\x15" "cd '" + temp.path() + "/it'\\''s'\n");

    // A name with a control character beeps and types nothing.
    const std::string dangerous = "x\x03y";
    temp.mkdir(dangerous);
    const int beeps = launched->beeps.count;
    openCrumb(dangerous);
    EXPECT_EQ(launched->beeps.count, beeps + 1);
    EXPECT_EQ(typedAfterMarker(), "");

    // A stopped shell starts again in the folder (through chdir, any name is safe).
    ::kill(bottom()->process()->pid(), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !bottom()->isRunning(); }));
    std::remove(fake.report.c_str());
    openCrumb(dangerous);
    ASSERT_TRUE(waitFor([&] { return fileExists(fake.report); }));
    EXPECT_NE(test::readFile(fake.report).find("pwd=" + temp / dangerous + "\n"), std::string::npos);
    EXPECT_TRUE(bottom()->isRunning());
}

TEST(TerminalLayout, DividersGiveTheTerminalAndTheDockTheirShare)
{
    EXPECT_EQ(TerminalLayout::terminalDivider(900), 660);
    EXPECT_EQ(TerminalLayout::terminalDivider(300), 160);
    EXPECT_EQ(TerminalLayout::dockDividers(1000).first, 680);
    EXPECT_EQ(TerminalLayout::dockDividers(600).first, 400);
    EXPECT_EQ(TerminalLayout::dockDividers(1000).second, std::nullopt);
    // With a 261-point preview (and its divider) the centre gives the dock its 320 points.
    EXPECT_EQ(TerminalLayout::dockDividers(1400, 261).first, 819);
    EXPECT_EQ(TerminalLayout::dockDividers(1400, 261).second, 1080);
    EXPECT_EQ(TerminalLayout::dockDividers(900, 261).first, 400);
}

TEST_F(PaneTerminalTest, TheWindowPlacesTheDividersOnTheNextTurn)
{
    BrowserWindowController& p = pane();
    p.window()->tabGroup()->resize(1500, 1100);
    sizeSplit(*p.centerColumnSplit, false, 900);
    ASSERT_EQ(p.centerColumnSplit->height(), 900);
    p.toggleTerminalPane(p.directory);
    EXPECT_TRUE(waitFor([&] { return p.centerColumnSplit->positionOfDivider(0) == 660; }, 3000))
        << p.centerColumnSplit->positionOfDivider(0);

    sizeSplit(*p.centerRightSplit, true, 1000);
    ASSERT_EQ(p.centerRightSplit->width(), 1000);
    p.toggleRightDock();
    EXPECT_TRUE(waitFor([&] { return p.centerRightSplit->positionOfDivider(0) == 680; }, 3000))
        << p.centerRightSplit->positionOfDivider(0);
    p.toggleRightDock();

    // With the preview shown the dock takes its points from the centre; the preview keeps its width.
    sizeSplit(*p.centerRightSplit, true, 1400);
    p.togglePreviewPane();
    waitFor([] { return false; }, 300);
    const int previewWidth = p.previewPane->width();
    ASSERT_GT(previewWidth, 0);
    p.toggleRightDock();
    EXPECT_TRUE(waitFor([&] { return p.centerRightSplit->sizes().value(2) >= 300; }, 3000));
    EXPECT_EQ(p.previewPane->width(), previewWidth);
    // As without the preview, the dock's divider stands 320 points from the right.
    EXPECT_EQ(p.centerRightSplit->positionOfDivider(1), p.centerRightSplit->width() - 320);
}

TEST_F(PaneTerminalTest, TheDockStartsOnlyTheSelectedToolAndKeepsItAcrossSwitches)
{
    BrowserWindowController& p = pane();
    p.rightDockSelection = 1;
    p.toggleRightDock();
    EXPECT_EQ(p.terminals.claudeSession, nullptr);
    ASSERT_NE(p.terminals.codexSession, nullptr);
    EXPECT_EQ(p.terminals.codexSession->command(), std::optional<std::string>("codex"));
    EXPECT_TRUE(p.terminals.codexSession->isRunning());
    EXPECT_TRUE(p.terminals.rightDockSwitcher->isSelected(1));
    EXPECT_EQ(Defaults::standard().integerValue(BrowserWindowController::rightDockSelectionKey), 1);

    TerminalSession* codex = p.terminals.codexSession.get();
    p.terminals.rightDockSwitcher->performClick(0);
    ASSERT_NE(p.terminals.claudeSession, nullptr);
    p.terminals.rightDockSwitcher->performClick(1);
    EXPECT_EQ(p.terminals.codexSession.get(), codex);
    EXPECT_TRUE(p.terminals.codexPanelView->isVisible());
    EXPECT_FALSE(p.terminals.claudePanelView->isVisible());

    // Teardown asks every running session to end and waits for none.
    ASSERT_TRUE(waitFor([&] { return codex->process()->pid() > 0; }));
    const pid_t codexChild = codex->process()->pid();
    p.tearDown();
    EXPECT_FALSE(codex->isRunning());
    EXPECT_FALSE(p.terminals.claudeSession->isRunning());
    EXPECT_TRUE(waitFor([&] { return ::kill(codexChild, 0) != 0; }));
}

TEST_F(PaneTerminalTest, TheTerminalShortcutTable)
{
    ThemedTerminalView view;
    view.engine().write("selected words");
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool selection;
        std::optional<bool> answer;
        bool copied;
        bool selectionAfter;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Row rows[] = {
        {Qt::Key_C, ctrl, true, true, true, false},
        {Qt::Key_C, ctrl, false, false, false, false},
        {Qt::Key_X, ctrl, true, true, true, false},
        {Qt::Key_X, ctrl, false, false, false, false},
        {Qt::Key_V, ctrl, false, true, false, false},
        {Qt::Key_C, ctrlShift, true, true, true, true},
        {Qt::Key_C, ctrlShift, false, true, false, false},
        {Qt::Key_X, ctrlShift, true, true, true, false},
        {Qt::Key_X, ctrlShift, false, true, false, false},
        {Qt::Key_V, ctrlShift, false, true, false, false},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, true, std::nullopt, false, true},
        {Qt::Key_C, Qt::NoModifier, true, std::nullopt, false, true},
        {Qt::Key_D, ctrl, true, std::nullopt, false, true},
        {Qt::Key_QuoteLeft, ctrl, false, std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QKeySequence(row.key | row.modifiers).toString().toStdString());
        pasteboard.clearContents();
        if (row.selection)
            view.engine().selectLine({0, 0});
        else
            view.clearSelection();
        const QKeyEvent event(QEvent::KeyPress, row.key, row.modifiers, QStringLiteral("\x03"));
        EXPECT_EQ(BrowserWindowController::handleTerminalShortcut(event, row.modifiers, view), row.answer);
        EXPECT_EQ(pasteboard.string().has_value(), row.copied);
        EXPECT_EQ(view.hasSelection(), row.selectionAfter);
    }
}

TEST_F(PaneTerminalTest, RealKeysInterruptTheShellCopyTextAndToggleTheTerminal)
{
    test::ScopedVariable bash("SHELL", "/bin/bash");
    BrowserWindowController& p = pane();
    p.toggleTerminalPane(p.directory);
    ThemedTerminalView* view = bottom()->view();
    ASSERT_NO_FATAL_FAILURE(focusTerminal());

    PtyProcess* process = bottom()->process();
    view->send("sleep 100\n");
    // The foreground job is the sleep itself, not the shell's child before its exec.
    ASSERT_TRUE(waitFor([&] {
        const pid_t job = process->foregroundProcessGroup();
        return job != process->pid() && test::readFile("/proc/" + std::to_string(job) + "/comm") == "sleep\n";
    }));
    const int beeps = launched->beeps.count;
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return process->foregroundProcessGroup() == process->pid(); }));
    EXPECT_FALSE(pasteboard.string().has_value()) << "no menu Copy ran";
    EXPECT_EQ(launched->beeps.count, beeps);

    // Ctrl+Shift+C copies the terminal's text, never the selected files.
    p.table->selectAll();
    view->selectAll();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pasteboard.string().has_value());
    EXPECT_TRUE(pasteboard.string()->contains(QStringLiteral("sleep 100")));
    EXPECT_FALSE(pasteboard.hasFileURLs());

    // Edit > Copy with the terminal focused copies its text too.
    pasteboard.clearContents();
    p.copySelection();
    EXPECT_TRUE(pasteboard.string().has_value());
    EXPECT_FALSE(pasteboard.hasFileURLs());

    // Ctrl+` stays the menu's: it hides the terminal.
    QTest::keyClick(view, Qt::Key_QuoteLeft, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !p.terminalVisible; }, 3000));
}

TEST_F(PaneTerminalTest, WithoutSHELLTheAccountsShellIsLookedUpOffTheGuiThread)
{
    // The user database may answer over the network: the guard fails the test when the key
    // that shows the terminal makes the window ask it.
    test::ScopedVariable noShell("SHELL", nullptr);
    BrowserWindowController& p = pane();
    TabGroup* group = p.window()->tabGroup();
    group->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));
    ASSERT_TRUE(p.currentFileView());
    p.currentFileView()->setFocus();
    QTest::keyClick(p.currentFileView(), Qt::Key_QuoteLeft, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return bottom() && bottom()->process() && bottom()->process()->pid() > 0; }));
    // The account's shell runs, in the pane's folder.
    const std::string proc = "/proc/" + std::to_string(bottom()->process()->pid());
    EXPECT_TRUE(waitFor([&] {
        char cwd[4096] = {};
        return ::readlink((proc + "/cwd").c_str(), cwd, sizeof cwd - 1) > 0 && std::string(cwd) == temp / "a";
    }));
}

TEST_F(PaneTerminalTest, HidingAndShowingTheTerminalKeepsItsScreen)
{
    test::ScopedVariable bash("SHELL", "/bin/bash");
    BrowserWindowController& p = pane();
    TabGroup* group = p.window()->tabGroup();
    group->resize(1000, 700);
    group->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));
    test::user::key(Qt::Key_QuoteLeft, Qt::ControlModifier, group);
    ASSERT_TRUE(waitFor([&] { return p.terminalVisible && bottom() && bottom()->isRunning(); }));
    launched->settle();
    bottom()->view()->send("printf 'first output\\nsecond output\\n'\n");
    const TerminalEngine& engine = bottom()->view()->engine();
    const auto screen = [&] {
        QStringList lines;
        for (int row = 0; row < engine.rows(); ++row)
            lines << engine.lineText(engine.scrollbackLines() + row).trimmed();
        return lines;
    };
    // The output's own line, not the typed command that holds the same words.
    ASSERT_TRUE(waitFor([&] { return screen().contains(QStringLiteral("second output")); }));
    launched->settle();
    const QStringList before = screen();
    const int rows = engine.rows();
    ASSERT_GT(rows, 3);

    test::user::key(Qt::Key_QuoteLeft, Qt::ControlModifier, group);
    ASSERT_TRUE(waitFor([&] { return !p.terminalVisible; }));
    launched->settle();
    test::user::key(Qt::Key_QuoteLeft, Qt::ControlModifier, group);
    ASSERT_TRUE(waitFor([&] { return p.terminalVisible && bottom()->view()->isVisible(); }));
    launched->settle();
    EXPECT_EQ(engine.rows(), rows);
    EXPECT_EQ(screen(), before);
}

TEST_F(PaneTerminalTest, AMebibytePasteArrivesWholeAndKeysTypedDuringItComeAfter)
{
    startInA();
    ThemedTerminalView* view = bottom()->view();
    ASSERT_NO_FATAL_FAILURE(focusTerminal());

    // Far more than a terminal's buffer takes at once, in lines of text with some UTF-8.
    std::string text;
    for (int line = 0; text.size() < (size_t(1) << 20); ++line)
        text += "line " + std::to_string(line) + " of the paste, caf\xc3\xa9 \xe2\x80\x94 end\n";
    text.resize(size_t(1) << 20);
    text.back() = '\n';
    pasteboard.writeString(QString::fromUtf8(text));
    // As a shell's line editor does: the paste comes bracketed, its end marker last.
    view->feed("\x1b[?2004h");

    test::user::key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_GT(bottom()->process()->pendingBytes(), 0u) << "the paste is still on its way";
    test::user::key(Qt::Key_Z);

    // Line feeds are typed as returns, as a terminal does; the key comes after the whole paste.
    std::string expected = text;
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    expected = "\x1b[200~" + expected + "\x1b[201~z";
    ASSERT_TRUE(waitFor([&] { return test::readFile(fake.typed).size() >= expected.size(); }))
        << test::readFile(fake.typed).size() << " of " << expected.size() << " bytes arrived";
    const std::string typed = test::readFile(fake.typed);
    const auto mismatch = std::mismatch(typed.begin(), typed.end(), expected.begin(), expected.end());
    EXPECT_EQ(typed.size(), expected.size());
    EXPECT_TRUE(typed == expected) << "first difference at byte " << (mismatch.first - typed.begin());
    EXPECT_EQ(bottom()->process()->pendingBytes(), 0u);
}

// Real keys into the focused terminal against the bytes the shell reads, as xterm sends them
// for TERM=xterm-256color: control characters and an Escape for Alt, never "CSI u" forms
// that a shell's line editor leaves in the line.
TEST_F(PaneTerminalTest, KeysReachTheShellAsAnXtermSendsThem)
{
    startInA();
    ThemedTerminalView* view = bottom()->view();
    ASSERT_NO_FATAL_FAILURE(focusTerminal());

    const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text; // what the keyboard gives as the key's text
        std::string bytes;
    } rows[] = {
        {Qt::Key_A, ctrl, "\x01", "\x01"},
        {Qt::Key_Z, ctrl, "\x1a", "\x1a"},
        {Qt::Key_I, ctrl, "\t", "\t"},
        {Qt::Key_J, ctrl, "\n", "\n"},
        {Qt::Key_M, ctrl, "\r", "\r"},
        {Qt::Key_BracketLeft, ctrl, "\x1b", "\x1b"},
        {Qt::Key_A, ctrl | shift, "\x01", "\x01"},
        {Qt::Key_X, alt, "x", "\x1bx"},
        {Qt::Key_X, alt | shift, "X", "\x1bX"},
        {Qt::Key_B, ctrl | alt, "\x02", "\x1b\x02"},
        {Qt::Key_1, ctrl, "1", "1"},
        {Qt::Key_2, ctrl, "2", std::string(1, '\0')},
        {Qt::Key_3, ctrl, "\x1b", "\x1b"},
        {Qt::Key_4, ctrl, "\x1c", "\x1c"},
        {Qt::Key_5, ctrl, "\x1d", "\x1d"},
        {Qt::Key_6, ctrl, "\x1e", "\x1e"},
        {Qt::Key_7, ctrl, "\x1f", "\x1f"},
        {Qt::Key_8, ctrl, "\x7f", "\x7f"},
        {Qt::Key_9, ctrl, "9", "9"},
        {Qt::Key_0, ctrl, "0", "0"},
        {Qt::Key_1, alt, "1", "\x1b" "1"},
        {Qt::Key_2, ctrl | alt, "2", std::string("\x1b") + '\0'},
        {Qt::Key_Backspace, none, "\x7f", "\x7f"},
        {Qt::Key_Backspace, ctrl, "\x08", "\x08"},
        {Qt::Key_Backspace, shift, "\x7f", "\x7f"},
        {Qt::Key_Backspace, alt, "\x7f", "\x1b\x7f"},
        {Qt::Key_Backspace, ctrl | alt, "\x08", "\x1b\x08"},
        {Qt::Key_Tab, none, "\t", "\t"},
        {Qt::Key_Tab, ctrl, "\t", "\t"},
        {Qt::Key_Backtab, shift, "", "\x1b[Z"},
        {Qt::Key_Tab, alt, "\t", "\x1b\t"},
        {Qt::Key_Return, none, "\r", "\r"},
        {Qt::Key_Return, ctrl, "\r", "\r"},
        {Qt::Key_Return, shift, "\r", "\r"},
        {Qt::Key_Return, alt, "\r", "\x1b\r"},
        {Qt::Key_Space, none, " ", " "},
        {Qt::Key_Space, ctrl, " ", std::string(1, '\0')},
        {Qt::Key_Space, shift, " ", " "},
        {Qt::Key_Space, alt, " ", "\x1b "},
        {Qt::Key_Space, ctrl | alt, " ", std::string("\x1b") + '\0'},
        {Qt::Key_Up, none, "", "\x1b[A"},
        {Qt::Key_Up, ctrl, "", "\x1b[1;5A"},
        {Qt::Key_Down, ctrl | shift, "", "\x1b[1;6B"},
        {Qt::Key_Left, alt, "", "\x1b[1;3D"},
        {Qt::Key_Right, shift, "", "\x1b[1;2C"},
        {Qt::Key_Right, ctrl | alt, "", "\x1b[1;7C"},
        {Qt::Key_E, alt, "\xc3\xa9", "\x1b\xc3\xa9"},
    };
    QWindow* window = pane().window()->tabGroup()->windowHandle();
    for (const auto& row : rows) {
        SCOPED_TRACE(QKeySequence(row.key | row.modifiers).toString().toStdString());
        QTest::sendKeyEvent(QTest::Click, window, row.key, QString::fromUtf8(row.text), row.modifiers);
        EXPECT_EQ(typedAfterMarker(), row.bytes);
    }

    // A program that asks for application cursor keys gets them; a modified arrow stays as it was.
    view->feed("\x1b[?1h");
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_Up, QString(), none);
    EXPECT_EQ(typedAfterMarker(), "\x1bOA");
    QTest::sendKeyEvent(QTest::Click, window, Qt::Key_Up, QString(), ctrl);
    EXPECT_EQ(typedAfterMarker(), "\x1b[1;5A");
}

TEST_F(PaneTerminalTest, SelectAllWithTheTerminalFocusedSelectsItsTextAndNoFiles)
{
    temp.write("a/one.txt", "1");
    launched->show(temp / "a");
    startInA();
    BrowserWindowController& p = pane();
    ThemedTerminalView* view = bottom()->view();
    p.window()->makeFirstResponder(view);
    ASSERT_EQ(p.focusedTerminal(), view);

    p.perform(QStringLiteral("selectAllItems"), nullptr);
    EXPECT_TRUE(view->hasSelection());
    EXPECT_TRUE(view->engine().selectedText().contains(QStringLiteral("raw-ready")));
    EXPECT_TRUE(p.selectedURLs().empty());

    // With the file view focused again, Select All is the files'.
    view->clearSelection();
    p.window()->makeFirstResponder(p.table);
    p.perform(QStringLiteral("selectAllItems"), nullptr);
    EXPECT_EQ(p.selectedURLs().size(), 1u);
    EXPECT_FALSE(view->hasSelection());
}

// A folder on a mount that does not answer holds the shell's start, never the window: the
// four ways a shell starts there, each held in the file-system seam (where the start opens the
// folder it enters) while the window is driven, then let go.
TEST_F(PaneTerminalTest, AFolderThatDoesNotAnswerHoldsOnlyTheShellNeverTheWindow)
{
    test::ScopedVariable bash("SHELL", "/bin/bash");
    struct ShortPatience {
        ShortPatience() { MountPointRecords::setPatience(std::chrono::milliseconds(100)); }
        ~ShortPatience() { MountPointRecords::setPatience(std::chrono::milliseconds(-1)); }
    } patience;
    const std::string hung = temp.mkdir("hung");
    launched->show(hung);
    BrowserWindowController& p = pane();
    TabGroup* group = p.window()->tabGroup();
    group->resize(1100, 800);
    group->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(group));
    const auto panelOf = [](TerminalSession* session) {
        return session ? qobject_cast<TerminalPanelView*>(session->view()->parentWidget()) : nullptr;
    };
    const auto crumbMenu = [&] {
        const QList<PathCrumbButton*> crumbs = p.pathBar->findChildren<PathCrumbButton*>();
        EXPECT_FALSE(crumbs.isEmpty());
        test::user::rightClick(crumbs.back(), crumbs.back()->rect().center());
        return test::user::openMenu();
    };

    const struct {
        const char* way;
        std::function<void()> arrive;
        std::function<TerminalSession*()> session;
    } ways[] = {
        {"Ctrl+` shows the terminal", [&] { test::user::key(Qt::Key_QuoteLeft, Qt::ControlModifier, group); },
            [&] { return bottom(); }},
        {"the terminal's restart button", [&] { test::user::click(panelOf(bottom())->restartButton()); },
            [&] { return bottom(); }},
        {"Open in Terminal on an ended shell",
            [&] {
                ::kill(bottom()->process()->pid(), SIGKILL);
                ASSERT_TRUE(waitFor([&] { return !bottom()->isRunning(); }));
                ASSERT_TRUE(test::user::chooseMenuRow(crumbMenu(), QStringLiteral("Open in Terminal")));
            },
            [&] { return bottom(); }},
        {"the dock's first panel",
            [&] { ASSERT_TRUE(test::user::chooseMainMenuRow(group, {QStringLiteral("View"), QStringLiteral("Toggle Claude & Codex")})); },
            [&] { return p.terminals.claudeSession.get(); }},
        {"the dock panel's restart button", [&] { test::user::click(p.terminals.claudePanelView->restartButton()); },
            [&] { return p.terminals.claudeSession.get(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        test::FaultyFileSystem mount;
        test::ScopedFileSystem installed(mount);
        mount.holdPath(hung, std::chrono::seconds(60));
        ASSERT_NO_FATAL_FAILURE(way.arrive());
        TerminalSession* session = way.session();
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(waitFor([&] { return mount.heldCalls() > 0; })) << "the start enters the folder through the seam";

        // While the folder holds the start, the window answers: a posted timer is delivered,
        // the panel says what it waits for, and a menu opens and closes.
        bool delivered = false;
        QTimer::singleShot(0, [&] { delivered = true; });
        EXPECT_TRUE(waitFor([&] { return delivered; }, 5000));
        QLabel* startup = panelOf(session)->startupLabel();
        EXPECT_TRUE(waitFor([&] { return startup->isVisible() && startup->text() == QStringLiteral("“hung” does not answer"); }, 5000))
            << startup->text().toStdString();
        EXPECT_TRUE(session->isRunning());
        ASSERT_NE(session->process(), nullptr);
        EXPECT_LT(session->process()->pid(), 0) << "no child runs yet";
        EXPECT_TRUE(p.terminalVisible || p.rightDockVisible);
        EXPECT_EQ(mount.heldCallsOnHoldingThread(), 0);

        // Once the mount answers, the shell runs there and takes what is typed.
        mount.release();
        ASSERT_TRUE(waitFor([&] { return session->process() && session->process()->pid() > 0; }));
        EXPECT_FALSE(startup->isVisible());
        p.window()->makeFirstResponder(session->view());
        session->view()->setFocus();
        test::user::type(QStringLiteral("cd . && echo $((6*7))-$(basename \"$PWD\")"), group);
        test::user::key(Qt::Key_Return, {}, group);
        EXPECT_TRUE(waitFor([&] { return screenContains(*session, "42-hung"); }));
    }
}

} // namespace qs::paneTerminalTest
