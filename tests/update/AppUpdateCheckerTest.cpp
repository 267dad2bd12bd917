/*
 * Runs an AppUpdateChecker against a loopback HTTPS server and checks the states it ends in, the
 * requests the server counted and the files left in the cache and download folders. The fixture
 * holds the server, a signing key, in-memory defaults and a clock that stands still. A test first
 * sets its routes and settings, then makes a checker, starts a check or a download and runs the
 * event loop until the checker reports that it is done. The checker's callbacks write into the
 * fixture, so its states can be compared in the order they came.
 */
#include "platform/foundation/Defaults.h"
#include "platform/foundation/HttpSession.h"
#include "support/TempDir.h"
#include "support/UpdateTestServer.h"
#include "update/AppUpdateChecker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <tuple>
#include <unistd.h>

namespace qs {
namespace {

// A temporary folder of the test's own for the process (TMPDIR): test programs run side by
// side, and a release that falls back to the temporary folder is named the same in each.
class OwnTemporaryFolder {
public:
    // folder_ is declared first, so it exists before the body points TMPDIR at it, and previous_
    // takes the old value before it is overwritten.
    OwnTemporaryFolder() : previous_(qgetenv("TMPDIR")) { qputenv("TMPDIR", QByteArray::fromStdString(folder_.path())); }
    ~OwnTemporaryFolder()
    {
        // An unset TMPDIR and an empty one both read as empty, and both end up unset. This body
        // runs before folder_ is destroyed, so TMPDIR no longer names the folder by then.
        if (previous_.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous_);
    }

private:
    test::TempDir folder_;
    QByteArray previous_;
};

using Kind = AppUpdateChecker::State::Kind;
using test::UpdateTestServer;

const QString manifestPath = QStringLiteral("/quillery/latest/release.json");
// The release has this one path whatever version a manifest names; a test that wants an older
// version changes only the manifest's text.
const QString releasePath = QStringLiteral("/quillery/2.0.0/release.tar.xz");

// A loopback port where nothing listens: one just given up by a server.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port. The number has to be read before close(), as a
    // server that no longer listens reports 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Runs the event loop until the condition holds (or a generous limit passes).
bool spinUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so that a result from the last round counts even when the time is up. On a
    // real time-out this returns false and the caller's assertion fails instead of hanging.
    return condition();
}

// Checkers are locals of the tests, so they are destroyed before the fixture members that their
// callbacks use.
class AppUpdateCheckerTest : public testing::Test {
protected:
    AppUpdateCheckerTest()
    {
        // The running copy counts as version 1.0: a manifest for 2.0.0 is newer, one for 1.0 or
        // 1.0.0 is not.
        settings = {server.host(), key.publicKeyBase64, QStringLiteral("1.0")};
        // This is whatever Qt reports for the process, and the destructor deletes it with all it
        // holds, so the test program must run with its download location pointing at a disposable
        // folder.
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
        std::filesystem::create_directories(downloads);
    }

    ~AppUpdateCheckerTest() override { std::filesystem::remove_all(downloads); }

    // Without a session of its own a test gets the fixture's, which trusts the server's
    // certificate. Settings are taken as they are at this call, so a test changes them before it.
    std::unique_ptr<AppUpdateChecker> makeChecker(std::shared_ptr<HttpSession> withSession = nullptr)
    {
        auto checker = std::make_unique<AppUpdateChecker>(*defaults, cache.url(),
            withSession ? withSession : session, settings);
        checker->clock = [this] { return now; };
        // The checker holds this callback itself, so a plain pointer back to it is enough. Each
        // call stores the state as it is at that moment, which gives the tests the whole sequence
        // and not just the end.
        checker->onChange = [this, raw = checker.get()] { changes.push_back(raw->state()); };
        checker->onUpToDate = [this] { ++upToDate; };
        return checker;
    }

    // Digest and size come from the release itself, so the manifest fits the bytes it describes:
    // "release bytes" gives a sizeBytes of 13. Tests that only check for updates pass a dummy such
    // as "x" and never serve it.
    QByteArray manifestFor(const QByteArray& release, const QString& version = QStringLiteral("2.0.0"),
        std::optional<qint64> sizeBytes = std::nullopt)
    {
        return QStringLiteral(R"({"version": "%1", "build": "200", "sha256": "%2", "sizeBytes": %3, "size": "1 KB", "url": "%4"})")
            .arg(version, QString::fromLatin1(QCryptographicHash::hash(release, QCryptographicHash::Sha256).toHex()),
                QString::number(sizeBytes.value_or(release.size())), server.url(releasePath))
            .toUtf8();
    }

    // Serves a release, its signature and its manifest.
    ReleaseManifest serveRelease(const QByteArray& release, const QString& version = QStringLiteral("2.0.0"))
    {
        // The signature is made over the release bytes and served beside them under ".sig". The
        // manifest is decoded with the settings as they are now, so a test that spoils a setting
        // does so after this call.
        server.route(releasePath, {200, release});
        server.route(releasePath + ".sig", {200, key.sign(release)});
        const QByteArray manifest = manifestFor(release, version);
        server.route(manifestPath, {200, manifest});
        return ReleaseManifest::decode(manifest, settings);
    }

    void runCheck(AppUpdateChecker& checker, bool force)
    {
        // isChecking() is already true when this call returns if a check started, so the wait
        // cannot end too early; if none started, it ends at once. A failed ASSERT_TRUE leaves only
        // this helper, not the test that called it.
        checker.refreshIfStale(force);
        ASSERT_TRUE(spinUntil([&] { return !checker.isChecking(); }));
    }

    // Offers the cached copy as a launch does and waits until the background read answered.
    static void applyCache(AppUpdateChecker& checker)
    {
        // waitForCache() sees the background read to its end, but the answer still arrives through
        // the event loop. A copy that is turned down changes no state to wait for, so a fixed few
        // rounds deliver it.
        checker.applyCachedManifest();
        checker.waitForCache();
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    void runDownload(AppUpdateChecker& checker, const ReleaseManifest& manifest)
    {
        // The manifest goes straight to fetch(), so no check has to have offered it first. A fetch
        // that is refused never counts as downloading and the wait ends at once.
        checker.fetch(manifest);
        ASSERT_TRUE(spinUntil([&] { return !checker.isDownloading(); }));
    }

    std::vector<std::string> downloadFolderEntries() const
    {
        // Lists every entry, hidden ones too, so a partial file left behind would show up. The
        // folder has to exist, as the iterator throws otherwise.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(downloads))
            names.push_back(entry.path().filename().string());
        return names;
    }

    UpdateTestServer server;
    test::TempDir cache;
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    test::TestSigningKey key = test::TestSigningKey::generate();
    std::shared_ptr<HttpSession> session
        = std::make_shared<NetworkHttpSession>(test::LoopbackCertificate::shared().trustingClient());
    UpdateSettings settings;
    std::string downloads;
    // No test moves the clock; cases about elapsed time store an earlier or later last check
    // instead.
    double now = 800000000;
    std::vector<AppUpdateChecker::State> changes;
    int upToDate = 0;
};

TEST_F(AppUpdateCheckerTest, AForcedCheckOffersANewerReleaseAndCachesTheManifestBytes)
{
    const QByteArray manifest = manifestFor("release bytes");
    server.route(manifestPath, {200, manifest});
    auto checker = makeChecker();
    runCheck(*checker, true);
    ASSERT_EQ(checker->state().kind, Kind::available) << checker->state().message.toStdString();
    EXPECT_EQ(checker->state().manifest.version, QStringLiteral("2.0.0"));
    // The cache is written in the background, so the state can be available before the file is
    // complete. Reading it without this wait would be a race.
    checker->waitForCache();
    EXPECT_EQ(test::readFile(checker->cacheURL().path()), manifest.toStdString());
    EXPECT_EQ(defaults->dateValue(AppUpdateChecker::lastCheckKey), now);
    // The check sets no state while it runs, so going from idle to available is the only change.
    // Kind::checking belongs to a finished download that is being verified.
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(upToDate, 0);
}

TEST_F(AppUpdateCheckerTest, TwoForcedChecksInARowMakeOneRequest)
{
    server.route(manifestPath, {200, manifestFor("x")});
    auto checker = makeChecker();
    checker->refreshIfStale(true);
    // Both calls are forced, so it is the check already under way, not a recent date, that stops
    // the second one.
    checker->refreshIfStale(true);
    ASSERT_TRUE(spinUntil([&] { return !checker->isChecking(); }));
    EXPECT_EQ(server.requests(manifestPath), 1);
}

TEST_F(AppUpdateCheckerTest, NothingNewerGoesIdleAndOnlyAForcedCheckSaysSo)
{
    server.route(manifestPath, {200, manifestFor("x", QStringLiteral("1.0.0"))});
    auto checker = makeChecker();
    // Starting from a failure shows that a check finding nothing newer clears the old message
    // instead of leaving it up.
    checker->setState(AppUpdateChecker::State::failed(QStringLiteral("earlier")));
    runCheck(*checker, true);
    EXPECT_EQ(checker->state(), AppUpdateChecker::State::idle());
    EXPECT_EQ(upToDate, 1);

    checker->setState(AppUpdateChecker::State::available(ReleaseManifest::decode(manifestFor("x"), settings)));
    // The check above stored the current time as its date. With that date kept, the automatic
    // check would be 0 seconds too early and the outdated offer would stay.
    defaults->remove(AppUpdateChecker::lastCheckKey);
    runCheck(*checker, false);
    EXPECT_EQ(checker->state(), AppUpdateChecker::State::idle());
    EXPECT_EQ(upToDate, 1);
}

TEST_F(AppUpdateCheckerTest, TheLaunchCheckRunsOnlyWhenSixHoursHavePassed)
{
    struct Case {
        const char* name;
        std::optional<DefaultsValue> lastCheck;
        std::optional<DefaultsValue> automatic;
        bool checks;
    };
    // Six hours are 21,600 s and the limit itself counts as passed: 21,599 s is too soon, 21,600 s
    // is not. A date 100 s ahead gives an age of -100 s and so no check. Values of the wrong type
    // act as if absent: a text for the date means never checked, a text for the setting leaves
    // automatic checks on.
    const Case cases[] = {
        {"never checked", std::nullopt, std::nullopt, true},
        {"21,599 s ago", DefaultsDate {now - 21599}, std::nullopt, false},
        {"21,600 s ago", DefaultsDate {now - 21600}, std::nullopt, true},
        {"not a date", DefaultsValue(QStringLiteral("yesterday")), std::nullopt, true},
        {"in the future", DefaultsDate {now + 100}, std::nullopt, false},
        {"setting off", std::nullopt, DefaultsValue(false), false},
        {"setting of another type", std::nullopt, DefaultsValue(QStringLiteral("no")), true},
    };
    server.route(manifestPath, {200, manifestFor("x", QStringLiteral("1.0"))});
    for (const Case& c : cases) {
        // A check that succeeds stores its date, so without this reset one case would decide the
        // next.
        defaults->remove(AppUpdateChecker::lastCheckKey);
        defaults->remove(AppUpdateChecker::checksKey);
        if (c.lastCheck)
            defaults->set(AppUpdateChecker::lastCheckKey, *c.lastCheck);
        if (c.automatic)
            defaults->set(AppUpdateChecker::checksKey, *c.automatic);
        auto checker = makeChecker();
        // The server counts requests over all cases, so only the difference belongs to this one.
        const int before = server.requests(manifestPath);
        checker->refreshIfStale(false);
        EXPECT_EQ(checker->isChecking(), c.checks) << c.name;
        ASSERT_TRUE(spinUntil([&] { return !checker->isChecking(); }));
        EXPECT_EQ(server.requests(manifestPath) - before, c.checks ? 1 : 0) << c.name;
    }
    // The last case has just stored a date of now, so both the date and the setting speak against
    // an automatic check here. The count of 1 also shows that the four automatic checks that ran
    // in the loop reported nothing.
    defaults->set(AppUpdateChecker::checksKey, false);
    auto checker = makeChecker();
    runCheck(*checker, true);
    EXPECT_EQ(upToDate, 1) << "the menu's check runs with automatic checks off";
}

TEST_F(AppUpdateCheckerTest, AForcedCheckThatFailsShowsWhyAndAnAutomaticOneChangesNothing)
{
    UpdateTestServer plain(false);
    plain.route(manifestPath, {200, manifestFor("x")});
    const QString notFromHost = QStringLiteral("the release manifest did not come from ") + server.host();
    struct Case {
        const char* name;
        UpdateTestServer::Route route;
        QString expected;
        bool untrusting = false;
        bool refused = false;
    };
    // Both redirects lead to a manifest that would be accepted from the right place, so only the
    // way there can fail the check. The oversized body of 70,000 bytes is past the limit of 65,536
    // and is reported for its length before anyone tries to decode it.
    const Case cases[] = {
        {"404", {404, "gone"}, notFromHost},
        {"redirect to another host",
            {302, {}, server.url(QStringLiteral("/moved")).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")).toUtf8()},
            notFromHost},
        {"redirect from https to http", {302, {}, plain.url(manifestPath).toUtf8()}, QStringLiteral("Insecure redirect")},
        {"untrusted certificate", {200, manifestFor("x")},
            QStringLiteral("SSL handshake failed: The certificate is self-signed, and untrusted"), true},
        {"connection refused", {200, manifestFor("x")}, QStringLiteral("Connection refused"), false, true},
        {"invalid manifest", {200, "{}"}, QStringLiteral("the release manifest has no \"version\"")},
        {"manifest over 64 KiB", {200, QByteArray(70000, ' ')}, QStringLiteral("the response is longer than 65536 bytes")},
    };
    server.route(QStringLiteral("/moved"), {200, manifestFor("x")});
    for (const Case& c : cases) {
        server.route(manifestPath, c.route);
        // The closed port is in the settings only while the checker is made. The fixture's own are
        // put back before the check runs, so the checker has to keep a copy.
        const UpdateSettings reachable = settings;
        if (c.refused)
            settings.host = QStringLiteral("127.0.0.1:") + QString::number(closedPort());
        auto checker = makeChecker(c.untrusting ? std::make_shared<NetworkHttpSession>() : nullptr);
        settings = reachable;
        // The automatic check comes first, while the state is still idle. It must store no date,
        // or the next launch would be held off for six hours; the missing date also lets the next
        // case's automatic check run.
        runCheck(*checker, false);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::idle()) << c.name;
        EXPECT_FALSE(defaults->dateValue(AppUpdateChecker::lastCheckKey)) << c.name;
        runCheck(*checker, true);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(c.expected)) << c.name;
        checker->waitForCache();
        EXPECT_FALSE(std::filesystem::exists(checker->cacheURL().path())) << c.name;
    }
    EXPECT_EQ(plain.requests(manifestPath), 0) << "never followed to plain HTTP";
}

TEST_F(AppUpdateCheckerTest, AServerThatStallsEndsTheCheckAndTheDownloadWithAFailure)
{
    const QByteArray release(5000, 'r');
    const ReleaseManifest manifest = serveRelease(release);
    // A short inactivity time-out: the server below accepts and then never finishes.
    const auto impatient = std::make_shared<NetworkHttpSession>(
        test::LoopbackCertificate::shared().trustingClient(), std::chrono::milliseconds(300));
    UpdateTestServer::Route silent;
    silent.stall = true;
    UpdateTestServer::Route headersThenNothing {200, "{\"version\": "};
    // The body has 12 bytes and 4,000 are announced, so the client waits for 3,988 more on a
    // connection that stays open. Only the 300 ms of silence can end this.
    headersThenNothing.announcedLength = 4000;
    headersThenNothing.keepOpen = true;
    for (const auto& [name, route] : {std::pair {"nothing after the request", silent},
             std::pair {"headers and part of the body", headersThenNothing}}) {
        server.route(manifestPath, route);
        auto checker = makeChecker(impatient);
        runCheck(*checker, false);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::idle()) << name;
        runCheck(*checker, true);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(QStringLiteral("the connection timed out"))) << name;

        // The manifest was decoded before any route was replaced, so the download can start
        // although the check has just failed.
        server.route(releasePath, route);
        runDownload(*checker, manifest);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(QStringLiteral("the connection timed out"))) << name;
        EXPECT_TRUE(downloadFolderEntries().empty()) << name;
    }
}

TEST_F(AppUpdateCheckerTest, ACopyWithoutAnUpdateSourceSaysSo)
{
    settings.host.clear();
    auto checker = makeChecker();
    runCheck(*checker, true);
    EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(QStringLiteral("this copy has no update source")));
}

TEST_F(AppUpdateCheckerTest, TheLaunchOffersTheCachedManifestOnlyWhenValidAndNewer)
{
    auto checker = makeChecker();
    std::filesystem::create_directories(cache.path());
    // In turn: newer and valid, not newer, a download URL on a host other than the update host,
    // and bytes that are no manifest.
    const std::pair<QByteArray, Kind> cases[] = {
        {manifestFor("x"), Kind::available},
        {manifestFor("x", QStringLiteral("1.0")), Kind::idle},
        {manifestFor("x").replace("127.0.0.1", "localhost"), Kind::idle},
        {"not json", Kind::idle},
    };
    for (const auto& [bytes, expected] : cases) {
        // The first case leaves an offer behind; starting from idle makes each result the work of
        // its own copy.
        checker->setState(AppUpdateChecker::State::idle());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is read.
        std::ofstream(checker->cacheURL().path(), std::ios::trunc) << bytes.toStdString();
        applyCache(*checker);
        EXPECT_EQ(checker->state().kind, expected) << bytes.toStdString();
    }
}

TEST_F(AppUpdateCheckerTest, ACachedCopyReadAfterACheckSucceededIsDropped)
{
    // The copy is a pipe, so its read waits until the check below has found nothing newer.
    std::filesystem::create_directories(cache.path());
    auto checker = makeChecker();
    ASSERT_EQ(::mkfifo(checker->cacheURL().path().c_str(), 0600), 0);
    server.route(manifestPath, {200, manifestFor("x", QStringLiteral("1.0"))});
    checker->applyCachedManifest();
    runCheck(*checker, false);
    ASSERT_EQ(checker->state(), AppUpdateChecker::State::idle());

    // Opening the pipe for writing lets the waiting read go on, and closing it ends the read;
    // waitForCache() before this line would never return. The copy names 2.0.0 and would be
    // offered on its own, so staying idle shows that the finished check outranks it.
    std::ofstream(checker->cacheURL().path()) << manifestFor("x").toStdString();
    checker->waitForCache();
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(checker->state(), AppUpdateChecker::State::idle()) << "the older copy offered nothing";
}

TEST_F(AppUpdateCheckerTest, AVerifiedDownloadIsPlacedUnderItsNameAndReady)
{
    const QByteArray release(300000, 'r');
    const ReleaseManifest manifest = serveRelease(release);
    auto checker = makeChecker();
    // A regular file of the name (an older download) is replaced.
    std::ofstream(downloads + "/Maplecot-Quillery-Desk-2.0.0.tar.xz") << "older";
    runDownload(*checker, manifest);
    ASSERT_EQ(checker->state().kind, Kind::ready) << checker->state().message.toStdString();
    EXPECT_EQ(checker->state().file.toStdString(), downloads + "/Maplecot-Quillery-Desk-2.0.0.tar.xz");
    EXPECT_EQ(test::readFile(checker->state().file.toStdString()), release.toStdString());
    // One entry means that the older file was replaced, not kept beside the new one, and that no
    // partial file remains.
    EXPECT_EQ(downloadFolderEntries().size(), 1u);
    EXPECT_EQ(changes.front(), AppUpdateChecker::State::downloading(0, release.size(), manifest));
    // The last change is to ready, so the one before it is the verification. The number of
    // progress states in between varies, which is why only the two ends of the list are compared.
    EXPECT_EQ(changes[changes.size() - 2], AppUpdateChecker::State::checking(manifest));
}

TEST_F(AppUpdateCheckerTest, AnyFaultOfTheDownloadFailsAndLeavesNothingBehind)
{
    const QByteArray release(5000, 'r');
    const test::TestSigningKey otherKey = test::TestSigningKey::generate();
    const QString notFromHost = QStringLiteral("the download did not come from ") + server.host();
    struct Case {
        const char* name;
        UpdateTestServer::Route download;
        UpdateTestServer::Route signature;
        QString expected;
    };
    // The manifest always describes 5,000 bytes of 'r'. A body of 4,999 is incomplete; 5,001 is
    // too large whether the length is announced or only shows as the bytes arrive; an announced
    // 1,048,576 fails although the body itself is right. "wrong digest" carries a proper signature
    // of the wrong bytes, so only the checksum can catch it, and the case after it shows that the
    // checksum is reported ahead of a bad signature.
    const Case cases[] = {
        {"one byte short", {200, release.left(4999)}, {200, key.sign(release)}, "the download is incomplete"},
        {"one byte long, announced", {200, release + "x"}, {200, key.sign(release)}, "the download is larger than it said"},
        {"one byte long, streamed", {200, release + "x", {}, false}, {200, key.sign(release)}, "the download is larger than it said"},
        {"announced too long", {200, release, {}, true, 1 << 20}, {200, key.sign(release)}, "the download is larger than it said"},
        {"wrong digest", {200, QByteArray(5000, 's')}, {200, key.sign(QByteArray(5000, 's'))}, "the download does not match its checksum"},
        {"wrong digest and signature", {200, QByteArray(5000, 's')}, {200, otherKey.sign(release)},
            "the download does not match its checksum"},
        {"not found", {404, "no"}, {200, key.sign(release)}, notFromHost},
        {"no signature served", {200, release}, {404, "no"}, "the download is not signed"},
        {"signature of 63 bytes", {200, release}, {200, key.sign(release).left(63)}, "the download is not a signed disk image"},
        {"signature longer than 4 KiB", {200, release}, {200, QByteArray(5000, 's')}, "the download is not a signed disk image"},
        {"signed by another key", {200, release}, {200, otherKey.sign(release)}, "the download is not signed by Maplecot"},
        {"signature of other bytes", {200, release}, {200, key.sign(release + "!")}, "the download is not signed by Maplecot"},
    };
    const ReleaseManifest manifest = serveRelease(release);
    for (const Case& c : cases) {
        server.route(releasePath, c.download);
        server.route(releasePath + ".sig", c.signature);
        auto checker = makeChecker();
        runDownload(*checker, manifest);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(c.expected)) << c.name;
        // All cases share one download folder, so a file left by any of them would fail this.
        EXPECT_TRUE(downloadFolderEntries().empty()) << c.name;
    }
}

// Hands each download a descriptor of /dev/full, where every write fails as on a full disk.
class FullDiskSession : public HttpSession {
public:
    explicit FullDiskSession(std::shared_ptr<HttpSession> inner) : m_inner(std::move(inner)) { }
    ~FullDiskSession() override { ::close(m_full); }
    // Passed on unchanged, so only the writing of the download itself fails.
    std::shared_ptr<HttpTransfer> get(const QUrl& url, int64_t maxBytes, Completion done) override
    {
        return m_inner->get(url, maxBytes, std::move(done));
    }
    // The caller's descriptor is ignored and the transfer writes to m_full, where the first write
    // fails with ENOSPC. Its system text, "No space left on device", is the message the test
    // expects.
    std::shared_ptr<HttpTransfer> download(const QUrl& url, int, Progress progress, Completion done) override
    {
        return m_inner->download(url, m_full, std::move(progress), std::move(done));
    }

private:
    std::shared_ptr<HttpSession> m_inner;
    // Opened once for the session and shared by its downloads; the destructor closes it, so no
    // transfer may outlive the session.
    int m_full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
};

TEST_F(AppUpdateCheckerTest, ADownloadThatCannotBeMadeSaysWhy)
{
    const QByteArray release(300000, 'r');
    const ReleaseManifest manifest = serveRelease(release);
    {
        auto checker = makeChecker(std::make_shared<FullDiskSession>(session));
        runDownload(*checker, manifest);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(QStringLiteral("No space left on device")));
        EXPECT_TRUE(downloadFolderEntries().empty());
    }
    for (const auto& [name, where, expected] : {
             std::tuple {"refused", QStringLiteral("https://127.0.0.1:%1/r").arg(closedPort()), "Connection refused"},
             std::tuple {"certificate", server.url(releasePath), "SSL handshake failed: The certificate is self-signed, and untrusted"},
         }) {
        ReleaseManifest elsewhere = manifest;
        // The address is swapped after decoding, so fetch() meets it directly and the failure
        // comes from the connection.
        elsewhere.url = QUrl(where);
        // Only the certificate case gets a session that does not know the server's certificate.
        // The refused case keeps the fixture's, as its connection never gets as far as TLS.
        auto checker = makeChecker(std::string(name) == "certificate" ? std::make_shared<NetworkHttpSession>() : nullptr);
        runDownload(*checker, elsewhere);
        EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(QString::fromUtf8(expected))) << name;
        EXPECT_TRUE(downloadFolderEntries().empty()) << name;
    }
}

TEST_F(AppUpdateCheckerTest, WithoutAValidKeyNoDownloadStarts)
{
    const ReleaseManifest manifest = serveRelease("r");
    settings.publicKey = QStringLiteral("bm90IGEga2V5");
    auto checker = makeChecker();
    // The key is examined before anything is requested: the failure is there as soon as the call
    // returns, without the event loop running, and the server has seen no request.
    checker->fetch(manifest);
    EXPECT_EQ(checker->state(), AppUpdateChecker::State::failed(QStringLiteral("the signing requirement could not be read")));
    EXPECT_EQ(server.requests(releasePath), 0);
}

TEST_F(AppUpdateCheckerTest, TwoClicksMakeOneDownload)
{
    const ReleaseManifest manifest = serveRelease(QByteArray(1000, 'r'));
    auto checker = makeChecker();
    checker->fetch(manifest);
    // The first download is still under way, as no events have run since, so this call must
    // neither start another nor disturb it.
    checker->fetch(manifest);
    ASSERT_TRUE(spinUntil([&] { return !checker->isDownloading(); }));
    EXPECT_EQ(checker->state().kind, Kind::ready);
    EXPECT_EQ(server.requests(releasePath), 1);
}

TEST_F(AppUpdateCheckerTest, WithoutADownloadFolderTheTemporaryFolderHoldsTheRelease)
{
    const OwnTemporaryFolder temporary;
    // The fixture's constructor made this folder. QDir::tempPath() follows TMPDIR, so the release
    // lands in this test's own temporary folder.
    std::filesystem::remove_all(downloads);
    const ReleaseManifest manifest = serveRelease(QByteArray(1000, 'r'));
    auto checker = makeChecker();
    runDownload(*checker, manifest);
    ASSERT_EQ(checker->state().kind, Kind::ready) << checker->state().message.toStdString();
    EXPECT_EQ(checker->state().file, QDir::tempPath() + QStringLiteral("/Maplecot-Quillery-Desk-2.0.0.tar.xz"));
    std::filesystem::remove(checker->state().file.toStdString());
    std::filesystem::create_directories(downloads);
}

TEST_F(AppUpdateCheckerTest, ADownloadFolderThatCannotHoldUnnamedFilesLeavesTheReleaseInTheTemporaryFolder)
{
    const OwnTemporaryFolder temporary;
    // /proc refuses unnamed files as NFS, CIFS, vfat and sshfs do.
    std::filesystem::remove_all(downloads);
    std::filesystem::create_directory_symlink("/proc", downloads);
    const ReleaseManifest manifest = serveRelease(QByteArray(1000, 'r'));
    auto checker = makeChecker();
    runDownload(*checker, manifest);
    // Removes the link itself, not what it points to. It stands before the assertions because a
    // failing ASSERT_EQ leaves the test and would skip it.
    std::filesystem::remove(downloads);
    std::filesystem::create_directories(downloads);
    ASSERT_EQ(checker->state().kind, Kind::ready) << checker->state().message.toStdString();
    EXPECT_EQ(checker->state().file, QDir::tempPath() + QStringLiteral("/Maplecot-Quillery-Desk-2.0.0.tar.xz"));
    EXPECT_EQ(test::readFile(checker->state().file.toStdString()), std::string(1000, 'r'));
    std::filesystem::remove(checker->state().file.toStdString());
}

TEST_F(AppUpdateCheckerTest, AFolderInTheWayOfTheDownloadIsKept)
{
    const ReleaseManifest manifest = serveRelease(QByteArray(1000, 'r'));
    // A regular file of this name is replaced, but a folder is not: the download ends as failed
    // and the folder keeps its contents.
    std::filesystem::create_directories(downloads + "/Maplecot-Quillery-Desk-2.0.0.tar.xz/inside");
    auto checker = makeChecker();
    runDownload(*checker, manifest);
    EXPECT_EQ(checker->state().kind, Kind::failed);
    EXPECT_TRUE(std::filesystem::exists(downloads + "/Maplecot-Quillery-Desk-2.0.0.tar.xz/inside"));
}

TEST_F(AppUpdateCheckerTest, AForcedCheckFailingDuringADownloadShowsTheFailureWhileTheDownloadGoesOn)
{
    const QByteArray release(1000, 'r');
    const ReleaseManifest manifest = serveRelease(release);
    server.route(releasePath, {200, release, {}, true, std::nullopt, true}); // held until rerouted
    auto checker = makeChecker();
    checker->fetch(manifest);
    // Only the manifest is rerouted, so the release stays held and its transfer cannot end. The
    // check and the download are tracked apart: the state shows the newest failure while
    // isDownloading() stays true. The checker is then destroyed with the download still open.
    server.route(manifestPath, {500, "down"});
    runCheck(*checker, true);
    EXPECT_EQ(checker->state().kind, Kind::failed);
    EXPECT_TRUE(checker->isDownloading());
}

TEST_F(AppUpdateCheckerTest, SettingTheSameStateCallsNothing)
{
    auto checker = makeChecker();
    // A new checker is idle already, so this is no change. Of the three calls below, the first and
    // the last count, as the middle one repeats 1 of 2; that makes two changes.
    checker->setState(AppUpdateChecker::State::idle());
    const ReleaseManifest manifest = ReleaseManifest::decode(manifestFor("x"), settings);
    checker->setState(AppUpdateChecker::State::downloading(1, 2, manifest));
    checker->setState(AppUpdateChecker::State::downloading(1, 2, manifest));
    checker->setState(AppUpdateChecker::State::downloading(2, 2, manifest));
    EXPECT_EQ(changes.size(), 2u);
}

} // namespace
} // namespace qs
