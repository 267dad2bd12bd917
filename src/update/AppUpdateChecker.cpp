#include "update/AppUpdateChecker.h"

#include "app/AppIdentity.h"
#include "platform/foundation/ApplicationSupport.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/HttpSession.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/Tasks.h"
#include "update/DownloadFile.h"
#include "update/ReleaseVerifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <atomic>

namespace qs {

QString AppUpdateChecker::noSourceText()
{
    return QStringLiteral("this copy has no update source");
}

namespace {

constexpr int64_t manifestByteLimit = 64 * 1024;
constexpr int64_t signatureByteLimit = 4 * 1024;

double secondsSince2001Now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

// Progress arrives on the session's thread for every piece received. The main thread takes
// the latest count whenever it gets to it, so a fast download keeps at most one report queued
// rather than one per piece.
struct ProgressMailbox {
    std::atomic<int64_t> latest = 0;
    std::atomic<bool> queued = false;
};

bool respondedFromHost(const HttpResponse& response, const UpdateSettings& settings)
{
    return !response.error && response.status == 200 && settings.isDownloadHost(response.finalURL);
}

} // namespace

AppUpdateChecker::AppUpdateChecker(Defaults& defaults, std::optional<FileURL> cacheDirectory,
    std::shared_ptr<HttpSession> session, UpdateSettings settings)
    : clock(secondsSince2001Now), m_defaults(defaults), m_session(std::move(session)),
      m_settings(std::move(settings)), m_context(std::make_unique<QObject>()),
      m_cacheQueue(std::make_unique<SerialQueue>())
{
    installEnvironment = AppInstaller::Environment::running;
    launchSwap = [](const AppInstaller::Staged& staged) {
        AppInstaller::launchSwap(
            staged, QCoreApplication::applicationDirPath().toStdString() + "/quillery-update-helper");
    };
    const FileURL folder = cacheDirectory ? *cacheDirectory
                                          : ApplicationSupport::dataHome().appendingPathComponent(AppIdentity::displayName, true);
    m_cacheURL = folder.appendingPathComponent(std::string("last-release.json"));
}

AppUpdateChecker::~AppUpdateChecker()
{
    if (m_download)
        m_download->cancel();
}

HttpSession& AppUpdateChecker::session()
{
    if (!m_session)
        m_session = HttpSession::shared();
    return *m_session;
}

void AppUpdateChecker::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (onChange)
        onChange();
}

bool AppUpdateChecker::checksAutomatically() const
{
    return m_defaults.boolValue(checksKey).value_or(true);
}

void AppUpdateChecker::refreshIfStale(bool force)
{
    if (!checksAutomatically() && !force)
        return;
    if (m_checking)
        return;
    if (!force) {
        if (const auto last = m_defaults.dateValue(lastCheckKey); last && clock() - *last < staleAfterSeconds)
            return;
    }
    m_checking = true;
    MainQueue::main().async([guard = QPointer<QObject>(m_context.get()), this, force] {
        if (guard)
            check(force);
    });
}

void AppUpdateChecker::check(bool force)
{
    const auto fail = [this, force](const QString& text) {
        if (force)
            setState(State::failed(text));
        m_checking = false;
    };
    if (!m_settings.hasSource())
        return fail(noSourceText());
    session().get(m_settings.endpoint(), manifestByteLimit,
        [guard = QPointer<QObject>(m_context.get()), this, force, fail](HttpResponse response) {
            if (!guard)
                return;
            // A transfer that failed says why; only an answer that came is judged by its host.
            if (response.error)
                return fail(*response.error);
            if (!respondedFromHost(response, m_settings))
                return fail(QStringLiteral("the release manifest did not come from ") + m_settings.host);
            try {
                finishCheck(force, response.body);
            } catch (const UpdateError& error) {
                fail(error.text());
            }
        });
}

void AppUpdateChecker::finishCheck(bool force, const QByteArray& body)
{
    const ReleaseManifest manifest = ReleaseManifest::decode(body, m_settings);
    m_defaults.set(lastCheckKey, DefaultsDate {clock()});
    ++m_checksSucceeded;
    // Kept for the next launch; a copy that cannot be written is simply not there then.
    m_cacheQueue->async([path = QString::fromStdString(m_cacheURL.path()), body] {
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile cache(path);
        if (cache.open(QIODevice::WriteOnly) && cache.write(body) == body.size())
            cache.commit();
    });
    m_checking = false;
    switch (m_state.kind) {
    case State::Kind::available:
    case State::Kind::failed:
    case State::Kind::idle:
        if (ReleaseManifest::isNewer(manifest.version, m_settings.runningVersion)) {
            setState(State::available(manifest));
        } else {
            setState(State::idle());
            if (force && onUpToDate)
                onUpToDate();
        }
        break;
    default:
        break;
    }
}

void AppUpdateChecker::applyCachedManifest()
{
    if (m_state.kind != State::Kind::idle)
        return;
    // Read in the background: the data folder may sit on a slow mount. A check that succeeds
    // meanwhile knows better than the copy, which is then dropped.
    const int checksBefore = m_checksSucceeded;
    m_cacheQueue->async([guard = QPointer<QObject>(m_context.get()), this, checksBefore,
                            path = QString::fromStdString(m_cacheURL.path())] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Read up to one byte past the limit: a longer copy is no manifest.
        QByteArray bytes = file.read(manifestByteLimit + 1);
        if (bytes.size() > manifestByteLimit)
            return;
        MainQueue::main().async([guard, this, checksBefore, bytes = std::move(bytes)] {
            if (!guard || m_state.kind != State::Kind::idle || m_checksSucceeded != checksBefore)
                return;
            try {
                const ReleaseManifest manifest = ReleaseManifest::decode(bytes, m_settings);
                if (ReleaseManifest::isNewer(manifest.version, m_settings.runningVersion))
                    setState(State::available(manifest));
            } catch (const UpdateError&) {
                // An invalid copy (the host setting may have changed) is ignored.
            }
        });
    });
}

void AppUpdateChecker::waitForCache()
{
    m_cacheQueue->waitUntilIdle();
}

void AppUpdateChecker::failDownload(const QString& text)
{
    m_download.reset();
    m_downloading = false;
    setState(State::failed(text));
}

// A download runs in four steps, each started by the answer of the one before: the unnamed
// file is made (in the background: the download folder may sit on a slow mount), the release
// streams into it on the session's thread, its signature is fetched, and the file is verified
// and named in the background. A failure at any step ends in `failed`; the unnamed file goes
// with the last step that holds it, so nothing of a refused download stays on disk.
void AppUpdateChecker::fetch(ReleaseManifest manifest)
{
    if (m_downloading)
        return;
    const auto key = m_settings.publicKeyBytes();
    if (!key)
        return setState(State::failed(QStringLiteral("the signing requirement could not be read")));
    m_downloading = true;
    setState(State::downloading(0, manifest.sizeBytes, manifest));
    Tasks::shared().run(
        m_context.get(),
        [](const CancellationToken&) { return std::make_shared<DownloadFile>(DownloadFile::downloadFolder()); },
        [this, manifest, key = *key](std::shared_ptr<DownloadFile> file) { download(manifest, std::move(file), key); },
        [this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const Error& error) {
                failDownload(error.message());
            } catch (const std::exception& error) {
                failDownload(QString::fromLocal8Bit(error.what()));
            }
        });
}

void AppUpdateChecker::download(
    const ReleaseManifest& manifest, std::shared_ptr<DownloadFile> file, const QByteArray& key)
{
    const QPointer<QObject> guard(m_context.get());
    auto tooLarge = std::make_shared<std::atomic<bool>>(false);
    auto mailbox = std::make_shared<ProgressMailbox>();
    const int64_t limit = manifest.sizeBytes;
    auto progress = [guard, this, manifest, tooLarge, mailbox, limit](int64_t written, int64_t announced) {
        if (written > limit || announced > limit) {
            *tooLarge = true;
            return false;
        }
        mailbox->latest = written;
        if (!mailbox->queued.exchange(true))
            MainQueue::main().async([guard, this, manifest, mailbox] {
                mailbox->queued = false;
                if (guard && m_state.kind == State::Kind::downloading)
                    setState(State::downloading(mailbox->latest, manifest.sizeBytes, manifest));
            });
        return true;
    };
    m_download = session().download(manifest.url, file->fd(), progress,
        [guard, this, manifest, file, tooLarge, key](HttpResponse response) {
            if (!guard)
                return;
            if (*tooLarge)
                return failDownload(QStringLiteral("the download is larger than it said"));
            // A transfer that failed (no connection, a certificate refused, a full disk) says
            // why; only an answer that came is judged by its host.
            if (response.error)
                return failDownload(*response.error);
            if (!respondedFromHost(response, m_settings))
                return failDownload(QStringLiteral("the download did not come from ") + m_settings.host);
            fetchSignature(manifest, file, key);
        });
}

void AppUpdateChecker::fetchSignature(
    const ReleaseManifest& manifest, std::shared_ptr<DownloadFile> file, const QByteArray& key)
{
    QUrl signatureURL = manifest.url;
    signatureURL.setPath(manifest.url.path() + QStringLiteral(".sig"));
    m_download = session().get(signatureURL, signatureByteLimit,
        [guard = QPointer<QObject>(m_context.get()), this, manifest, file, key](HttpResponse response) {
            if (!guard)
                return;
            std::optional<QByteArray> signature;
            if (response.status == 404 || response.status == 410) {
                // None served: verification says so, after the checksum.
            } else if (response.tooLong) {
                signature = QByteArray(); // longer than any signature
            } else if (response.error) {
                return failDownload(*response.error);
            } else if (!respondedFromHost(response, m_settings)) {
                return failDownload(QStringLiteral("the download did not come from ") + m_settings.host);
            } else {
                signature = response.body;
            }
            verifyDownload(manifest, file, signature, key);
        });
}

void AppUpdateChecker::verifyDownload(const ReleaseManifest& manifest, std::shared_ptr<DownloadFile> file,
    const std::optional<QByteArray>& signature, const QByteArray& key)
{
    setState(State::checking(manifest));
    Tasks::shared().run(
        m_context.get(),
        [file, manifest, signature, key](const CancellationToken&) -> std::pair<QString, QString> {
            if (auto complaint = ReleaseVerifier::verify(file->fd(), manifest, signature, key))
                return {QString(), *complaint};
            try {
                return {QString::fromStdString(file->link(DownloadFile::fileName(manifest))), QString()};
            } catch (const Error& error) {
                return {QString(), error.message()};
            }
        },
        [this, manifest, signature](std::pair<QString, QString> outcome) {
            if (!outcome.second.isEmpty())
                return failDownload(outcome.second);
            m_download.reset();
            m_downloading = false;
            m_readySignature = signature;
            setState(State::ready(outcome.first, manifest));
        });
}

void AppUpdateChecker::install(QString file, ReleaseManifest manifest, std::function<void()> quit)
{
    if (m_state.kind != State::Kind::ready)
        return;
    setState(State::installing(manifest));
    // The archive is shown, so the user can install by hand; nobody waits for the answer.
    const auto fallBack = [this, file, manifest] {
        setState(State::ready(file, manifest));
        Workspace::shared().open(FileURL::fromPath(file), nullptr, {});
    };
    const QByteArray key = m_settings.publicKeyBytes().value_or(QByteArray());
    // The helper is started in the background too: starting a process reads its program from
    // the disk, and the window must not wait on that.
    Tasks::shared().run(
        m_context.get(),
        [file, manifest, signature = m_readySignature, key, environment = installEnvironment(),
            launchSwap = launchSwap](const CancellationToken&) {
            launchSwap(AppInstaller::stage(file.toStdString(), manifest, signature, key, environment));
        },
        [quit] {
            if (quit)
                quit();
        },
        [fallBack](std::exception_ptr) { fallBack(); });
}

} // namespace qs
