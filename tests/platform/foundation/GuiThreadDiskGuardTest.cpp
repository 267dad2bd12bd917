/*
 * Exercises the guard that records disk access made on the GUI thread. Calls reach it by two
 * roads: the FileSystem seam, used through statOfTheFeature, and the toolkit's own file classes.
 * Each test makes such calls and then takes the recorded violations, which also empties the
 * record. The guard's state is static and shared by the whole process, so the fixture resets it
 * around each test.
 */
#include "platform/files/FileSystem.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/GuiThreadDiskGuard.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

namespace qs {
namespace {

// Stands for a feature of the program that reads the disk where it is called.
__attribute__((noinline)) int statOfTheFeature(const std::string& path)
{
    // The function is kept out of line so that it has a frame of its own; the tests look for its
    // name in the recorded stack and in the allow list.
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, path.c_str(), &status, 0);
}

// The temp member is built before SetUp arms the guard and destroyed after TearDown disarms it, so
// making and removing the folder is not recorded by the test's arming.
class GuiThreadDiskGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops whatever was recorded earlier, so that a test counts only its own calls.
        GuiThreadDiskGuard::takeViolations();
        GuiThreadDiskGuard::setAllowList({});
        GuiThreadDiskGuard::arm();
    }
    void TearDown() override
    {
        // Disarming comes first, so nothing can be added after the record is emptied.
        GuiThreadDiskGuard::disarm();
        GuiThreadDiskGuard::takeViolations();
    }
    test::TempDir temp;
};

TEST_F(GuiThreadDiskGuardTest, ACallOnTheGuiThreadIsRecordedWithItsCallerOnceAStack)
{
    // Both calls come from the same place and share one stack, so they make one entry with the
    // count "(2×)".
    for (int call = 0; call < 2; ++call)
        statOfTheFeature(temp.path());
    const std::vector<std::string> violations = GuiThreadDiskGuard::takeViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("statAt"), std::string::npos) << violations[0];
    EXPECT_NE(violations[0].find("statOfTheFeature"), std::string::npos) << violations[0];
    EXPECT_NE(violations[0].find("(2×)"), std::string::npos) << violations[0];
    EXPECT_TRUE(GuiThreadDiskGuard::takeViolations().empty());
}

TEST_F(GuiThreadDiskGuardTest, TheToolkitsFileClassesAreSeenOnTheGuiThreadAndNothingElseOfTheCLibrary)
{
    // The test programs watch the C library's file calls made through the toolkit's classes.
    struct {
        const char* what;
        // Held as a function object so that the very same call can run on this thread and on
        // another.
        std::function<void()> call;
    } uses[] = {
        {"QFileInfo", [&] { (void)QFileInfo(QString::fromStdString(temp.path())).isDir(); }},
        {"QDir", [&] { (void)QDir(QString::fromStdString(temp.path())).entryList(); }},
        {"QFile", [&] { (void)QFile::exists(QString::fromStdString(temp.path())); }},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.what);
        use.call();
        // Taking the violations here also clears them, so the check after the thread can only see
        // what that thread did.
        EXPECT_FALSE(GuiThreadDiskGuard::takeViolations().empty());
        std::thread(use.call).join();
        EXPECT_TRUE(GuiThreadDiskGuard::takeViolations().empty());
    }
    struct stat status {};
    ::stat(temp.path().c_str(), &status);
    EXPECT_TRUE(GuiThreadDiskGuard::takeViolations().empty());
}

TEST_F(GuiThreadDiskGuardTest, BackgroundThreadsAnAllowanceAndADisarmedGuardRecordNothing)
{
    std::thread([&] { statOfTheFeature(temp.path()); }).join();
    {
        // The allowance lasts until the end of this block; the call after it is covered by
        // disarming instead.
        const GuiThreadDiskGuard::Allowance setUp("the test's own folder");
        statOfTheFeature(temp.path());
    }
    GuiThreadDiskGuard::disarm();
    statOfTheFeature(temp.path());
    // One check serves all three cases, as a record from any of them would still be here.
    EXPECT_TRUE(GuiThreadDiskGuard::takeViolations().empty());
}

TEST_F(GuiThreadDiskGuardTest, TheAllowListMatchesAnyFrameOrOnlyTheCaller)
{
    // Only as the caller: the test body called the feature, which called the seam: reported.
    using Where = GuiThreadDiskGuard::AllowedCall::Where;
    // The direct caller of the seam is statOfTheFeature; TestBody is one frame further out and so
    // does not match.
    GuiThreadDiskGuard::setAllowList({{"TestBody", "tests", Where::caller}});
    statOfTheFeature(temp.path());
    EXPECT_EQ(GuiThreadDiskGuard::takeViolations().size(), 1u);

    // Without a Where the entry matches a frame at any depth. An allowed call is still kept, with
    // its reason, in allowedCallsSeen.
    GuiThreadDiskGuard::setAllowList({{"statOfTheFeature", "the feature's own reason"}});
    statOfTheFeature(temp.path());
    EXPECT_TRUE(GuiThreadDiskGuard::takeViolations().empty());
    ASSERT_EQ(GuiThreadDiskGuard::allowedCallsSeen().size(), 1u);
    EXPECT_NE(GuiThreadDiskGuard::allowedCallsSeen()[0].find("the feature's own reason"), std::string::npos);

    // Before events: a call the test body makes is allowed, the same call from a posted one is not.
    GuiThreadDiskGuard::setAllowList({{"TestBody", "the test's own call", Where::beforeEvents}});
    statOfTheFeature(temp.path());
    EXPECT_TRUE(GuiThreadDiskGuard::takeViolations().empty());
    // The queued call runs inside processEvents, which the test body itself calls. TestBody is
    // therefore still on the stack, but beyond the event delivery, where this kind of entry does
    // not count it.
    QMetaObject::invokeMethod(qApp, [this] { statOfTheFeature(temp.path()); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(GuiThreadDiskGuard::takeViolations().size(), 1u);
}

TEST_F(GuiThreadDiskGuardTest, SettingsReadOnTheGuiThreadComeFromMemoryOnceRead)
{
    Defaults defaults(temp / "defaults.json");
    {
        // Covers the write and the first read, which may touch the disk. The five reads below run
        // without an allowance and must be answered from memory.
        const GuiThreadDiskGuard::Allowance firstRead("the settings are read once at launch");
        defaults.set(QStringLiteral("key"), DefaultsValue(true));
        defaults.boolValue(QStringLiteral("key"));
    }
    for (int read = 0; read < 5; ++read)
        EXPECT_EQ(defaults.boolValue(QStringLiteral("key")), true);
    EXPECT_TRUE(GuiThreadDiskGuard::takeViolations().empty());
}

} // namespace
} // namespace qs
