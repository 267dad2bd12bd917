#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QNetworkAccessManager;

namespace qs {

// What a request ended with. `error` holds the platform's text when the transfer failed (no
// connection, a TLS fault, a redirect refused, a time-out, a body over its limit, a file that
// could not be written, a cancellation); status and final URL are those of the last response
// received. `cancelled` is set only when the caller cancelled.
struct HttpResponse {
    int status = 0;
    QUrl finalURL;
    QByteArray body;
    std::optional<QString> error;
    bool cancelled = false;
    bool tooLong = false; // the body passed the request's maxBytes
};

// A running request; cancel ends it with `cancelled` set. Callable from any thread.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    virtual void cancel() = 0;
};

// HTTP(S) requests for the self-updater. Redirects are followed only to an equally safe
// scheme; TLS errors are never ignored; a transfer that moves no byte for the inactivity
// time-out fails. Completions run on the main thread.
class HttpSession {
public:
    // Called on the session's own thread with the bytes written so far and the length the
    // server announced (-1 when none); answering false cancels the transfer.
    using Progress = std::function<bool(int64_t written, int64_t announced)>;
    using Completion = std::function<void(HttpResponse)>;

    virtual ~HttpSession() = default;

    // A GET whose body is kept in memory; a body longer than maxBytes fails the request.
    virtual std::shared_ptr<HttpTransfer> get(const QUrl& url, int64_t maxBytes, Completion done) = 0;
    // A GET whose body is written to the file descriptor (owned by the caller, left open) on
    // the session's thread, through a small bounded buffer; the response's body is left empty.
    virtual std::shared_ptr<HttpTransfer> download(const QUrl& url, int fd, Progress progress, Completion done) = 0;

    // The process's session on its own thread.
    static std::shared_ptr<HttpSession> shared();
};

// The session backed by Qt's network access on a thread of its own.
class NetworkHttpSession : public HttpSession {
public:
    // How long a transfer may move no byte before it fails: long enough for a slow link, short
    // enough that a server which accepts and then stalls does not hold a check for the whole run.
    static constexpr std::chrono::milliseconds defaultInactivity = std::chrono::seconds(60);

    // tls: the configuration every request uses (tests trust their own certificate this way);
    // inactivity: how long a transfer may move no byte (tests shorten it).
    explicit NetworkHttpSession(
        std::optional<QSslConfiguration> tls = std::nullopt, std::chrono::milliseconds inactivity = defaultInactivity);
    ~NetworkHttpSession() override;

    std::shared_ptr<HttpTransfer> get(const QUrl& url, int64_t maxBytes, Completion done) override;
    std::shared_ptr<HttpTransfer> download(const QUrl& url, int fd, Progress progress, Completion done) override;

private:
    std::shared_ptr<HttpTransfer> start(const QUrl& url, int fd, int64_t maxBytes, Progress progress, Completion done);
    std::optional<QSslConfiguration> m_tls;
    std::chrono::milliseconds m_inactivity;
    QThread* m_thread = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
};

} // namespace qs
