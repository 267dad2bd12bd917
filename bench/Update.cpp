// Downloading a 256 MiB release from a loopback server while four panes are open side by side
// in the launched application (offscreen): the longest time the main thread was blocked and
// the memory the download took above the application's idle figure. Verifying a 256 MiB
// release (its size, SHA-256 digest and Ed25519 signature) against sha256sum reading the same
// file; unpacking a release archive against tar -xJf.
#include "BenchSupport.h"
#include "BlockMonitor.h"
#include "LaunchedApp.h"

#include "platform/foundation/HttpSession.h"
#include "support/TestSigningKey.h"
#include "update/AppUpdateChecker.h"
#include "update/ReleaseArchive.h"
#include "update/ReleaseManifest.h"
#include "update/UpdateSwap.h"
#include "update/ReleaseVerifier.h"

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

using qs::bench::runUntil;

const std::string releasePath = qs::bench::dataPath("/tmp/quillery-bench-release-256mib");

struct BenchKey {
    QByteArray publicKey;
    QByteArray signature;
};

BenchKey signFile(int fd, size_t size)
{
    const qs::test::TestSigningKey key = qs::test::TestSigningKey::generate();
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const QByteArray signature = key.sign(QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(size)));
    ::munmap(mapped, size);
    return {QByteArray::fromBase64(key.publicKeyBase64.toLatin1()), signature};
}

// Serves files over plain HTTP on 127.0.0.1 from a thread of its own, one connection at a time,
// with sendfile: the server neither holds a body in memory nor runs on the main thread that is
// being measured.
class LoopbackFileServer {
public:
    // paths: the request path of each file and the file that answers it.
    explicit LoopbackFileServer(std::map<std::string, std::string> paths) : m_paths(std::move(paths))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::perror("loopback server");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackFileServer()
    {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }
    uint16_t port() const { return m_port; }

private:
    void run()
    {
        while (!m_stopping) {
            pollfd waiting {m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            serve(client);
            ::close(client);
        }
    }

    void serve(int client)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                return;
            request.append(buffer, size_t(n));
        }
        const size_t start = request.find(' ') + 1;
        const auto found = m_paths.find(request.substr(start, request.find(' ', start) - start));
        const int file = found == m_paths.end() ? -1 : ::open(found->second.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (file < 0 || ::fstat(file, &info) != 0) {
            const std::string head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::write(client, head.data(), head.size());
            if (file >= 0)
                ::close(file);
            return;
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(info.st_size)
            + "\r\nConnection: close\r\n\r\n";
        (void)!::write(client, head.data(), head.size());
        off_t offset = 0;
        while (offset < info.st_size && !m_stopping)
            if (::sendfile(client, file, &offset, size_t(1) << 20) <= 0)
                break;
        ::close(file);
    }

    std::map<std::string, std::string> m_paths;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

// This process's resident memory now and its peak since the last reset, in MiB, from the
// kernel's own counters (getrusage's peak cannot be reset).
double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Lets the event loop run for a while, so what a step queued (layouts, paints) is done.
void runFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Launched : qs::bench::LaunchedApp {
    explicit Launched(const std::string& folder) : LaunchedApp(QString::fromStdString(folder)) { }
};

// Three more panes on the folder, pinned beside the launched one.
void showFourPanesSideBySide(qs::AppDelegate& delegate, const std::string& folder)
{
    qs::BrowserWindowController& host = *delegate.controllers.front();
    std::vector<qs::BrowserWindowController*> others;
    for (int i = 0; i < 3; ++i)
        others.push_back(
            &delegate.openBrowser(qs::FileURL::fromPath(folder, true), qs::AppDelegate::Placement::tab, &host));
    runUntil([&] {
        return !host.gathering && std::none_of(others.begin(), others.end(), [](auto* pane) { return pane->gathering; });
    });
    for (qs::BrowserWindowController* pane : others)
        host.pin(*pane, true);
    host.ownWindow->makeKeyAndOrderFront();
}

// The release is downloaded by a checker of the bench's own (loopback host, the bench's key)
// whose every state is handed to the application's checker, so that all four panes redraw
// their update buttons for each progress report as they would for a real download.
void measureDownload(const std::string& release, const qs::ReleaseManifest& base, const BenchKey& key)
{
    const std::string folder = qs::bench::dataPath("/tmp/quillery-bench-update-panes");
    if (!std::filesystem::exists(folder))
        qs::bench::writeSmallTree(folder, 4, qs::bench::sized(50, 5));
    std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/Downloads");
    const std::string signature = release + ".sig";
    std::ofstream(signature, std::ios::binary).write(key.signature.constData(), key.signature.size());
    const std::string releaseURLPath = "/quillery/2.0.0/release.tar.xz";
    LoopbackFileServer server({{releaseURLPath, release}, {releaseURLPath + ".sig", signature}});

    Launched launched(folder);
    qs::AppDelegate& delegate = launched.delegate;
    showFourPanesSideBySide(delegate, folder);

    const QString hostName = QStringLiteral("127.0.0.1:") + QString::number(server.port());
    qs::UpdateSettings settings {hostName, QString::fromLatin1(key.publicKey.toBase64()), QStringLiteral("1.0")};
    qs::ReleaseManifest manifest = base;
    manifest.version = QStringLiteral("2.0.0");
    manifest.size = QStringLiteral("256 MB");
    manifest.url = QUrl(QStringLiteral("http://") + hostName + QString::fromStdString(releaseURLPath));
    std::unique_ptr<qs::Defaults> defaults = qs::Defaults::inMemory();
    qs::AppUpdateChecker checker(*defaults, qs::FileURL::fromPath(qs::bench::dataPath("/tmp/quillery-bench-update-cache"), true),
        std::make_shared<qs::NetworkHttpSession>(), settings);
    checker.onChange = [&] { delegate.updates->setState(checker.state()); };
    checker.setState(qs::AppUpdateChecker::State::available(manifest));
    runFor(200);
    std::fprintf(stderr, "update buttons shown: %d of 4\n",
        int(std::count_if(delegate.controllers.begin(), delegate.controllers.end(), [](const auto& pane) {
            return bool(pane->updateButton);
        })));

    resetPeakMemory();
    const double idle = statusMiB("VmRSS");
    int changes = 0;
    // The download's peak is taken as it ends (the state turns to checking). Verification maps
    // the whole file, as Ed25519 checks a message whole: its pages are the file's cache, shown
    // apart below.
    double downloadPeak = 0;
    delegate.updates->onChange = [previous = delegate.updates->onChange, &changes, &checker, &downloadPeak] {
        ++changes;
        if (checker.state().kind == qs::AppUpdateChecker::State::Kind::checking && downloadPeak == 0) {
            downloadPeak = statusMiB("VmHWM");
            resetPeakMemory();
        }
        previous();
    };
    // The idle application's own longest block, for comparison (a loaded machine shows here).
    qs::bench::BlockMonitor idleMonitor;
    idleMonitor.start();
    runFor(qs::bench::sized(2000, 100));
    std::fprintf(stderr, "idle application: longest block %.1f ms\n", idleMonitor.stop());
    qs::bench::BlockMonitor monitor;
    monitor.start();
    QTimer::singleShot(0, [&] { checker.fetch(manifest); });
    runUntil([&] {
        const auto kind = checker.state().kind;
        return kind == qs::AppUpdateChecker::State::Kind::ready || kind == qs::AppUpdateChecker::State::Kind::failed;
    });
    const double block = monitor.stop();
    const double verifyPeak = statusMiB("VmHWM");
    if (checker.state().kind != qs::AppUpdateChecker::State::Kind::ready)
        std::fprintf(stderr, "the download failed: %s\n", qPrintable(checker.state().message));
    std::fprintf(stderr,
        "idle %.1f MiB, download peak %.1f MiB, verification peak %.1f MiB (with the mapped file), %d state changes\n", idle,
        downloadPeak, verifyPeak, changes);
    qs::bench::printMaxBlock("update-download-256mib", block);
    // The figure is what the download added to the idle application.
    qs::bench::printPeak("update-download-256mib", downloadPeak - idle);
    if (!checker.state().file.isEmpty())
        std::filesystem::remove(checker.state().file.toStdString());
    std::filesystem::remove(signature);
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    const size_t size = qs::bench::sized(size_t(256) << 20, size_t(1) << 20);
    qs::bench::writeRandomFile(releasePath, size, 7);
    const int fd = ::open(releasePath.c_str(), O_RDONLY | O_CLOEXEC);
    QFile file(QString::fromStdString(releasePath));
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    qs::ReleaseManifest manifest;
    manifest.sha256 = QString::fromLatin1(hash.result().toHex());
    manifest.sizeBytes = qint64(size);
    const BenchKey key = signFile(fd, size);
    measureDownload(releasePath, manifest, key);
    std::fflush(stdout); // before timeCommand forks

    const int runs = qs::bench::runs(3);
    const double theirs = qs::bench::timeCommand({"sha256sum", releasePath}, runs);
    double ours = 0; // the slowest run
    for (int run = 0; run < runs; ++run)
        ours = std::max(ours, qs::bench::secondsOf([&] {
            if (qs::ReleaseVerifier::verify(fd, manifest, key.signature, key.publicKey))
                std::printf("verification failed\n");
        }));
    qs::bench::printRatio("verify-256mib", ours, "sha256sum", theirs);
    ::close(fd);
    ::unlink(releasePath.c_str());

    // An archive of a tree of small files and one large program, as a release holds.
    const std::string tree = qs::bench::dataPath("/tmp/quillery-bench-release-tree");
    const std::string archive = qs::bench::dataPath("/tmp/quillery-bench-release") + ".tar.xz";
    const std::string unpacked = qs::bench::dataPath("/tmp/quillery-bench-release-unpacked");
    qs::removeUpdateTree(tree);
    qs::bench::writeSmallTree(tree + "/Contents/share", qs::bench::sized(40, 2), qs::bench::sized(50, 5));
    std::system(("mkdir -p " + tree + "/Contents/bin").c_str());
    qs::bench::writeRandomFile(tree + "/Contents/bin/quillery", qs::bench::sized(size_t(24) << 20, size_t(256) << 10), 3);
    std::system(("tar -cJf " + archive + " -C " + tree + " Contents").c_str());
    std::fflush(stdout);
    qs::removeUpdateTree(unpacked);
    ::mkdir(unpacked.c_str(), 0755);
    const double tar = qs::bench::timeCommand({"sh", "-c", "rm -rf " + unpacked + " && mkdir " + unpacked
                                                              + " && tar -xJf " + archive + " -C " + unpacked},
        runs);
    // The figure is the slowest of the runs: a budget holds in every run, not in the luckiest.
    double extract = 0;
    for (int run = 0; run < runs; ++run) {
        qs::removeUpdateTree(unpacked);
        ::mkdir(unpacked.c_str(), 0755);
        const int archiveFd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
        // Unpacking ends with a flush of the file system: what this program wrote before (the
        // release, the download) is flushed first, so that the run times only its own writes.
        ::sync();
        extract = std::max(extract, qs::bench::secondsOf([&] { qs::ReleaseArchive::extract(archiveFd, unpacked); }));
        ::close(archiveFd);
    }
    qs::bench::printRatio("stage-extract", extract, "tar -xJf", tar);
    qs::removeUpdateTree(unpacked);
    qs::removeUpdateTree(tree);
    ::unlink(archive.c_str());
    return 0;
}
