/*
 * Follows a release from a signed archive to a running program: staging checks and unpacks it
 * beside the app, and a swap exchanges the two folders and starts the program. The fixture's apps
 * contain a shell script that writes its version to a marker file, which tells the program on disk
 * from the one that ran. Archives are built in memory, and writeRelease must come before staging,
 * because it leaves the file and the signature that staging is given. The last tests take the same
 * path through AppUpdateChecker, whose hooks supply the environment and replace the launch of the
 * swap.
 */
#include "platform/appkit/Workspace.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/HttpSession.h"
#include "platform/files/BundleInfo.h"
#include "platform/foundation/MainBundle.h"
#include "support/TempDir.h"
#include "support/UpdateTestServer.h"
#include "update/AppInstaller.h"
#include "update/AppUpdateChecker.h"
#include "update/ReleaseManifest.h"
#include "update/UpdateSwap.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

// Goes into the Info.plist files by default and into the environment as well, so an app tree
// passes the identity check unless a test names another identifier.
const QString installerIdentifier = QStringLiteral("com.maplecot.quillerydesk");

// What `link` means depends on the type: a symlink's target for AE_IFLNK, and for a regular file
// the entry it is a hard link to. An item with a hard link is written without its contents.
struct ArchiveItem {
    std::string path;
    mode_t type = AE_IFREG;
    std::string contents;
    mode_t mode = 0644;
    std::string link {}; // symlink target or hard link source
};

// The two-argument form of arg fills both places in one pass, so a "%2" inside the identifier
// would stay as it is. The values are not escaped and must be free of XML's special characters.
std::string infoPlist(const QString& identifier, const QString& version)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>%1</string>
<key>CFBundleShortVersionString</key><string>%2</string></dict></plist>
)")
        .arg(identifier, version)
        .toStdString();
}

// The variable is expanded when the script runs, so the process that starts it must pass the
// marker's path in its environment. echo adds a newline: version 2.0.0 leaves "2.0.0\n".
std::string stubProgram(const std::string& version)
{
    return "#!/bin/sh\necho " + version + " > \"$QUILLERY_UPDATE_TEST_MARKER\"\n";
}

// Folders come before the files in them, and the program stays last, because tests reach it
// through back() to change its mode.
std::vector<ArchiveItem> appTree(const std::string& version, const QString& identifier = installerIdentifier)
{
    return {{"Contents", AE_IFDIR, {}, 0755}, {"Contents/bin", AE_IFDIR, {}, 0755},
        {"Contents/Info.plist", AE_IFREG, infoPlist(identifier, QString::fromStdString(version))},
        {"Contents/bin/quillery", AE_IFREG, stubProgram(version), 0755}};
}

// Filter and format are chosen before the writer is opened. The result has to fit a fixed buffer
// of 4 << 20 = 4194304 bytes after compression; a test with large contents must keep them
// compressible.
QByteArray tarXz(const std::vector<ArchiveItem>& items)
{
    archive* writer = archive_write_new();
    archive_write_add_filter_xz(writer);
    archive_write_set_format_pax_restricted(writer);
    std::vector<char> buffer(4 << 20);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const ArchiveItem& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.mode);
        if (item.type == AE_IFLNK)
            archive_entry_set_symlink(entry, item.link.c_str());
        else if (!item.link.empty())
            archive_entry_set_hardlink(entry, item.link.c_str());
        // A tar header carries the size ahead of the data, so it is set before the header is
        // written. Links, folders and devices have no data and get none.
        if (item.type == AE_IFREG && item.link.empty())
            archive_entry_set_size(entry, la_int64_t(item.contents.size()));
        // A device entry needs device numbers in its header.
        if (item.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        archive_write_header(writer, entry);
        if (item.type == AE_IFREG && item.link.empty())
            archive_write_data(writer, item.contents.data(), item.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes out what the compressor still holds, so `used` is final after this call and
    // not before. The byte array then copies that part out of the local buffer.
    archive_write_close(writer);
    archive_write_free(writer);
    return QByteArray(buffer.data(), qsizetype(used));
}

// Every path under a folder, relative to it.
std::set<std::string> treeOf(const std::string& folder)
{
    // A set makes the comparison independent of the order in which the file system lists its
    // entries. The walk lists symlinks but does not follow them into folders.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.insert(fs::relative(entry.path(), folder).string());
    return paths;
}

// Runs the event loop until the condition holds (or a generous limit passes).
bool spinUntilInstalled(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    // Each turn handles events for at most 20 ms, so the condition is asked again soon even under
    // a steady stream of them; the limit is 30 seconds.
    while (!condition() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition that comes true just as the time runs out still counts.
    return condition();
}

// Tells that the file exists, not that it is complete. The stub's redirection creates the marker
// before echo fills it, so a test that reads the version must also wait for contents.
bool waitForFile(const std::string& path)
{
    return spinUntilInstalled([&] { return fs::exists(path); });
}

class AppInstallerTest : public testing::Test {
protected:
    // Lays out version 1.0 as the running copy and fills an environment in which staging is
    // allowed. The two checks answer yes without looking at the disk, so a test can forbid either
    // one alone.
    AppInstallerTest()
    {
        app = root / "Quillery.app";
        fs::create_directories(app + "/Contents/bin");
        std::ofstream(app + "/Contents/Info.plist") << infoPlist(installerIdentifier, "1.0");
        std::ofstream(app + "/Contents/bin/quillery") << stubProgram("1.0");
        fs::permissions(app + "/Contents/bin/quillery", fs::perms(0755));
        marker = root / "started";
        ::setenv("QUILLERY_UPDATE_TEST_MARKER", marker.c_str(), 1);
        environment.current = app;
        environment.isWritable = [](const std::string&) { return true; };
        environment.canExchange = [](const std::string&) { return true; };
        environment.identifier = installerIdentifier;
    }

    // Writes a signed release archive and returns the manifest that describes it.
    ReleaseManifest writeRelease(const QByteArray& archive, const std::string& version = "2.0.0")
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is staged.
        std::ofstream(archivePath, std::ios::binary | std::ios::trunc).write(archive.constData(), archive.size());
        signature = key.sign(archive);
        // Size and hash are taken from the very bytes written, so those checks pass unless the
        // file is changed afterwards. The version is announced apart from the archive's contents,
        // which lets a test make the two disagree. No address is set here; ServedRelease adds it.
        ReleaseManifest manifest;
        manifest.version = QString::fromStdString(version);
        manifest.sha256 = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
        manifest.sizeBytes = archive.size();
        return manifest;
    }

    // The key pair keeps its public half as base64 text, while staging is given the raw bytes.
    QByteArray publicKey() const { return QByteArray::fromBase64(key.publicKeyBase64.toLatin1()); }

    // An empty string means that staging succeeded. An exception of another type is not caught
    // here and fails the test.
    QString stageFailure(const ReleaseManifest& manifest)
    {
        try {
            AppInstaller::stage(archivePath, manifest, signature, publicKey(), environment);
            return QString();
        } catch (const UpdateError& error) {
            return error.text();
        }
    }

public:
    // Members are initialised in the order of declaration, so the root must stay ahead of the
    // paths built from it. They are public because the table of cases reaches them from lambdas
    // through a reference to this base class.
    test::TempDir root;
    std::string app;
    std::string marker;
    std::string archivePath = root / "Maplecot-Quillery-Desk-2.0.0.tar.xz";
    // The place where staging is expected to unpack: next to the app and under a hidden name.
    // Tests look here to see that a refused release has left nothing.
    std::string staged = root / ".Quillery.app.update";
    test::TestSigningKey key = test::TestSigningKey::generate();
    // Set by writeRelease for the archive last written; a test may put another one in its place
    // before staging.
    std::optional<QByteArray> signature;
    AppInstaller::Environment environment;
};

// A signed release served from a loopback server, and a checker that fetches from it.
struct ServedRelease {
    // `written` describes the archive as the fixture wrote it; `key` signed it.
    ServedRelease(const QByteArray& archive, ReleaseManifest written, const test::TestSigningKey& key)
        : manifest(std::move(written))
        , checker(*defaults, cache.url(),
              std::make_shared<NetworkHttpSession>(test::LoopbackCertificate::shared().trustingClient()),
              UpdateSettings {server.host(), key.publicKeyBase64, QStringLiteral("1.0")})
    {
        // The signature is served under the archive's path with ".sig" added. Both are made from
        // the same bytes the manifest describes.
        server.route(QStringLiteral("/r.tar.xz"), {200, archive});
        server.route(QStringLiteral("/r.tar.xz.sig"), {200, key.sign(archive)});
        manifest.url = QUrl(server.url(QStringLiteral("/r.tar.xz")));
    }

    // The order of declaration matters: the checker is built from the server's host, the defaults
    // and the cache folder, so it comes last and is destroyed first.
    test::UpdateTestServer server;
    ReleaseManifest manifest;
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    test::TempDir cache;
    AppUpdateChecker checker;
};

TEST_F(AppInstallerTest, StagingUnpacksTheReleaseBesideTheAppAndReplacesALeftover)
{
    const ReleaseManifest manifest = writeRelease(tarXz(appTree("2.0.0")));
    // Stands for what an interrupted update left. The exact listing below would show it if the new
    // tree were merely unpacked over it.
    fs::create_directories(staged + "/stale");
    const auto result = AppInstaller::stage(archivePath, manifest, signature, publicKey(), environment);
    EXPECT_EQ(result.app, staged);
    EXPECT_EQ(result.current, app);
    EXPECT_EQ(treeOf(staged), (std::set<std::string> {"Contents", "Contents/bin", "Contents/Info.plist", "Contents/bin/quillery"}));
    EXPECT_EQ(test::readFile(app + "/Contents/bin/quillery"), stubProgram("1.0")) << "the running copy is untouched";
}

TEST_F(AppInstallerTest, StagingRefusesWhatItCannotReplaceOrTrust)
{
    const QString notReplaceable = QStringLiteral("this copy of the app is not somewhere it can replace itself");
    const ReleaseManifest manifest = writeRelease(tarXz(appTree("2.0.0")));
    // `arrange` spoils one thing in an otherwise good release, and `expected` is the message; an
    // empty one accepts any refusal.
    struct Case {
        const char* name;
        std::function<void(AppInstallerTest&)> arrange;
        QString expected;
    };
    const test::TestSigningKey otherKey = test::TestSigningKey::generate();
    // The appended byte makes the file one longer than the manifest's size, so the size check
    // answers. With a foreign signature, size and hash still match and the signature alone is
    // wrong.
    const Case cases[] = {
        {"not in an app folder", [](AppInstallerTest& t) { t.environment.current.reset(); }, notReplaceable},
        {"folder not writable", [](AppInstallerTest& t) { t.environment.isWritable = [](const std::string&) { return false; }; },
            notReplaceable},
        {"no atomic exchange", [](AppInstallerTest& t) { t.environment.canExchange = [](const std::string&) { return false; }; },
            notReplaceable},
        {"changed after ready", [](AppInstallerTest& t) { std::ofstream(t.archivePath, std::ios::app) << "x"; },
            "the download is larger than it said"},
        {"replaced after ready",
            [](AppInstallerTest& t) {
                const QByteArray other = tarXz(appTree("2.0.0", QStringLiteral("org.example.other")));
                std::ofstream(t.archivePath, std::ios::trunc).write(other.constData(), other.size());
            },
            QString()}, // size or checksum, whichever differs first
        {"signed by another key", [&otherKey](AppInstallerTest& t) { t.signature = otherKey.sign("whatever"); },
            "the download is not signed by Maplecot"},
    };
    const std::string original = test::readFile(archivePath);
    const std::optional<QByteArray> goodSignature = signature;
    for (const Case& c : cases) {
        // Brings back the file, the signature and the environment before each case, so a refusal
        // comes from this case's change and not from an earlier one.
        std::ofstream(archivePath, std::ios::trunc) << original;
        signature = goodSignature;
        environment.current = app;
        environment.isWritable = [](const std::string&) { return true; };
        environment.canExchange = [](const std::string&) { return true; };
        c.arrange(*this);
        const QString failure = stageFailure(manifest);
        if (c.expected.isEmpty())
            EXPECT_FALSE(failure.isEmpty()) << c.name;
        else
            EXPECT_EQ(failure, c.expected) << c.name;
        // A refusal must leave no staging folder behind, whichever check it came from.
        EXPECT_FALSE(fs::exists(staged)) << c.name;
    }
}

TEST_F(AppInstallerTest, AnUnpackedAppMustBeThisProgramInTheAnnouncedVersion)
{
    auto withoutProgram = appTree("2.0.0");
    // The last item is the program; without its execute bits the app has the right name and
    // version but cannot be run.
    withoutProgram.back().mode = 0644;
    // These archives are signed and hashed correctly, so the refusal has to come from looking at
    // the unpacked app. The manifest announces 2.0.0, which an app of 2.0.1 does not meet. An
    // archive without an Info.plist gets the same answer as a foreign identifier.
    const std::pair<std::vector<ArchiveItem>, QString> cases[] = {
        {appTree("2.0.0", QStringLiteral("org.example.other")), "the app in the disk image is not this app"},
        {appTree("2.0.1"), "the app in the disk image is not version 2.0.0"},
        {withoutProgram, "the app in the disk image could not be checked"},
        {{{"readme", AE_IFREG, "hi"}}, "the app in the disk image is not this app"},
    };
    for (const auto& [items, expected] : cases) {
        const ReleaseManifest manifest = writeRelease(tarXz(items));
        EXPECT_EQ(stageFailure(manifest), expected);
        EXPECT_FALSE(fs::exists(staged));
    }
}

TEST_F(AppInstallerTest, HostileArchivesWriteNothingOutsideStaging)
{
    // Each archive tries to leave the staging folder or to create something other than files,
    // folders and inner links. "Contents/up" shows the counting: from Contents, the first ".." is
    // the staging folder, the second its parent, and the third lies above that.
    const std::pair<const char*, std::vector<ArchiveItem>> cases[] = {
        {"parent path", {{"../escaped", AE_IFREG, "x"}}},
        {"nested parent path", {{"Contents/../../escaped", AE_IFREG, "x"}}},
        {"absolute path", {{(fs::path(std::string(::getenv("HOME"))) / "escaped").string(), AE_IFREG, "x"}}},
        {"link then a file through it", {{"out", AE_IFLNK, {}, 0777, ".."}, {"out/escaped", AE_IFREG, "x"}}},
        {"link to an absolute path", {{"abs", AE_IFLNK, {}, 0777, "/tmp"}}},
        {"link climbing out", {{"Contents/up", AE_IFLNK, {}, 0777, "../../.."}}},
        {"device", {{"null", AE_IFCHR, {}, 0666}}},
        {"fifo", {{"pipe", AE_IFIFO, {}, 0644}}},
        {"hard link", {{"hard", AE_IFREG, {}, 0644, "/etc/passwd"}}},
    };
    // Taken before the first archive is written, which is why its name is erased from the later
    // listing.
    const std::set<std::string> before = treeOf(root.path());
    for (const auto& [name, items] : cases) {
        const ReleaseManifest manifest = writeRelease(tarXz(items));
        const QString failure = stageFailure(manifest);
        // The rest of the message varies with the archive, so the prefix is compared; it shows
        // that unpacking refused the entry and not a check before it.
        EXPECT_TRUE(failure.startsWith(QStringLiteral("extract failed: "))) << name << ": " << failure.toStdString();
        EXPECT_FALSE(fs::exists(staged)) << name;
        EXPECT_FALSE(fs::exists(std::string(::getenv("HOME")) + "/escaped")) << name;
        // The listing covers the folder around the staging folder, so an "escaped" file written
        // one level up would show as a difference.
        std::set<std::string> after = treeOf(root.path());
        after.erase("Maplecot-Quillery-Desk-2.0.0.tar.xz");
        EXPECT_EQ(after, before) << name;
    }
}

TEST_F(AppInstallerTest, AReleaseOfManyBlocksUnpacksWholeAndOneThatBreaksOffStagesNothing)
{
    // Several mebibytes: decompressed in many blocks ahead of the unpacking, and a file large
    // enough to start its disk writes early. A pattern that shifts per block shows any block
    // lost, repeated or reordered.
    std::string data(size_t(9) << 20, '\0');
    // The added i / 65536 moves the pattern on with each block of 64 KiB. Block 0 starts with 0
    // and block 1 with (458752 + 1) % 251 = 176. Starts repeat after 251 blocks, and 9 MiB are 144
    // blocks, so no two blocks are alike.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 65536) % 251);
    auto items = appTree("2.0.0");
    items.push_back({"Contents/bin/data", AE_IFREG, data, 0644});
    const QByteArray archive = tarXz(items);
    ASSERT_LT(archive.size(), 4 << 20) << "the archive fits the writer's buffer";
    AppInstaller::stage(archivePath, writeRelease(archive), signature, publicKey(), environment);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts of nine mebibytes on a
    // failure.
    EXPECT_TRUE(test::readFile(staged + "/Contents/bin/data") == data);
    // Clears the good result, so that the last check speaks about the broken archive alone.
    fs::remove_all(staged);

    // A stream that ends in the middle (signed as it is, so only the unpacking can tell).
    const QString failure = stageFailure(writeRelease(archive.left(archive.size() / 2)));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("extract failed: "))) << failure.toStdString();
    EXPECT_FALSE(fs::exists(staged));
}

TEST_F(AppInstallerTest, SetIdBitsAreDropped)
{
    auto items = appTree("2.0.0");
    // 04755 is 0755 with the set-user-ID bit.
    items.back().mode = 04755;
    const ReleaseManifest manifest = writeRelease(tarXz(items));
    AppInstaller::stage(archivePath, manifest, signature, publicKey(), environment);
    struct stat info {};
    ASSERT_EQ(::stat((staged + "/Contents/bin/quillery").c_str(), &info), 0);
    // The mask 07777 keeps the set-ID and sticky bits in the comparison; with 0777 a surviving bit
    // would go unnoticed.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// A stand-in for the running application: a child that lives until told to end.
struct StandInApp {
    // Building the object forks, and both processes go on into the constructor below. The child
    // stays there in its loop, so it never runs any of the test's code.
    pid_t pid = ::fork();
    int pidfd = -1;
    StandInApp()
    {
        if (pid == 0) {
            for (;;)
                ::pause();
        }
        // A pidfd stands for this very process, even if its number is used again later, and
        // becomes readable when the process ends. The swap is given it to wait on.
        pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    }
    void exit()
    {
        // After the first call pid is -1, so the destructor's call does nothing. The test for a
        // positive pid matters: kill with -1 would signal every process this user may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~StandInApp()
    {
        exit();
        ::close(pidfd);
    }
};

// Takes the place of the real exchange, so that the swap gets as far as that step and is told no.
bool refuseEveryExchange(const std::string&, const std::string&)
{
    return false;
}

TEST_F(AppInstallerTest, TheSwapWaitsForTheAppThenExchangesAndStartsTheNewProgram)
{
    const ReleaseManifest manifest = writeRelease(tarXz(appTree("2.0.0")));
    const auto result = AppInstaller::stage(archivePath, manifest, signature, publicKey(), environment);
    // An old folder from an earlier swap must not stand in the way, and must be gone at the end.
    fs::create_directories(root / ".Quillery.app.old/stale");
    StandInApp running;
    // Ended before the swap begins, so its wait for the app is over at once.
    running.exit();
    const auto outcome = runUpdateSwap({running.pidfd, app, result.app, root / ".Quillery.app.old", 5, "Contents/bin/quillery"});
    EXPECT_EQ(outcome, UpdateSwapOutcome::swapped);
    EXPECT_EQ(test::readFile(app + "/Contents/bin/quillery"), stubProgram("2.0.0"));
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_FALSE(fs::exists(root / ".Quillery.app.old"));
    ASSERT_TRUE(waitForFile(marker));
    QElapsedTimer timer;
    timer.start();
    // The marker may exist while it is still empty, so the version is read once something is in
    // it.
    while (test::readFile(marker).empty() && timer.elapsed() < 10000)
        ::usleep(10000);
    EXPECT_EQ(test::readFile(marker), "2.0.0\n");
}

TEST_F(AppInstallerTest, ARefusedExchangeKeepsTheOldProgramAndStartsIt)
{
    const ReleaseManifest manifest = writeRelease(tarXz(appTree("2.0.0")));
    const auto result = AppInstaller::stage(archivePath, manifest, signature, publicKey(), environment);
    StandInApp running;
    running.exit();
    UpdateSwapRequest request {running.pidfd, app, result.app, root / ".Quillery.app.old", 5, "Contents/bin/quillery"};
    // The remaining fields are those of a normal swap, so the refusal is the one thing that
    // differs.
    request.exchange = refuseEveryExchange;
    EXPECT_EQ(runUpdateSwap(request), UpdateSwapOutcome::exchangeRefused);
    EXPECT_EQ(test::readFile(app + "/Contents/bin/quillery"), stubProgram("1.0"));
    EXPECT_FALSE(fs::exists(staged));
    // The marker shows that a program was started after the refusal; the check of the app folder
    // above shows that version 1.0 was the one in place.
    ASSERT_TRUE(waitForFile(marker));
}

TEST_F(AppInstallerTest, AnAppThatDoesNotExitInTimeKeepsItsFolderAndLosesTheStagedCopy)
{
    const ReleaseManifest manifest = writeRelease(tarXz(appTree("2.0.0")));
    const auto result = AppInstaller::stage(archivePath, manifest, signature, publicKey(), environment);
    // Left running on purpose, so the wait has to run out; its destructor ends it after the
    // checks. The limit is 1 here instead of 5 to keep the test short.
    StandInApp running;
    EXPECT_EQ(runUpdateSwap({running.pidfd, app, result.app, root / ".Quillery.app.old", 1, "Contents/bin/quillery"}),
        UpdateSwapOutcome::timedOut);
    EXPECT_EQ(test::readFile(app + "/Contents/bin/quillery"), stubProgram("1.0"));
    EXPECT_FALSE(fs::exists(staged));
    // The old app still runs, so nothing may be started a second time.
    EXPECT_FALSE(fs::exists(marker));
}

// Set in the forked child, so the parent's copy keeps its value from round to round.
long swapChangesLeft = 0;

// Called before each change the swap makes. With 2 allowed, two calls count down to 1 and 0, and
// the third reaches -1 and ends the process before the third change. _exit runs no destructors,
// much like a sudden kill.
void stopAfterSwapChanges()
{
    if (--swapChangesLeft < 0)
        ::_exit(99);
}

TEST_F(AppInstallerTest, ASwapStoppedAtAnyChangeLeavesTheWholeOldOrNewTree)
{
    const QByteArray archive = tarXz(appTree("2.0.0"));
    const ReleaseManifest manifest = writeRelease(archive);
    // The old and the new app have the same paths, so one listing fits both; the program's text
    // then tells which of them is in place.
    const std::set<std::string> tree = treeOf(app);
    StandInApp running;
    running.exit();
    // Each round lets the swap make one more change than the round before, until it gets through.
    // The 100 is just a bound against a swap that never completes.
    for (long n = 0; n < 100; ++n) {
        // An earlier round may have left the new tree under the app's name, so the old one is laid
        // out again each time.
        fs::remove_all(app);
        fs::remove_all(root / ".Quillery.app.old");
        fs::create_directories(app + "/Contents/bin");
        std::ofstream(app + "/Contents/Info.plist") << infoPlist(installerIdentifier, "1.0");
        std::ofstream(app + "/Contents/bin/quillery") << stubProgram("1.0");
        fs::create_directories(root / ".Quillery.app.old/leftover"); // removed on the way
        const auto result = AppInstaller::stage(archivePath, manifest, signature, publicKey(), environment);
        // The swap runs in a child, because stopping it ends the whole process.
        const pid_t child = ::fork();
        if (child == 0) {
            swapChangesLeft = n;
            UpdateSwapRequest request {running.pidfd, app, result.app, root / ".Quillery.app.old", 5};
            request.beforeChange = stopAfterSwapChanges;
            runUpdateSwap(request);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A death by signal is neither a planned stop nor a finished swap, so it fails the test.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(treeOf(app), tree) << "stopped after " << n << " changes";
        const std::string program = test::readFile(app + "/Contents/bin/quillery");
        EXPECT_TRUE(program == stubProgram("1.0") || program == stubProgram("2.0.0")) << n;
        // Status 0 means that the swap returned before its allowance was used up; a stopped one
        // ends with 99. Every stopping point has then been tried, and the finished state is
        // checked.
        if (WEXITSTATUS(status) == 0) {
            EXPECT_EQ(program, stubProgram("2.0.0"));
            EXPECT_FALSE(fs::exists(staged));
            EXPECT_FALSE(fs::exists(root / ".Quillery.app.old"));
            return;
        }
        // A stopped swap may leave either tree under the staging name.
        fs::remove_all(staged);
    }
    FAIL() << "the swap never completed";
}

TEST_F(AppInstallerTest, InstallingFromReadyStagesLaunchesTheSwapAndQuitsOrFallsBack)
{
    const ReleaseManifest manifest = writeRelease(tarXz(appTree("2.0.0")));
    auto defaults = Defaults::inMemory();
    UpdateSettings settings {QStringLiteral("127.0.0.1"), key.publicKeyBase64, QStringLiteral("1.0")};
    test::TempDir cache;
    AppUpdateChecker checker(*defaults, cache.url(), nullptr, settings);
    // The hooks hand the checker the fixture's environment and record the swap instead of starting
    // a helper.
    checker.installEnvironment = [this] { return environment; };
    std::vector<AppInstaller::Staged> launched;
    checker.launchSwap = [&](const AppInstaller::Staged& staged) { launched.push_back(staged); };
    // The archive is shown through the workspace, which nobody is left to answer to.
    FakeWorkspace workspace;
    Workspace::install(&workspace);
    int quits = 0;

    // The checker is still idle, so this call must change nothing.
    checker.install(QString::fromStdString(archivePath), manifest, [&] { ++quits; });
    EXPECT_EQ(checker.state(), AppUpdateChecker::State::idle()) << "only a ready release installs";

    // The checker keeps the signature it verified the download with; without one staging fails.
    const auto ready = AppUpdateChecker::State::ready(QString::fromStdString(archivePath), manifest);
    // Puts the checker into the ready state without a download, so staging runs into the missing
    // signature.
    checker.setState(ready);
    checker.install(ready.file, manifest, [&] { ++quits; });
    // The state changes within the call, while staging ends later under the event loop.
    EXPECT_EQ(checker.state(), AppUpdateChecker::State::installing(manifest));
    ASSERT_TRUE(spinUntilInstalled([&] { return checker.state() == ready; }));
    const std::vector<std::vector<std::string>> opened {Workspace::openerArguments(FileURL::fromPath(archivePath))};
    EXPECT_TRUE(spinUntilInstalled([&] { return workspace.launcher.launched == opened; }));
    // The workspace is registered globally but lives on this stack, so it is taken out before the
    // test returns.
    Workspace::install(nullptr);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(fs::exists(staged));
}

TEST_F(AppInstallerTest, ADownloadedReleaseInstallsThroughTheSwapAndQuits)
{
    const QByteArray archive = tarXz(appTree("2.0.0"));
    // writeRelease runs first and its manifest is moved in; the reference below then includes the
    // server's address.
    ServedRelease served(archive, writeRelease(archive), key);
    ReleaseManifest& manifest = served.manifest;
    AppUpdateChecker& checker = served.checker;
    checker.installEnvironment = [this] { return environment; };
    std::vector<AppInstaller::Staged> launched;
    checker.launchSwap = [&](const AppInstaller::Staged& staged) { launched.push_back(staged); };
    int quits = 0;

    checker.fetch(manifest);
    ASSERT_TRUE(spinUntilInstalled([&] { return !checker.isDownloading(); }));
    ASSERT_EQ(checker.state().kind, AppUpdateChecker::State::Kind::ready) << checker.state().message.toStdString();
    checker.install(checker.state().file, manifest, [&] { ++quits; });
    // Staging ends in the swap and the quit, or falls back to the ready state: wait for either.
    ASSERT_TRUE(spinUntilInstalled([&] { return quits == 1 || checker.state().kind != AppUpdateChecker::State::Kind::installing; }));
    ASSERT_EQ(quits, 1) << "staging fell back: " << int(checker.state().kind) << " " << checker.state().message.toStdString();
    // The state stays at installing after a success, since the quit is expected to end the
    // program.
    EXPECT_EQ(checker.state(), AppUpdateChecker::State::installing(manifest));
    ASSERT_EQ(launched.size(), 1u);
    // The swap was recorded and not run, so the new version is still in the staging folder.
    EXPECT_EQ(launched[0].app, staged);
    EXPECT_EQ(test::readFile(staged + "/Contents/bin/quillery"), stubProgram("2.0.0"));
    EXPECT_FALSE(fs::exists(marker)) << "nothing of the release ran";
    fs::remove(checker.state().file.toStdString());
}

TEST_F(AppInstallerTest, ACopyInstalledIntoAPrefixUpdatesItselfAndStartsTheNewProgram)
{
    // This build's application folder, laid out by its own install rules.
    const std::string prefix = root / "prefix";
    // Runs CMake's install step on the build folder, so the real layout is tested. It needs a
    // finished build and may take up to two minutes.
    QProcess install;
    install.start(QStringLiteral(QS_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(QS_BUILD_DIR), QStringLiteral("--prefix"), QString::fromStdString(prefix),
            QStringLiteral("--component"), QStringLiteral("application")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const std::string link = prefix + "/bin/quillery";
    ASSERT_TRUE(fs::is_symlink(link));
    // canonical follows the link to the program itself, and parent_path leaves the folder it lies
    // in, from which the application folder is found.
    const std::optional<std::string> installed = MainBundle::appFolderOf(fs::canonical(link).parent_path().string());
    ASSERT_EQ(installed, prefix + "/lib/quillery/Quillery.app") << "the program runs from its application folder";
    for (const char* helper : {"quillery-update-helper", "quillery-pdf-preview", "quillery-media-facts"})
        EXPECT_TRUE(fs::exists(*installed + "/Contents/bin/" + helper)) << helper;
    // Read from the installed app instead of the fixture's constant, so the release made below
    // carries whatever identifier this build has.
    const QString identifier
        = MainBundle::string(bundleInfoDictionary(FileURL::fromPath(*installed, true)), "CFBundleIdentifier").value_or(QString());
    ASSERT_FALSE(identifier.isEmpty());

    // A signed release from a loopback server, downloaded, verified and staged beside it.
    const QByteArray archive = tarXz(appTree("2.0.0", identifier));
    ServedRelease served(archive, writeRelease(archive), key);
    ReleaseManifest& manifest = served.manifest;
    AppUpdateChecker& checker = served.checker;
    // Starts from the real environment and replaces the folder and the identifier, so the checks
    // for writing and exchanging are the real ones here.
    checker.installEnvironment = [&] {
        AppInstaller::Environment environment = AppInstaller::Environment::running();
        environment.current = installed;
        environment.identifier = identifier;
        return environment;
    };
    // The installed helper is started by a stand-in for the running program, which then quits.
    checker.launchSwap = [&](const AppInstaller::Staged& staged) {
        // The child launches the helper and ends, while the test itself goes on. It leaves through
        // _exit on both ways, as neither an exception nor the test's destructors may run on in a
        // second process.
        const pid_t running = ::fork();
        if (running == 0) {
            try {
                AppInstaller::launchSwap(staged, *installed + "/Contents/bin/quillery-update-helper");
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(running, &status, 0);
        // Reaping the child first makes its status known: 1 stands for a launch that threw.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    int quits = 0;
    checker.fetch(manifest);
    ASSERT_TRUE(spinUntilInstalled([&] { return !checker.isDownloading(); }));
    ASSERT_EQ(checker.state().kind, AppUpdateChecker::State::Kind::ready) << checker.state().message.toStdString();
    checker.install(checker.state().file, manifest, [&] { ++quits; });
    ASSERT_TRUE(spinUntilInstalled([&] { return quits == 1; }));

    // The helper swapped the folder and started the new program through the same link.
    ASSERT_TRUE(waitForFile(marker));
    QElapsedTimer timer;
    timer.start();
    while (test::readFile(marker).empty() && timer.elapsed() < 10000)
        ::usleep(10000);
    EXPECT_EQ(test::readFile(marker), "2.0.0\n");
    // The link was not touched; it names a path inside the application folder, so after the
    // exchange it leads to the new program.
    EXPECT_EQ(test::readFile(link), stubProgram("2.0.0"));
    EXPECT_FALSE(fs::exists(prefix + "/lib/quillery/.Quillery.app.update"));
    // The old folder goes once the new program runs.
    EXPECT_TRUE(spinUntilInstalled([&] { return !fs::exists(prefix + "/lib/quillery/.Quillery.app.old"); }));
    fs::remove(checker.state().file.toStdString());
}

} // namespace
} // namespace qs
