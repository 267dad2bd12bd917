/*
 * Exercises CrossVolumeMove::move and verify, mostly between two real volumes, and checks what is
 * left in both folders after success, failure, cancellation or a crash. A FaultyFileSystem
 * installed through ScopedFileSystem counts the file calls and makes chosen ones fail, and its
 * onCall hook lets a test act at an exact point of the move. The moves follow one order: copy into
 * a staging folder, publish by a first rename, verify against the source, then park the source by
 * a second rename and delete it. Tests that need two volumes skip themselves where the two
 * temporary folders share one.
 */
#include "operations/CrossVolumeMove.h"
#include "operations/OperationError.h"
#include "operations/StagingFolders.h"
#include "platform/files/VolumeFacts.h"
#include "support/CrashHarness.h"
#include "support/FaultyFileSystem.h"
#include "support/SampleTrees.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace qs;
using namespace qs::test;

namespace {

// The second volume of these tests: a memory file system beside the disk that holds /tmp.
constexpr const char* kOtherVolume = "/dev/shm";

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

// Asks the code under test itself, so a test runs only when move would also see two volumes and
// take the copying path.
bool haveTwoVolumes(const TempDir& a, const TempDir& b)
{
    return !CrossVolumeMove::isSameVolume(a.url(), b.url());
}

// Turns the outcome into one string, so a table can compare success and failure in the same way.
// An exception that is not an Error passes through and fails the test.
std::string errorText(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const Error& error) {
        return error.message().toStdString();
    }
    return "(no error)";
}

// Sets access and modification time alike, to a whole second. A symbolic link is stamped itself
// and its target is left alone.
void setMtime(const std::string& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Calls arm once the staged copy is complete: after the copy was published (the first rename)
// and its staging folder removed (the next unlink), so the next calls are the verification's.
std::function<void(FileCall, long)> armAfterStagedCopy(FaultyFileSystem& fs, std::function<void()> arm)
{
    // The flags live on the heap because std::function copies its target: all copies of the hook
    // must see the same state, and a lambda that is not mutable could not change plain captured
    // values.
    auto published = std::make_shared<bool>(false);
    auto armed = std::make_shared<bool>(false);
    return [=, &fs](FileCall kind, long count) {
        // An unlink before the first rename is ignored, and the armed flag makes this fire once.
        // Without it each later unlink would arm again and push the planned failure further away.
        if (kind == FileCall::rename && count == 1)
            *published = true;
        else if (*published && !*armed && kind == FileCall::unlink) {
            *armed = true;
            arm();
        }
    };
}

} // namespace

// Within one volume the item must be renamed, with no copy and no staging folder.
TEST(CrossVolumeMove, SameVolumeIsARenameOfTheSameInode)
{
    TempDir dir;
    writeLargeFile(dir / "big", 4 << 20);
    dir.mkdir("other");
    struct stat before {}, after {};
    ::stat((dir / "big").c_str(), &before);
    FaultyFileSystem fs;
    {
        ScopedFileSystem installed(fs);
        EXPECT_EQ(CrossVolumeMove::move(url(dir / "big"), url(dir / "other/big")), std::nullopt);
    }
    ::stat((dir / "other/big").c_str(), &after);
    // A rename keeps the inode number while a copy would get a new one. The two zero counts that
    // follow also rule out a copy that was written and then thrown away.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(fs.calls(FileCall::write), 0);
    EXPECT_EQ(fs.calls(FileCall::mkdir), 0);
    EXPECT_EQ(visibleNames(dir.path()), std::set<std::string>{"other"});
}

TEST(CrossVolumeMove, AcrossVolumesCopiesVerifiesAndRemovesTheSource)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP() << "/tmp and /dev/shm are one volume here";
    makeSampleTree(source / "Photos");
    // Must be taken before the move, because afterwards there is no source left to compare the
    // copy with.
    const TreeSnapshot before = snapshotTree(source / "Photos");
    std::vector<int64_t> progress;
    const auto warning = CrossVolumeMove::move(url(source / "Photos"), url(destination / "Photos"),
                                               [&](const QString&, int64_t bytes) { progress.push_back(bytes); });
    EXPECT_EQ(warning, std::nullopt);
    EXPECT_EQ(snapshotTree(destination / "Photos"), before);
    EXPECT_TRUE(folderEntries(source.path()).empty()); // no source, no staging folder
    // Together with the size check after it, this means Photos is the sole entry, so no staging
    // folder is left beside the copy.
    EXPECT_TRUE(folderEntries(destination.path()).count("Photos"));
    EXPECT_EQ(folderEntries(destination.path()).size(), 1u);
    EXPECT_FALSE(progress.empty());
    EXPECT_TRUE(StagingFolders::active().empty());
}

// Both folders lie in the default temporary place, so no second volume is needed: the injected
// EXDEV on the first rename is what sends move down the copying path.
TEST(CrossVolumeMove, BindMountsOfOneFileSystemRefuseTheRenameAndAreCopied)
{
    TempDir source, destination;
    source.write("a.txt", "data");
    FaultyFileSystem fs;
    fs.fail(FileCall::rename, 1, EXDEV); // what renameat2 answers across two mounts of one device
    {
        ScopedFileSystem installed(fs);
        CrossVolumeMove::move(url(source / "a.txt"), url(destination / "a.txt"));
    }
    EXPECT_EQ(readFile(destination / "a.txt"), "data");
    EXPECT_TRUE(folderEntries(source.path()).empty());
}

TEST(CrossVolumeMove, ReadOnlySourceFolderIsRefusedBeforeAnyCopy)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP();
    source.write("a.txt", "data");
    FaultyFileSystem fs;
    // The first access check fails, standing in for a source folder that cannot be changed. The
    // move could never remove the original from it, so it has to stop before spending time on a
    // copy.
    fs.fail(FileCall::access, 1, EACCES);
    {
        ScopedFileSystem installed(fs);
        try {
            CrossVolumeMove::move(url(source / "a.txt"), url(destination / "a.txt"));
            // FAIL returns from the test body, so the checks below are not reached if the move
            // went through.
            FAIL();
        } catch (const Error& error) {
            EXPECT_EQ(error.posixCode(), EACCES);
        }
    }
    EXPECT_EQ(fs.calls(FileCall::write), 0);
    EXPECT_TRUE(folderEntries(destination.path()).empty());
}

// Each case breaks one file call and expects the same end state: the source unchanged, the
// destination empty, no staging folder left, and the injected errno reported.
TEST(CrossVolumeMove, FailuresDuringCopyAndVerificationKeepTheSource)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP();
    struct Case {
        const char* what;
        bool duringVerification; // counted from the end of the staged copy
        FileCall kind;
        // For a copying case this is the absolute number of the call. For a verification case it
        // is added to the calls already made: with 10 reads done when the hook arms, 3 makes read
        // 13 fail.
        int nth;
        int errnum;
    };
    const Case cases[] = {
        {"no space while copying", false, FileCall::write, 2, ENOSPC},
        {"write error while copying", false, FileCall::write, 1, EIO},
        {"read error while verifying", true, FileCall::read, 3, EIO},
        {"unreadable folder while verifying", true, FileCall::readdir, 1, EIO},
        {"write-back error when flushing", true, FileCall::fsync, 1, EIO},
        {"staging folder beside the source", true, FileCall::mkdir, 1, ENOSPC},
        {"parking the source", true, FileCall::rename, 1, EPERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is rebuilt for each case, so damage done by one case cannot show up as a
        // failure of the next.
        std::filesystem::remove_all(source / "Photos");
        makeSampleTree(source / "Photos");
        const TreeSnapshot before = snapshotTree(source / "Photos");
        FaultyFileSystem fs;
        if (c.duringVerification) {
            // The count is read when the hook fires, not here, because the number of calls the
            // copy needs is not known beforehand. The lambdas hold fs and c by reference, and both
            // outlive the move.
            fs.onCall = armAfterStagedCopy(fs, [&] { fs.fail(c.kind, int(fs.calls(c.kind)) + c.nth, c.errnum); });
        } else {
            fs.fail(c.kind, c.nth, c.errnum);
        }
        {
            // The inner block takes the faulty file system out again before the checks, which must
            // see the disk without injected errors.
            ScopedFileSystem installed(fs);
            try {
                CrossVolumeMove::move(url(source / "Photos"), url(destination / "Photos"));
                ADD_FAILURE() << "the move succeeded";
            } catch (const Error& error) {
                EXPECT_EQ(error.posixCode(), c.errnum) << error.message().toStdString();
            }
        }
        // Proves that the planned call was reached. A case whose number is never hit would
        // otherwise say nothing about that failure.
        EXPECT_EQ(fs.injected(), 1);
        EXPECT_EQ(snapshotTree(source / "Photos"), before);
        // One entry means Photos alone: a staging folder made beside the source must be gone
        // again.
        EXPECT_EQ(folderEntries(source.path()).size(), 1u);
        EXPECT_TRUE(folderEntries(destination.path()).empty());
        EXPECT_TRUE(StagingFolders::active().empty());
    }
}

// Two failures in a row: verification hits a read error, then the clean-up of the copy fails as
// well. The text has to give both reasons and the path of what stayed behind.
TEST(CrossVolumeMove, UnremovableCopyGivesTheCode9Text)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP();
    writeLargeFile(source / "big", 3 << 20);
    FaultyFileSystem fs;
    fs.onCall = armAfterStagedCopy(fs, [&] {
        // Both faults are counted from the end of the staged copy. The unlink fault is armed only
        // now, so it cannot disturb the removal of the staging folder that belongs to the copy.
        fs.fail(FileCall::read, int(fs.calls(FileCall::read)) + 2, EIO);
        fs.fail(FileCall::unlink, int(fs.calls(FileCall::unlink)) + 1, EBUSY, true);
    });
    std::string text;
    {
        ScopedFileSystem installed(fs);
        text = errorText([&] { CrossVolumeMove::move(url(source / "big"), url(destination / "big")); });
    }
    // The order matters: first the error that stopped the move, then the place of the partial
    // copy, then the reason it could not be removed.
    EXPECT_EQ(text, std::strerror(EIO) + std::string("\nThe original is intact, but the partial copy at ")
                  + destination.path() + "/big could not be removed: " + std::strerror(EBUSY));
    EXPECT_EQ(readFile(source / "big").size(), size_t(3 << 20));
}

TEST(CrossVolumeMove, CancellationDuringVerificationRemovesTheCopy)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP();
    writeLargeFile(source / "big", 8 << 20);
    const std::string before = readFile(source / "big");
    bool cancelled = false;
    // Call numbers start at 1, so -1 matches no read until the hook has set the real number.
    long readsAtCancel = -1;
    FaultyFileSystem fs;
    // With 20 reads made during the copy, the flag would be raised at read 24, which lies within
    // the verification.
    const auto arm = armAfterStagedCopy(fs, [&] { readsAtCancel = fs.calls(FileCall::read) + 4; });
    // The hook only raises a flag. The move must poll its cancellation callback during the
    // comparison, notice the change and throw by itself.
    fs.onCall = [&](FileCall kind, long count) {
        arm(kind, count);
        if (kind == FileCall::read && count == readsAtCancel)
            cancelled = true; // two steps into the comparison
    };
    {
        ScopedFileSystem installed(fs);
        EXPECT_THROW(CrossVolumeMove::move(url(source / "big"), url(destination / "big"), {},
                                           [&] { return cancelled; }),
                     CancellationError);
    }
    // Shows that the chosen read really came. If the comparison made fewer reads, the flag would
    // stay false.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(readFile(source / "big"), before);
    EXPECT_TRUE(folderEntries(destination.path()).empty());
}

// Calls verify directly on a copy with one change per case. The message names the kind of
// difference and the path relative to the root.
TEST(CrossVolumeMove, VerificationFindsEachKindOfDifference)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string& copy)> change;
        const char* expected; // empty: the copy still matches
    };
    // An extra file in the copy is accepted, because the check asks whether everything from the
    // original arrived. Dates may differ by two seconds: 1,600,000,002 passes and 1,600,000,003
    // does not. For the root itself the relative path is empty, which is why nothing follows "at "
    // in that message.
    const std::vector<Case> cases = {
        {"identical", [](const std::string&) {}, ""},
        {"copy has an extra file", [](const std::string& c) { std::ofstream(c + "/extra"); }, ""},
        {"a file is missing", [](const std::string& c) { std::filesystem::remove(c + "/notes.txt"); },
         "The copy did not match the original (missing at /notes.txt), so the original was kept."},
        {"a file differs in size", [](const std::string& c) { std::ofstream(c + "/notes.txt", std::ios::app) << "x"; },
         "The copy did not match the original (size at /notes.txt), so the original was kept."},
        {"same size, other bytes",
         [](const std::string& c) {
             // Flips bits in the fifth byte from the end. The size stays equal, so only a
             // comparison that reads the file to its tail can notice.
             std::string data = readFile(c + "/Photos/big.raw");
             data[data.size() - 5] ^= 0x7f;
             // The temporary stream closes at the end of this statement, so the data is written
             // before the date is set. Setting the date first would be undone by the write.
             std::ofstream(c + "/Photos/big.raw", std::ios::binary | std::ios::trunc) << data;
             // Rewriting stamped the file with the current time. The date is put back so that the
             // bytes are the difference reported.
             setMtime(c + "/Photos/big.raw", 1'500'000'000);
         },
         "The copy did not match the original (contents at /Photos/big.raw), so the original was kept."},
        {"time 2 s off", [](const std::string& c) { setMtime(c + "/notes.txt", 1'600'000'002); }, ""},
        {"time 3 s off", [](const std::string& c) { setMtime(c + "/notes.txt", 1'600'000'003); },
         "The copy did not match the original (modification date at /notes.txt), so the original was kept."},
        {"link target", [](const std::string& c) {
             std::filesystem::remove(c + "/Photos/link");
             std::filesystem::create_symlink("empty.dat", c + "/Photos/link");
         }, "The copy did not match the original (link target at /Photos/link), so the original was kept."},
        {"type", [](const std::string& c) {
             // The name stays but now belongs to a regular file, so the type must be compared
             // before anything else about the entry.
             std::filesystem::remove(c + "/Photos/empty");
             std::ofstream(c + "/Photos/empty");
         }, "The copy did not match the original (type at /Photos/empty), so the original was kept."},
        {"permissions", [](const std::string& c) { ::chmod((c + "/notes.txt").c_str(), 0644); },
         "The copy did not match the original (permissions at /notes.txt), so the original was kept."},
        {"the root's permissions", [](const std::string& c) { ::chmod(c.c_str(), 0700); },
         "The copy did not match the original (permissions at ), so the original was kept."},
        {"an attribute name", [](const std::string& c) { ::removexattr((c + "/notes.txt").c_str(), "user.comment"); },
         "The copy did not match the original (extended attributes at /notes.txt), so the original was kept."},
    };
    // The source is built once and shared by all cases. The two user.com.apple attributes set next
    // exist on the source alone, and verify has to ignore them, or the identical case would report
    // extended attributes.
    makeSampleTree(dir / "src", (3 << 20) / 2);
    ::setxattr((dir / "src/Photos/empty.dat").c_str(), "user.com.apple.provenance", "p", 1, 0);
    ::setxattr((dir / "src/Photos/empty.dat").c_str(), "user.com.apple.system.x", "p", 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "copy");
        // This makes the folder and its contents but does not carry over modification times. The
        // cp -a pass after it adds those and the extended attributes, and the two special
        // attributes are then taken off the copy.
        std::filesystem::copy(dir / "src", dir / "copy", std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        ::system(("cp -a '" + dir / "src" + "/.' '" + dir / "copy" + "/'").c_str());
        ::removexattr((dir / "copy/Photos/empty.dat").c_str(), "user.com.apple.provenance");
        ::removexattr((dir / "copy/Photos/empty.dat").c_str(), "user.com.apple.system.x");
        c.change(dir / "copy");
        // The copy comes first and the original second. Swapped, the missing file would count as
        // an accepted extra one.
        const std::string text = errorText([&] { CrossVolumeMove::verify(url(dir / "copy"), url(dir / "src"), true, true); });
        EXPECT_EQ(text, *c.expected ? c.expected : "(no error)");
    }
}

// File system types that may not keep modes and attributes, network and FUSE ones included, answer
// false, so a volume in doubt is not blamed for a wrong copy.
TEST(CrossVolumeMove, MetadataIsComparedOnlyWhereTheVolumeKeepsIt)
{
    EXPECT_TRUE(VolumeFacts::typeKeepsPosixMetadata("ext4"));
    EXPECT_TRUE(VolumeFacts::typeKeepsPosixMetadata("tmpfs"));
    for (const char* type : {"vfat", "exfat", "ntfs3", "fuse", "nfs", "unknown", ""})
        EXPECT_FALSE(VolumeFacts::typeKeepsPosixMetadata(type)) << type;
    TempDir dir;
    dir.write("src/a", "x");
    ::system(("cp -a '" + dir / "src" + "' '" + dir / "copy" + "'").c_str());
    ::chmod((dir / "copy/a").c_str(), 0777);
    // The mode was changed to 0777 on the copy, yet nothing is thrown, because the third argument
    // turns the metadata comparison off. With true there, a changed mode is reported, as the
    // permissions case above shows.
    EXPECT_NO_THROW(CrossVolumeMove::verify(url(dir / "copy"), url(dir / "src"), false, true));
}

// Stops the move at one call after another and checks the same rule each time: a visible item is
// complete, and at least one of the two places has it.
TEST(CrossVolumeMove, CrashAtEveryCallNeverLosesTheItem)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP();
    makeSampleTree(source / "Photos", (3 << 20) / 2);
    const TreeSnapshot original = snapshotTree(source / "Photos");
    // Remembers across runs whether any of them got as far as removing the source. Without that,
    // the sweep would not have tested the most dangerous stretch.
    bool sourceWasRemoved = false;
    const auto result = runCrashSweep(
        [&] { CrossVolumeMove::move(url(source / "Photos"), url(destination / "Photos")); },
        [&](long n, CrashOutcome outcome) {
            SCOPED_TRACE("stopped at call " + std::to_string(n));
            // Looks at visible names only, because a stopped run may leave a hidden staging folder
            // behind. Such a leftover is allowed here and counts neither as the source nor as the
            // copy.
            const bool sourceThere = visibleNames(source.path()).count("Photos") > 0;
            const bool copyThere = visibleNames(destination.path()).count("Photos") > 0;
            if (copyThere) {
                ASSERT_EQ(snapshotTree(destination / "Photos"), original); // only ever complete
            }
            if (sourceThere) {
                // Source and copy may both be there after a stop, but a source that is still
                // visible must be whole, never half deleted.
                ASSERT_EQ(snapshotTree(source / "Photos"), original);
            } else {
                ASSERT_TRUE(copyThere) << "the item is gone from both places";
                sourceWasRemoved = true;
            }
            ASSERT_LE(visibleNames(source.path()).size(), 1u);
            ASSERT_LE(visibleNames(destination.path()).size(), 1u);
            // Only a run that got to its end must have cleaned up after itself.
            if (outcome == CrashOutcome::completed) {
                EXPECT_FALSE(sourceThere);
                EXPECT_EQ(stagingCount(source.path()), 0u);
                EXPECT_EQ(stagingCount(destination.path()), 0u);
            }
            // Back to the start: the original in place, nothing else.
            for (const auto& [name, isDir] : folderEntries(destination.path()))
                std::filesystem::remove_all(destination / name);
            // Lists all entries, hidden staging folders included, so that nothing from this run is
            // carried into the next.
            for (const auto& [name, isDir] : folderEntries(source.path()))
                std::filesystem::remove_all(source / name);
            // The rebuilt tree is compared with the snapshot taken once at the start, so
            // makeSampleTree has to give the same tree on each call.
            makeSampleTree(source / "Photos", (3 << 20) / 2);
        });
    EXPECT_TRUE(result.problem.empty()) << result.problem;
    // The sweep must end with a run that was not stopped, otherwise the later calls of the move
    // were not covered.
    EXPECT_EQ(result.last, CrashOutcome::completed);
    EXPECT_TRUE(sourceWasRemoved);
}

// In both halves the item has arrived, so move returns a warning and does not throw.
TEST(CrossVolumeMove, WarningsForAVolumeWithoutPermissionsAndForAnOriginalLeftBehind)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP();
    source.write("a.txt", "data");
    source.write("b.txt", "data");
    // statfs failing makes the destination count as a volume that keeps no POSIX metadata.
    struct Probe : FaultyFileSystem {
        // The parameter needs the word struct, because the bare name means the function here.
        int statfs(const char*, struct statfs*) override
        {
            errno = EIO;
            return -1;
        }
    } noMetadata;
    std::optional<QString> warning;
    {
        ScopedFileSystem installed(noMetadata);
        warning = CrossVolumeMove::move(url(source / "a.txt"), url(destination / "a.txt"));
    }
    EXPECT_EQ(warning, QStringLiteral("a.txt was moved to a volume that does not keep permissions or extended attributes."));

    // The original is parked, then its staging folder cannot be removed.
    FaultyFileSystem stuck;
    // Guards the second half: if there were no second rename, the unlink fault would never be set
    // and the warning would be about something else.
    bool parked = false;
    stuck.onCall = [&](FileCall kind, long count) {
        // The first rename publishes the copy and the second parks the original in its staging
        // folder. Failing unlinks before that would hit the clean-up of the copy instead.
        if (kind == FileCall::rename && count == 2) {
            parked = true;
            stuck.fail(FileCall::unlink, int(stuck.calls(FileCall::unlink)) + 1, EBUSY, true);
        }
    };
    {
        ScopedFileSystem installed(stuck);
        warning = CrossVolumeMove::move(url(source / "b.txt"), url(destination / "b.txt"));
    }
    ASSERT_TRUE(parked);
    ASSERT_TRUE(warning);
    const std::string text = warning->toStdString();
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // The rest of the folder name is not fixed, hence the separate search for the reason.
    EXPECT_EQ(text.rfind("b.txt was copied, but part of the original could not be removed and remains at "
                         + source.path() + "/.quillstack-operation-", 0), 0u) << text;
    EXPECT_NE(text.find(std::string(": ") + std::strerror(EBUSY)), std::string::npos) << text;
    EXPECT_EQ(readFile(destination / "b.txt"), "data");
    // The original's own name is free again although its data is still there, inside the hidden
    // staging folder.
    EXPECT_EQ(visibleNames(source.path()), std::set<std::string>{});
    EXPECT_TRUE(StagingFolders::active().empty()); // left for the sweep
}

// No call reports an error here, so only the comparison of contents can find the damage.
TEST(CrossVolumeMove, ACopyThatComesOutWrongIsRemovedAndTheOriginalKept)
{
    TempDir source, destination(kOtherVolume);
    if (!haveTwoVolumes(source, destination))
        GTEST_SKIP();
    makeSampleTree(source / "Photos");
    const TreeSnapshot before = snapshotTree(source / "Photos");
    // A file system that silently flips one byte in the second full 1 MiB block it writes
    // (only big.raw has full blocks).
    struct Corrupting : FaultyFileSystem {
        // Counts writes of exactly 1 MiB. Smaller writes leave it unchanged.
        int blocks = 0;
        ssize_t write(int fd, const void* buffer, size_t size) override
        {
            // The caller's buffer is const and must stay as it is, so the flip happens in a
            // private copy.
            std::string data(static_cast<const char*>(buffer), size);
            // The size is tested first, so the counter moves for full blocks alone. On the second
            // one, byte 524,288 gets its lowest bit flipped and the length stays the same.
            if (size == (1u << 20) && ++blocks == 2)
                data[data.size() / 2] ^= 0x01;
            // Goes through the base class so that call counting and injected faults still work.
            return FaultyFileSystem::write(fd, data.data(), data.size());
        }
    } corrupting;
    corrupting.fail(FileCall::write, 1, EXDEV); // data through read and write, where the flip happens
    std::string text;
    {
        ScopedFileSystem installed(corrupting);
        text = errorText([&] { CrossVolumeMove::move(url(source / "Photos"), url(destination / "Photos")); });
    }
    EXPECT_EQ(text, "The copy did not match the original (contents at /Photos/big.raw), so the original was kept.");
    EXPECT_EQ(snapshotTree(source / "Photos"), before);
    EXPECT_TRUE(folderEntries(destination.path()).empty());
    EXPECT_EQ(stagingCount(source.path()), 0u);
}
