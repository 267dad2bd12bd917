#include "model/MountPointRecords.h"
#include "platform/files/MountTable.h"
#include "support/FaultyFileSystem.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "views/FileTableView.h"
#include "views/TruncatingLabel.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <chrono>
#include <cstring>

namespace qs {
namespace {

bool isMountPoint(const std::string& path)
{
    const std::optional<std::string> table = MountTable::read();
    for (const MountEntry& entry : MountTable::parse(table.value_or("")))
        if (entry.mountPoint == path)
            return true;
    return false;
}

// A small memory file system mounted on a folder of the test: a drive, a share, a stick. Mounting
// needs the administrator's rights, which the test machines give.
class Mounted {
public:
    explicit Mounted(std::string path) : path_(std::move(path))
    {
        mounted_ = ::mount("quillery-test", path_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~Mounted()
    {
        if (isMountPoint(path_))
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

std::vector<std::string> shownNames(const BrowserWindowController& pane)
{
    std::vector<std::string> names;
    for (const FileItem& item : pane.items)
        names.push_back(item.url.lastPathComponent());
    return names;
}

// Unmounted by another program (lazily, as umount -l does), at the drive's root or in a folder
// inside it: what is left at the path, the bare mount point, is no folder to show as if the
// drive had been emptied. The pane goes Home and says the drive is not connected.
TEST(MountedUnderAPane, AFileSystemUnmountedUnderTheShownFolderMovesThePaneHomeAndSaysWhy)
{
    for (const std::string shown : {"", "/Inner"}) {
        SCOPED_TRACE("shown: Drive" + shown);
        test::TempDir temp;
        const std::string drive = temp.mkdir("Drive");
        Mounted mounted(drive);
        if (!mounted.mounted())
            GTEST_SKIP() << "mounting is not permitted here";
        temp.write("Drive/Inner/notes.txt", "n");
        temp.write("Drive/top.txt", "t");
        test::LaunchedPane launched(drive + shown);
        BrowserWindowController& pane = launched.pane();
        ASSERT_FALSE(pane.items.empty());

        ASSERT_EQ(::umount2(drive.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        const FileURL home = FileURL::fromPath(QDir::homePath(), true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.location == Location::folder(home); }, 20000))
            << pane.directory.path();
        launched.settle();
        ASSERT_EQ(launched.sheets.presented().size(), 1u) << "one sheet, though the watcher and the mount table both tell";
        const Alert& said = launched.sheets.presented().front().alert;
        EXPECT_EQ(said.messageText, QStringLiteral("A location is no longer available"));
        EXPECT_EQ(said.informativeText, QStringLiteral("\u201C") + FileURL::fromPath(drive + shown, true).displayString()
                + QStringLiteral("\u201D is on a drive that is not connected. Showing Home instead."));
    }
}

TEST(MountedUnderAPane, AFolderHoldingAMountPointThatDoesNotAnswerListsItsOtherEntries)
{
    test::TempDir temp;
    temp.write("Docs/a.txt", "a");
    temp.write("Docs/b.txt", "b");
    const std::string letters = temp.mkdir("Docs/Letters");
    Mounted mounted(letters);
    if (!mounted.mounted())
        GTEST_SKIP() << "mounting is not permitted here";
    temp.write("Docs/Letters/inside.txt", "i");

    test::FaultyFileSystem slow;
    test::ScopedFileSystem installed(slow);
    // Longer than the test: Letters is the mount point of a share that does not answer.
    slow.holdPath(letters, std::chrono::seconds(120));
    struct ShortPatience {
        ShortPatience() { MountPointRecords::setPatience(std::chrono::milliseconds(100)); }
        ~ShortPatience() { MountPointRecords::setPatience(std::chrono::milliseconds(-1)); }
    } shortPatience;
    test::LaunchedPane launched(temp / "Docs");
    BrowserWindowController& pane = launched.pane();

    // The folder's own entries are listed; the mount point's row says it waits.
    EXPECT_EQ(shownNames(pane), (std::vector<std::string> {"Letters", "a.txt", "b.txt"}));
    ASSERT_EQ(pane.table->numberOfRows(), 3);
    const std::optional<FileItem> waiting = pane.listItem(0);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->isWaitingOnDisk);
    EXPECT_TRUE(waiting->isDirectory);
    EXPECT_EQ(pane.statusLabel->text(), QStringLiteral("3 items"));
    EXPECT_EQ(slow.heldCallsOnHoldingThread(), 0);

    // Listed again while it still hangs: the waiting examination is not started twice.
    const long heldBefore = slow.heldCalls();
    launched.show(temp / "Docs", false);
    EXPECT_EQ(shownNames(pane).size(), 3u);
    EXPECT_EQ(slow.heldCalls(), heldBefore);

    // The share answers at last: its row is listed as the folder it is.
    slow.release();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const std::optional<FileItem> row = pane.listItem(0);
        return row && row->url.lastPathComponent() == "Letters" && !row->isWaitingOnDisk;
    }, 20000));
}

} // namespace
} // namespace qs
