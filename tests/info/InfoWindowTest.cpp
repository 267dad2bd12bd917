/*
 * Opens real information windows on temporary files and folders and checks their placement,
 * sections, measuring, lock box and text layout. The fixture swaps the settings, the folder
 * measuring, the extended attributes, the default application and the beep for fakes, mostly
 * through InfoWindowController::seams(). A window appears only some time after it is asked for, so
 * tests go through opened(), which calls show() and runs the event loop until the selection's key
 * turns up in open(). Results of measuring and locking arrive later still and are awaited with
 * waitFor(). Whatever a window should pick up when it is made has to be set before opened() is
 * called.
 */
#include "info/InfoWindowController.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/InfoWindows.h"

#include "platform/appkit/Beep.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

using namespace qs;
using qs::test::TempDir;

namespace {

// A comment attribute for every path, when given.
class WindowAttributes final : public ExtendedAttributeReader {
public:
    // The raw attribute value, a binary property list holding a string, as
    // TooTallReportScrollsAndLabelsAreTypedText builds it. Empty means that no path has a comment.
    QByteArray comment;
    // The path plays no part, so each file in a test gets the same comment. Failure is reported as
    // getxattr does it: -1, with errno set to ENODATA for a missing attribute.
    ssize_t size(const std::string&, const std::string& name, bool) const override
    {
        if (comment.isEmpty() || name != "user.com.apple.metadata:kMDItemFinderComment") {
            errno = ENODATA;
            return -1;
        }
        return ssize_t(comment.size());
    }
    // Goes through size() first, so a missing attribute fails the same way in both calls. A buffer
    // that is too small gets the first bytes and their count, not an error.
    ssize_t read(const std::string& path, const std::string& name, char* buffer, size_t capacity, bool follow) const override
    {
        const ssize_t length = size(path, name, follow);
        if (length < 0)
            return -1;
        std::copy_n(comment.constData(), std::min(capacity, size_t(length)), buffer);
        return std::min(ssize_t(capacity), length);
    }
};

// Measures nothing: returns a fixed total, or waits for cancellation when told to.
struct FakeMeasurer {
    // Atomic because the measuring runs on a worker thread while the test thread reads the count
    // and sets the flag.
    std::atomic<int> calls {0};
    std::atomic<bool> waitForCancel {false};
    std::mutex lock;
    // Guarded by lock. It is kept so that a test can call it again after the measurement has
    // ended.
    FolderSize::Progress lastProgress;
    FolderSize::Total total {3, 1, 8192, 2500, 0, false};

    // Counts the call and stores the callback before reporting any progress, so a test that sees
    // calls at 1 knows that the measuring has begun. One small progress report then goes out ahead
    // of the result, as a real walk would send it.
    FolderSize::Total operator()(const std::vector<FileURL>&, const FolderSize::Progress& progress,
        const FolderSize::CancellationCheck& isCancelled)
    {
        ++calls;
        {
            std::lock_guard<std::mutex> guard(lock);
            lastProgress = progress;
        }
        progress(FolderSize::Total {1, 1, 4096, 10, 0, false});
        if (waitForCancel) {
            // Waits at most 3000 rounds of 2 ms, about 6 seconds, so a cancellation that never
            // comes cannot hang the test program.
            for (int round = 0; round < 3000 && !isCancelled(); ++round)
                ::usleep(2000);
            // Marks a copy, so that total itself stays as the tests compare it.
            FolderSize::Total stopped = total;
            stopped.cancelled = true;
            return stopped;
        }
        return total;
    }
};

// Owns the fakes that the seams point to. The seams hold bare pointers to defaults and attributes,
// so they must be cleared in TearDown(), before these members are destroyed.
class InfoWindow : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    std::shared_ptr<FakeMeasurer> measurer = std::make_shared<FakeMeasurer>();
    WindowAttributes attributes;
    std::optional<FileInfoReport::Facts::Application> application;
    TempDir dir;
    FakeBeep beep;

    void SetUp() override
    {
        // Forgets where earlier tests put their windows; otherwise a test's first window would
        // cascade from one of those instead of being placed by its pane.
        InfoWindowController::resetPlacement();
        auto& seams = InfoWindowController::seams();
        seams.defaults = defaults.get();
        // Holds its own share of the measurer, so a worker that is still running when the fixture
        // goes away keeps a valid object.
        seams.measure = [measurer = measurer](const std::vector<FileURL>& roots, const FolderSize::Progress& progress,
                            const FolderSize::CancellationCheck& isCancelled) {
            return (*measurer)(roots, progress, isCancelled);
        };
        // Runs when sources are asked for, not here, so a test may still change the comment or the
        // application after SetUp(). The other sources stay the system's own.
        seams.sources = [this] {
            auto sources = FileInfoReport::Facts::Sources::system();
            sources.attributes = &attributes;
            sources.defaultApplication = [this](const FileURL&) { return application; };
            return sources;
        };
        Beep::install(&beep);
    }
    void TearDown() override
    {
        // The windows go first, while the seams they may still use are in place. Only then are the
        // seams and the beep reset.
        test::closeInfoWindows();
        InfoWindowController::seams() = {};
        Beep::install(nullptr);
    }


    // Returns null when the window has not appeared after 4000 rounds of at least 1 ms each, so
    // callers assert the result before using it. The key is the same for any order of the URLs, so
    // a window that is already open is found at once.
    InfoWindowController* opened(const std::vector<FileURL>& urls, QWidget* beside = nullptr)
    {
        InfoWindowController::show(urls, beside);
        const std::string key = InfoWindowController::selectionKey(urls);
        for (int round = 0; round < 4000 && !InfoWindowController::open().count(key); ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ::usleep(1000);
        }
        const auto found = InfoWindowController::open().find(key);
        return found == InfoWindowController::open().end() ? nullptr : found->second;
    }

    FileURL file(const std::string& name, const std::string& contents = "x") { return FileURL::fromPath(dir.write(name, contents)); }
    FileURL folder(const std::string& name) { return FileURL::fromPath(dir.mkdir(name), true); }

    // Runs the event loop between checks, because results from worker threads reach the window
    // only through it. The condition is checked before the first round and once more after the
    // last one, so a change in the final round still counts.
    static bool waitFor(const std::function<bool()>& condition)
    {
        for (int round = 0; round < 4000; ++round) {
            if (condition())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ::usleep(1000);
        }
        return condition();
    }
};

// The titles of the sections in column order, "Preview" included.
QStringList sectionOrder(InfoWindowController* controller)
{
    QStringList titles;
    const auto bodies = controller->window()->findChildren<QWidget*>();
    QList<QPair<int, QString>> found;
    // Each section's content widget is named "body:" plus its title; mid(5) cuts off those five
    // characters. Collapsed bodies are found too, but a layout skips hidden widgets, so their
    // position says little. The order test therefore expands all sections first.
    for (QWidget* widget : bodies)
        if (widget->objectName().startsWith(QStringLiteral("body:")))
            found.append({widget->mapTo(controller->window(), QPoint(0, 0)).y(), widget->objectName().mid(5)});
    // Pairs sort by the vertical position first, which gives the order from top to bottom.
    std::sort(found.begin(), found.end());
    for (const auto& entry : found)
        titles.append(entry.second);
    return titles;
}

// Asks isHidden() and not isVisible(), so the answer depends on the section's own state and not on
// whether its window is on the screen. A section that does not exist counts as not visible.
bool bodyVisible(InfoWindowController* controller, const QString& title)
{
    QWidget* body = controller->window()->findChild<QWidget*>(QStringLiteral("body:") + title);
    return body && !body->isHidden();
}


TEST_F(InfoWindow, SameItemsInAnotherOrderShareOneWindowAndOneMeasurement)
{
    // The two requests list the folders in opposite order, so they share a window only if the key
    // ignores the order.
    const std::vector<FileURL> items {folder("a"), folder("b")};
    // A second request while the report is still being made starts nothing.
    InfoWindowController::show({items[1], items[0]}, nullptr);
    InfoWindowController* first = opened(items);
    ASSERT_TRUE(first);
    InfoWindowController* second = opened({items[1], items[0]});
    EXPECT_EQ(first, second);
    EXPECT_EQ(InfoWindowController::open().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return !first->isMeasuring(); }));
    EXPECT_EQ(measurer->calls.load(), 1);
    EXPECT_EQ(first->window()->windowTitle(), QStringLiteral("2 Items Info"));
    EXPECT_FALSE(first->window()->findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
    // Several items: no lock box, no preview.
    EXPECT_FALSE(first->lockedBox());
    EXPECT_FALSE(first->window()->findChild<QLabel*>(QStringLiteral("preview")));
    EXPECT_EQ(first->sizeValueLabel()->text(), FolderSize::describe(measurer->total, true));
    // The 2500 in the fake's total, rounded to whole KB; the 8192 would read 8 KB.
    EXPECT_EQ(first->headerSizeLabel()->text(), QStringLiteral("3 KB"));
}

// A line feed is allowed in a Linux file name, so the key must not confuse one item named "a",
// line feed, "b" with the two items "a" and "b".
TEST_F(InfoWindow, NamesWithLineFeedsKeepTheirOwnWindows)
{
    const std::vector<FileURL> joined {file("a\nb")};
    const std::vector<FileURL> apart {file("a"), file("b")};
    EXPECT_NE(InfoWindowController::selectionKey(joined), InfoWindowController::selectionKey(apart));
    InfoWindowController* one = opened(joined);
    InfoWindowController* two = opened(apart);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(InfoWindowController::open().size(), 2u);
}

TEST_F(InfoWindow, FirstWindowSitsInsideThePaneAndLaterOnesCascade)
{
    QWidget pane;
    pane.setGeometry(40, 30, 700, 450);
    pane.show();
    InfoWindowController* first = opened({file("one.txt")}, &pane);
    ASSERT_TRUE(first);
    const QRect frame = pane.frameGeometry();
    // The window is 330 wide, so 370 leaves a margin of 40 at the pane's right edge, the same as
    // at the top. For a frame without decorations at 40, 30 and 700 wide this gives 370, 70.
    EXPECT_EQ(first->window()->pos(), QPoint(frame.x() + frame.width() - 370, frame.y() + 40));
    QWidget otherPane;
    otherPane.setGeometry(300, 200, 400, 300);
    InfoWindowController* second = opened({file("two.txt")}, &otherPane);
    ASSERT_TRUE(second);
    // The second window must follow the first one and not its own pane. Placed by otherPane
    // without decorations, it would sit at 330, 240, a step of -40, 170 from the first, which
    // these checks refuse.
    const QPoint step = second->window()->pos() - first->window()->pos();
    EXPECT_GT(step.x(), 0);
    EXPECT_EQ(step.x(), step.y());
    // The first window is 330 wide and only its height may change.
    EXPECT_EQ(first->window()->width(), 330);
    EXPECT_EQ(first->window()->maximumWidth(), 330);
    EXPECT_EQ(first->window()->minimumHeight(), 200);
}

TEST_F(InfoWindow, CollapsedSectionsFollowTheStoredList)
{
    InfoWindowController* window = opened({file("c.txt")});
    ASSERT_TRUE(window);
    // Name & Extension and Comments start collapsed by a built-in default that is not written to
    // the settings. The key stays absent until a section is toggled.
    EXPECT_FALSE(defaults->object(InfoWindowController::collapsedSectionsKey));
    EXPECT_FALSE(bodyVisible(window, "Name & Extension"));
    EXPECT_FALSE(bodyVisible(window, "Comments"));
    EXPECT_TRUE(bodyVisible(window, "General"));
    EXPECT_TRUE(bodyVisible(window, "Preview"));

    // True means collapsed. The whole list is stored, with the two default titles included and the
    // titles sorted.
    window->setSection(QStringLiteral("General"), true);
    const auto stored = defaults->arrayValue(InfoWindowController::collapsedSectionsKey);
    ASSERT_TRUE(stored);
    QStringList titles;
    for (const DefaultsValue& value : *stored)
        titles.append(*value.get<QString>());
    EXPECT_EQ(titles, (QStringList {"Comments", "General", "Name & Extension"}));

    InfoWindowController* later = opened({file("d.txt")});
    ASSERT_TRUE(later);
    EXPECT_FALSE(bodyVisible(later, "General"));
    EXPECT_FALSE(bodyVisible(window, "General"));

    // An empty list is not the same as an absent key: it says that nothing is collapsed, where an
    // absent key brings back the default two. Other tests store it to have all sections open.
    defaults->set(InfoWindowController::collapsedSectionsKey, DefaultsValue(DefaultsArray {}));
    InfoWindowController* expanded = opened({file("e.txt")});
    ASSERT_TRUE(expanded);
    for (const char* title : {"General", "Name & Extension", "Comments", "Sharing & Permissions", "Preview"})
        EXPECT_TRUE(bodyVisible(expanded, title)) << title;
}

TEST_F(InfoWindow, ClickingATitleTogglesLikeTheButton)
{
    // Leaves only General open, so the change in height measured below comes from that section
    // alone.
    defaults->set(InfoWindowController::collapsedSectionsKey,
        DefaultsValue(DefaultsArray {"Comments", "Name & Extension", "Preview", "Sharing & Permissions"}));
    InfoWindowController* window = opened({file("t.txt")});
    ASSERT_TRUE(window);
    QWidget* titleRow = window->window()->findChild<QWidget*>(QStringLiteral("title:General"));
    ASSERT_TRUE(titleRow);
    const int before = window->window()->height();
    QTest::mouseClick(titleRow, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_FALSE(bodyVisible(window, "General"));
    // The section's button carries the bare title as its object name and is checked while the
    // section is open, so it has to follow a click on the title row.
    EXPECT_FALSE(window->window()->findChild<QToolButton*>(QStringLiteral("General"))->isChecked());
    EXPECT_LT(window->window()->height(), before);
    window->window()->findChild<QToolButton*>(QStringLiteral("General"))->click();
    EXPECT_TRUE(bodyVisible(window, "General"));
    // Opening the section again must give back exactly the height that closing it took away.
    EXPECT_EQ(window->window()->height(), before);
}

TEST_F(InfoWindow, ProgressAfterTheResultKeepsTheFinalText)
{
    InfoWindowController* window = opened({folder("measured")});
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return !window->isMeasuring(); }));
    const QString final = FolderSize::describe(measurer->total, true);
    EXPECT_EQ(window->sizeValueLabel()->text(), final);
    FolderSize::Progress late;
    {
        // Only the copy is made under the lock, since a worker wrote the callback. The call itself
        // comes after the lock is released.
        std::lock_guard<std::mutex> guard(measurer->lock);
        late = measurer->lastProgress;
    }
    late(FolderSize::Total {1, 1, 1, 1, 0, false});
    // Progress sent from a worker may reach the label through the event queue, so the queue is run
    // before the text is compared. Without this the check could pass just because the update had
    // not arrived yet.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(window->sizeValueLabel()->text(), final);
    // A plain folder being measured has no preview.
    EXPECT_FALSE(window->window()->findChild<QLabel*>(QStringLiteral("preview")));
}

TEST_F(InfoWindow, ClosingCancelsTheMeasurementAndLeavesTheHeader)
{
    // Has to be set before the window opens, because the measuring starts with it and would
    // otherwise return the total right away.
    measurer->waitForCancel = true;
    InfoWindowController* window = opened({folder("slow")});
    ASSERT_TRUE(window);
    // Makes sure that there is a running measurement to cancel; closing earlier could pass without
    // testing it.
    ASSERT_TRUE(waitFor([&] { return measurer->calls.load() == 1; }));
    QPointer<QLabel> header = window->headerSizeLabel();
    EXPECT_EQ(header->text(), QString());
    window->window()->close();
    // Checked without running the event loop: the window leaves the map during close() itself.
    EXPECT_TRUE(InfoWindowController::open().empty());
    // The walk sees the cancellation and stops.
    Tasks::shared().run([](const CancellationToken&) {});
    // Lets events that were queued around the closing be delivered while the window is gone, then
    // checks that no second measurement began.
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(measurer->calls.load(), 1);
}

// Ctrl+W is the Window menu's Close, which works in every window of the program (tested with
// the menus in browser/FocusedWindowTest.cpp).
TEST_F(InfoWindow, EscapeClosesTheWindow)
{
    InfoWindowController* window = opened({folder("closing")});
    ASSERT_TRUE(window);
    QWidget* shown = window->window();
    shown->activateWindow();
    // A Qt shortcut fires only in the active window, so the key has to wait until activation has
    // really happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    QTest::keySequence(shown, QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(InfoWindowController::open().empty());
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents();
}

TEST_F(InfoWindow, RefusedLockChangePutsTheBoxBackAndBeepsOnce)
{
    // Has the lock change fail without touching the file, so the outcome does not depend on the
    // user's rights or the file system.
    InfoWindowController::seams().setLocked = [](const std::string&, bool) { return EPERM; };
    InfoWindowController* window = opened({file("locked.txt")});
    ASSERT_TRUE(window && window->lockedBox());
    EXPECT_FALSE(window->lockedBox()->isChecked());
    window->lockedBox()->click();
    // The refusal arrives after the click returns, so the beep is the sign that it has been
    // handled. By then the box must be unchecked again.
    ASSERT_TRUE(waitFor([&] { return beep.count == 1; }));
    EXPECT_FALSE(window->lockedBox()->isChecked());
    EXPECT_EQ(beep.count, 1);
}

TEST_F(InfoWindow, LockSetsTheImmutableFlag)
{
    const FileURL item = file("really-locked.txt");
    // Asks the file system directly, independent of the window. If the file cannot be opened, the
    // ioctl fails on the descriptor -1 and the result is empty, just as on a file system without
    // flags.
    const auto flagsOf = [&]() -> std::optional<int> {
        const int descriptor = ::open(item.c_str(), O_RDONLY | O_NONBLOCK);
        int flags = 0;
        const int result = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags);
        ::close(descriptor);
        return result == 0 ? std::optional<int>(flags) : std::nullopt;
    };
    if (!flagsOf())
        GTEST_SKIP() << "this file system keeps no inode flags";
    InfoWindowController* window = opened({item});
    ASSERT_TRUE(window && window->lockedBox());
    window->lockedBox()->click();
    // Setting the immutable flag needs a privilege that ordinary users lack. For them this waits
    // through all its rounds and gives false, and the test then makes no further claim.
    const bool locked = waitFor([&] { return flagsOf().value_or(0) & FS_IMMUTABLE_FL; });
    // Cleared whatever happened, so that the folder can be removed.
    InfoWindowController::setImmutable(item.path(), false);
    // As root the change either works or is refused with one beep; silence without a lock is the
    // failure looked for here.
    if (!locked && ::geteuid() == 0) {
        EXPECT_TRUE(beep.count == 1) << "neither locked nor refused";
    }
    if (locked) {
        EXPECT_TRUE(window->lockedBox()->isChecked());
        EXPECT_EQ(beep.count, 0);
    }
}

TEST_F(InfoWindow, TheFirstReportWaitsForTheDesktopEntriesToNameTheApplication)
{
    dir.write("share/applications/editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Plain Editor\nExec=/bin/true %F\nMimeType=text/plain;\n");
    DesktopApplications::shared().useFolders(
        DesktopApplicationIndex::Folders {{QString::fromStdString(dir / "share/applications")}, {}});
    // The system's own sources, asked while the entries are still being read.
    InfoWindowController::seams().sources = {};
    DesktopApplications::shared().reload();
    // Proves that the entries are still being read when the window is asked for; otherwise the
    // test would say nothing about waiting. opened() runs the event loop, so the reading can
    // finish meanwhile.
    ASSERT_TRUE(DesktopApplications::shared().isLoading());
    InfoWindowController* window = opened({file("notes.txt")});
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->report().defaultApp);
    EXPECT_EQ(window->report().defaultApp->name, "Plain Editor");
    // The index is shared by the whole process, so the usual folders are put back and read again
    // before the temporary ones disappear.
    DesktopApplications::shared().useFolders(std::nullopt);
    DesktopApplications::shared().reload();
    waitFor([] { return !DesktopApplications::shared().isLoading(); });
}

TEST_F(InfoWindow, PreviewFollowsOpenWithOrComments)
{
    // Opens all sections, so that sectionOrder() compares positions that the layout has really
    // set.
    defaults->set(InfoWindowController::collapsedSectionsKey, DefaultsValue(DefaultsArray {}));
    InfoWindowController* plain = opened({file("p.txt")});
    ASSERT_TRUE(plain);
    EXPECT_EQ(sectionOrder(plain), (QStringList {"General", "Name & Extension", "Comments", "Preview", "Sharing & Permissions"}));

    // The fixture's sources read this member when they are asked, so it affects the next window
    // and not the one already open.
    application = FileInfoReport::Facts::Application {FileURL::fromPath(std::string("/x.desktop")), "Editor", "editor"};
    InfoWindowController* opener = opened({file("q.txt")});
    ASSERT_TRUE(opener);
    EXPECT_EQ(sectionOrder(opener),
        (QStringList {"General", "Name & Extension", "Comments", "Open With", "Preview", "Sharing & Permissions"}));

    dir.write("Tool.app/Contents/Info.plist", "");
    // A package is a folder on disk but has a preview, unlike the plain folder in
    // ProgressAfterTheResultKeepsTheFinalText.
    InfoWindowController* package = opened({FileURL::fromPath(dir / "Tool.app", true)});
    ASSERT_TRUE(package);
    EXPECT_TRUE(sectionOrder(package).contains(QStringLiteral("Preview")));
}

TEST_F(InfoWindow, TooTallReportScrollsAndLabelsAreTypedText)
{
    defaults->set(InfoWindowController::collapsedSectionsKey, DefaultsValue(DefaultsArray {}));
    QString comment = QStringLiteral("<b>x</b>");
    // With the first line this makes 301 lines, far more than fits on a screen, so the height
    // limit has to take effect.
    for (int line = 0; line < 300; ++line)
        comment += QStringLiteral("\nline %1").arg(line);
    attributes.comment = PropertyList::writeBinary(PlistValue(comment));
    InfoWindowController* window = opened({file("<b>tall.txt")});
    ASSERT_TRUE(window);
    QScreen* screen = window->window()->screen();
    ASSERT_TRUE(screen);
    EXPECT_LE(window->window()->height(), screen->availableGeometry().height() - 60);
    auto* scroll = window->window()->findChild<QScrollArea*>(QStringLiteral("InfoScroll"));
    ASSERT_TRUE(scroll);
    // A maximum above zero means that the content is taller than the visible part, so the rest is
    // reachable by scrolling and not cut off.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    auto* title = window->window()->findChild<QLabel*>(QStringLiteral("title"));
    // Qt labels detect rich text by default, so a name containing "<b>" could be taken as markup
    // if the format were not fixed.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>tall.txt"));

    // The window as it looks, kept beside the test's output.
    window->window()->grab().save(QStringLiteral("info-window.png"));
}

TEST_F(InfoWindow, ALongTitleTakesAtMostThreeLinesBesideTheSizeText)
{
    // One name can be broken at its blanks and the other, 220 letters without any, cannot. Both
    // stay under the limit of 255 bytes that common Linux file systems set for a name.
    const std::string withBlanks = [] {
        std::string name;
        for (int word = 0; word < 24; ++word)
            name += "word" + std::to_string(word) + " ";
        return name + "last.txt";
    }();
    const std::string withoutBlanks = std::string(220, 'w') + ".txt";
    for (const std::string& name : {withBlanks, withoutBlanks}) {
        SCOPED_TRACE(name);
        InfoWindowController* window = opened({file(name, std::string(3000, 'x'))});
        ASSERT_TRUE(window);
        window->window()->show();
        auto* title = window->window()->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_TRUE(title);
        // The size text takes up room beside the title, so the title is measured only when both
        // are there.
        QTRY_VERIFY(!window->headerSizeLabel()->text().isEmpty());
        const QString shown = title->text();
        // The title's line breaks are part of its text, so two line feeds mean three lines.
        EXPECT_LE(shown.count(u'\n'), 2) << shown.toStdString();
        // Shortened in the middle: its start and its extension stay.
        EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(name.substr(0, 4))));
        EXPECT_TRUE(shown.endsWith(QStringLiteral(".txt")));
        for (const QString& line : shown.split(u'\n'))
            EXPECT_LE(title->fontMetrics().horizontalAdvance(line), title->width()) << line.toStdString();
        // The two labels may have different parents, so both areas are mapped to the window before
        // they are compared.
        const QRect titleArea(title->mapTo(window->window(), QPoint()), title->size());
        const QRect sizeArea(window->headerSizeLabel()->mapTo(window->window(), QPoint()), window->headerSizeLabel()->size());
        EXPECT_LE(titleArea.right(), sizeArea.left());
        window->window()->close();
    }
}

TEST_F(InfoWindow, EveryLabelAndValueIsDrawnWholeInItsRow)
{
    defaults->set(InfoWindowController::collapsedSectionsKey, DefaultsValue(DefaultsArray {}));
    InfoWindowController* window = opened({file("whole.txt")});
    ASSERT_TRUE(window);
    window->window()->show();
    QTRY_VERIFY(!window->headerSizeLabel()->text().isEmpty());
    int checked = 0;
    for (QLabel* label : window->window()->findChildren<QLabel*>()) {
        // Labels that are hidden, empty or show a picture draw no text that could be cut off.
        if (!label->isVisibleTo(window->window()) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        // Measures with the label's own alignment and wrapping, since a wrapped text needs less
        // width and more height than the same text on one line.
        const QRect drawn = label->fontMetrics().boundingRect(label->contentsRect(),
            int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
        EXPECT_LE(drawn.width(), label->contentsRect().width());
        EXPECT_LE(drawn.height(), label->contentsRect().height());
        ++checked;
    }
    // Guards against passing with nothing checked, should the labels be hidden or no longer found.
    EXPECT_GT(checked, 10);
    // The owner's row reads "name (Me):" whole.
    const bool ownerShown = std::ranges::any_of(window->window()->findChildren<QLabel*>(),
        [](const QLabel* label) { return label->text().endsWith(QStringLiteral(" (Me):")); });
    EXPECT_TRUE(ownerShown);
}

} // namespace
