#include "model/VolumeEject.h"

#include "platform/files/MountTable.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace qs {
namespace {

using test::TempDir;

Error posix(int code)
{
    return Error::posix(code);
}

TEST(VolumeEject, MessageFollowsTheErrorChain)
{
    const QString name = QStringLiteral("Backup");
    const Error cocoaOverBusy(Error::cocoaDomain, 0, "The operation couldn’t be completed.", posix(16));
    const Error deepDenied(Error::cocoaDomain, 1, "outer", Error(QStringLiteral("Other"), 2, "middle", posix(13)));
    const Error busyOverDenied(Error::posixDomain, 13, "denied", posix(16));
    const Error statusBusy(VolumeEject::osStatusDomain, -47, "busy");
    const Error statusGone(Error::cocoaDomain, 0, "outer", Error(VolumeEject::osStatusDomain, -35, "gone"));
    const Error notConfigured(QStringLiteral("org.freedesktop.UDisks2"), 6, "vanished", posix(6));
    const Error notPermitted = posix(1);
    const Error cocoaTwo(Error::cocoaDomain, 2, "A Cocoa error whose code is 2 is no POSIX code.");

    struct Case {
        const Error& error;
        QString text;
    };
    const Case cases[] = {
        {cocoaOverBusy, "“Backup” is in use. Close the files, folders and windows that are using it, then try again."},
        {deepDenied, "“Backup” can't be ejected: your account isn't allowed to unmount it (the system's polkit rules decide who may)."},
        {busyOverDenied, "“Backup” is in use. Close the files, folders and windows that are using it, then try again."},
        {statusBusy, "“Backup” is in use. Close the files, folders and windows that are using it, then try again."},
        {statusGone, "“Backup” is no longer connected."},
        {notConfigured, "“Backup” is no longer connected."},
        {posix(2), "“Backup” is no longer connected."},
        {notPermitted, "“Backup” can't be ejected: your account isn't allowed to unmount it (the system's polkit rules decide who may)."},
        {cocoaTwo, "“Backup” could not be ejected: A Cocoa error whose code is 2 is no POSIX code."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeEject::message(c.error, name), c.text) << c.error.message().toStdString();
}

bool isMounted(const std::string& path)
{
    const std::optional<std::string> table = MountTable::read();
    for (const MountEntry& entry : MountTable::parse(table.value_or("")))
        if (entry.mountPoint == path)
            return true;
    return false;
}

// A small memory file system mounted on a temporary folder stands for a drive; mounting
// needs the administrator's rights, which the test machines give.
class MountedScratch {
public:
    explicit MountedScratch(const std::string& path) : path_(path)
    {
        mounted_ = ::mount("quillery-test", path.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~MountedScratch()
    {
        if (isMounted(path_))
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(VolumeEject, EjectsAMountedVolumeAndReportsOneThatIsGone)
{
    TempDir dir;
    const std::string point = dir.mkdir("Stick");
    MountedScratch scratch(point);
    if (!scratch.mounted())
        GTEST_SKIP() << "mounting is not permitted here";

    EXPECT_NO_THROW(VolumeEject::eject(FileURL::fromPath(point, true)));
    EXPECT_FALSE(isMounted(point));

    try {
        VolumeEject::eject(FileURL::fromPath(point, true));
        ADD_FAILURE() << "ejecting a folder that is no longer mounted succeeded";
    } catch (const Error& error) {
        EXPECT_EQ(VolumeEject::message(error, "Stick"), "“Stick” is no longer connected.");
    }
}

TEST(VolumeEject, WaitsForThisProgramsOwnDescriptorsOnTheVolumeOnly)
{
    TempDir dir;
    const std::string stick = dir.mkdir("Stick");
    dir.write("Stick2/other.txt", "o"); // a volume whose path only begins with the same letters
    const int elsewhere = ::open((stick + "2/other.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(elsewhere, 0);
    const FileURL volume = FileURL::fromPath(stick, true);
    EXPECT_TRUE(VolumeEject::waitForOwnDescriptorsToClose(volume, std::chrono::milliseconds(0)));

    const int folder = ::open(stick.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(VolumeEject::waitForOwnDescriptorsToClose(volume, std::chrono::milliseconds(50)));
    // Let go of by another thread while the eject waits.
    std::thread reader([folder] { ::close(folder); });
    EXPECT_TRUE(VolumeEject::waitForOwnDescriptorsToClose(volume, std::chrono::seconds(60)));
    reader.join();
    ::close(elsewhere);
}

TEST(VolumeEject, BusyVolumeIsReportedInUseFromTheBackground)
{
    TempDir dir;
    const std::string point = dir.mkdir("Busy");
    MountedScratch scratch(point);
    if (!scratch.mounted())
        GTEST_SKIP() << "mounting is not permitted here";
    const int openFile = ::open((point + "/open.txt").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(openFile, 0);

    QObject context;
    std::optional<std::optional<Error>> answer;
    VolumeEject::ejectInBackground(FileURL::fromPath(point, true), &context,
        [&](std::optional<Error> failure) { answer = std::move(failure); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(VolumeEject::message(**answer, "Busy"),
        "“Busy” is in use. Close the files, folders and windows that are using it, then try again.");
    EXPECT_TRUE(isMounted(point));
    ::close(openFile);
}

} // namespace
} // namespace qs
