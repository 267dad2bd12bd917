#pragma once

#include "platform/foundation/FileURL.h"
#include "update/AppInstaller.h"
#include "update/ReleaseManifest.h"
#include "update/UpdateSettings.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qs {

class Defaults;
class DownloadFile;
class HttpSession;
class HttpTransfer;
class SerialQueue;

// The self-updater's one stateful object, on the main thread: the state the update button
// shows, when to ask the download host for the release manifest, the check itself, and the
// download and verification of a release.
class AppUpdateChecker {
public:
    struct State {
        enum class Kind { available, downloading, checking, ready, installing, failed, idle };
        Kind kind = Kind::idle;
        ReleaseManifest manifest; // all but failed and idle
        int64_t received = 0; // downloading
        int64_t total = 0; // downloading: the manifest's sizeBytes
        QString file; // ready: the verified download
        QString message; // failed

        static State idle() { return {}; }
        static State available(ReleaseManifest m) { return of(Kind::available, std::move(m)); }
        static State downloading(int64_t received, int64_t total, ReleaseManifest m)
        {
            State state = of(Kind::downloading, std::move(m));
            state.received = received;
            state.total = total;
            return state;
        }
        static State checking(ReleaseManifest m) { return of(Kind::checking, std::move(m)); }
        static State ready(QString file, ReleaseManifest m)
        {
            State state = of(Kind::ready, std::move(m));
            state.file = std::move(file);
            return state;
        }
        static State installing(ReleaseManifest m) { return of(Kind::installing, std::move(m)); }
        static State failed(QString text)
        {
            State state = of(Kind::failed, {});
            state.message = std::move(text);
            return state;
        }
        static State of(Kind kind, ReleaseManifest manifest)
        {
            State state;
            state.kind = kind;
            state.manifest = std::move(manifest);
            return state;
        }
        friend bool operator==(const State&, const State&) = default;
    };

    // Keys in the defaults: whether launch checks run, and when the last check succeeded.
    static inline const QString checksKey = QStringLiteral("QuillstackChecksForUpdates");
    static inline const QString lastCheckKey = QStringLiteral("QuillstackLastUpdateCheck");
    // How long a successful check counts as fresh for the launch check.
    static constexpr double staleAfterSeconds = 21600;

    // No cache folder: "Maplecot Quillery" in the data home. No session: the shared one.
    AppUpdateChecker(Defaults& defaults, std::optional<FileURL> cacheDirectory,
        std::shared_ptr<HttpSession> session = nullptr, UpdateSettings settings = UpdateSettings::installed());
    ~AppUpdateChecker();

    const State& state() const { return m_state; }
    // Calls onChange when the value differs.
    void setState(State state);

    std::function<void()> onChange;
    std::function<void()> onUpToDate;
    // Now, in seconds since 2001 (tests move it).
    std::function<double()> clock;

    // Where the last valid release manifest is cached, byte for byte.
    FileURL cacheURL() const { return m_cacheURL; }
    bool isChecking() const { return m_checking; }
    bool isDownloading() const { return m_downloading; }
    bool checksAutomatically() const;
    Defaults& defaults() const { return m_defaults; }
    const UpdateSettings& settings() const { return m_settings; }

    // Starts a check when one is due (more than six hours since the last) or forced.
    void refreshIfStale(bool force);
    // Whether the menu's check item can run a check.
    bool canCheck() const { return true; }
    // At launch, while idle: offers the cached manifest when it is valid and newer. The copy
    // is read in the background and offered only while the state is still idle and no check
    // has succeeded since.
    void applyCachedManifest();
    // Blocks until the cached copy's reads and writes asked for so far are done (tests).
    void waitForCache();
    // Why a copy built without a download host cannot check.
    static QString noSourceText();
    // Downloads and verifies a release; ignored while a download runs. Arguments are taken by
    // value: callers pass parts of the state that these calls replace.
    void fetch(ReleaseManifest manifest);
    // In the ready state: stages the release beside the application, starts the helper that
    // swaps it in, then calls quit. A failure goes back to ready and opens the archive.
    void install(QString file, ReleaseManifest manifest, std::function<void()> quit);

    // Where the application runs from (tests make their own).
    std::function<AppInstaller::Environment()> installEnvironment;
    // Starts the swap, on a background thread; by default the helper beside the running program.
    std::function<void(const AppInstaller::Staged&)> launchSwap;

private:
    void check(bool force);
    void finishCheck(bool force, const QByteArray& body);
    void download(const ReleaseManifest& manifest, std::shared_ptr<DownloadFile> file, const QByteArray& key);
    void fetchSignature(const ReleaseManifest& manifest, std::shared_ptr<DownloadFile> file, const QByteArray& key);
    void verifyDownload(const ReleaseManifest& manifest, std::shared_ptr<DownloadFile> file,
        const std::optional<QByteArray>& signature, const QByteArray& key);
    void failDownload(const QString& text);
    HttpSession& session();

    Defaults& m_defaults;
    FileURL m_cacheURL;
    std::shared_ptr<HttpSession> m_session;
    UpdateSettings m_settings;
    State m_state;
    bool m_checking = false;
    // From a click until the download is ready or failed; the transfer running meanwhile.
    bool m_downloading = false;
    std::shared_ptr<HttpTransfer> m_download;
    // The signature the ready download was verified with; staging checks its copy again.
    std::optional<QByteArray> m_readySignature;
    // Checks that succeeded this run; a cached copy read before the latest one is stale.
    int m_checksSucceeded = 0;
    // The context of background work: results for a checker that is gone are dropped.
    std::unique_ptr<QObject> m_context;
    // Reads and writes of the cached manifest, one after another and off the main thread.
    std::unique_ptr<SerialQueue> m_cacheQueue;
};

} // namespace qs
