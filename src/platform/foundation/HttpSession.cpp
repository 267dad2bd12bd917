/*
 * Runs GET requests on the session's own thread and hands the outcome to the main queue. start()
 * builds a transfer shared by the caller's handle and the reply's signal handlers, then queues the
 * request to the network manager's thread. There readyRead moves the body through consume(), into
 * memory or the descriptor, and finished drains the rest and calls finish(), which turns the reply
 * into an HttpResponse. The cancel and failure flags must be set before abort(), because the
 * finished handler reads them.
 */
#include "platform/foundation/HttpSession.h"

#include "platform/foundation/MainQueue.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace qs {

namespace {

// How much of a download's body may wait in memory between the network and the file. Qt reads
// the socket on a thread of its own; without a bound it reads a fast server's whole body into
// memory ahead of the disk.
constexpr qint64 downloadReadBuffer = qint64(1) << 20;

// One request's state, shared by the caller's handle and the session's thread.
class NetworkTransfer : public HttpTransfer, public std::enable_shared_from_this<NetworkTransfer> {
public:
    QNetworkAccessManager* manager = nullptr;
    // Becomes null once the reply is deleted, so a late cancel finds nothing to abort.
    QPointer<QNetworkReply> reply;
    std::atomic<bool> cancelRequested = false;
    // The transfer was ended here, not by the caller: the body could not be kept.
    bool failed = false;
    bool finished = false;
    int fd = -1;
    int64_t maxBytes = -1;
    int64_t written = 0;
    HttpSession::Progress progress;
    HttpSession::Completion done;
    HttpResponse response;

    void cancel() override
    {
        // The flag goes first: if the request has not started there is no reply to abort, and
        // start()'s queued call reads the flag instead. The captured shared pointer keeps the
        // transfer alive until the abort has run.
        cancelRequested = true;
        QMetaObject::invokeMethod(manager, [self = shared_from_this()] {
            if (self->reply)
                self->reply->abort();
        });
    }

    // Session thread: take what arrived, into memory or the file.
    bool consume()
    {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return true;
        if (fd >= 0) {
            const char* data = chunk.constData();
            qsizetype left = chunk.size();
            while (left > 0) {
                // A write may take fewer bytes than asked, so the loop goes on from where it
                // stopped: with 1000 bytes left and 600 taken, the next call offers 400.
                const ssize_t n = ::write(fd, data, size_t(left));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // errno says nothing after a write that returned 0, so that case reports EIO.
                    response.error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
                    return false;
                }
                data += n;
                left -= n;
            }
        } else {
            // Checked before the chunk is added, so the body stays within the limit: with a limit
            // of 10 and 8 bytes held, 2 more pass and 3 are refused.
            if (maxBytes >= 0 && response.body.size() + chunk.size() > maxBytes) {
                response.error = QStringLiteral("the response is longer than %1 bytes").arg(maxBytes);
                response.tooLong = true;
                return false;
            }
            response.body += chunk;
        }
        written += chunk.size();
        return true;
    }

    void finish()
    {
        // The completion and response are moved out below, so a second run would have nothing left
        // to deliver.
        if (finished)
            return;
        finished = true;
        // Without a response the attribute is empty and the status becomes 0, which the test on
        // the error code below relies on.
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.finalURL = reply->url();
        if (cancelRequested) {
            response.cancelled = true;
            if (!response.error)
                response.error = QStringLiteral("the transfer was cancelled");
        } else if (!response.error && reply->error() == QNetworkReply::OperationCanceledError) {
            // Nobody here aborted it: the inactivity time-out did.
            response.error = QStringLiteral("the connection timed out");
        } else if (!response.error && reply->error() != QNetworkReply::NoError) {
            // Transport and protocol failures; an HTTP status (404, 500) is the caller's to judge.
            const int code = int(reply->error());
            // Qt's codes below 201 are connection and proxy failures, and 301 to 399 protocol
            // failures. A 404 arrives as 203 and a 500 as 401, so both pass without an error; with
            // status 0 no response came, which is a failure under any code.
            if (code < 201 || (code >= 301 && code < 400) || response.status == 0)
                response.error = reply->errorString();
        }
        // finish() runs inside the reply's own signal, so the reply must outlive this call.
        reply->deleteLater();
        MainQueue::main().async([done = std::move(done), response = std::move(response)]() mutable { done(std::move(response)); });
    }
};

} // namespace

std::shared_ptr<HttpSession> HttpSession::shared()
{
    // Never destroyed: its thread may still be running while the process exits.
    static auto* session = new std::shared_ptr<HttpSession>(std::make_shared<NetworkHttpSession>());
    return *session;
}

NetworkHttpSession::NetworkHttpSession(std::optional<QSslConfiguration> tls, std::chrono::milliseconds inactivity)
    : m_tls(std::move(tls)), m_inactivity(inactivity)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("HttpSession"));
    m_manager = new QNetworkAccessManager;
    m_manager->moveToThread(m_thread);
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The manager is deleted on the thread it lives on: Qt still handles deferred deletions once
    // the event loop has ended.
    QObject::connect(m_thread, &QThread::finished, m_manager, &QObject::deleteLater);
    m_thread->start();
}

NetworkHttpSession::~NetworkHttpSession()
{
    // Destroying a QThread that still runs is fatal, so the loop is told to end and waited for
    // first.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

std::shared_ptr<HttpTransfer> NetworkHttpSession::get(const QUrl& url, int64_t maxBytes, Completion done)
{
    return start(url, -1, maxBytes, {}, std::move(done));
}

std::shared_ptr<HttpTransfer> NetworkHttpSession::download(const QUrl& url, int fd, Progress progress, Completion done)
{
    return start(url, fd, -1, std::move(progress), std::move(done));
}

std::shared_ptr<HttpTransfer> NetworkHttpSession::start(
    const QUrl& url, int fd, int64_t maxBytes, Progress progress, Completion done)
{
    auto transfer = std::make_shared<NetworkTransfer>();
    transfer->manager = m_manager;
    transfer->fd = fd;
    transfer->maxBytes = maxBytes;
    transfer->progress = std::move(progress);
    transfer->done = std::move(done);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(m_inactivity.count()));
    if (m_tls)
        request.setSslConfiguration(*m_tls);
    QMetaObject::invokeMethod(m_manager, [transfer, request, manager = m_manager] {
        // Cancelled before it began: there is no reply, and finish() needs one, so the completion
        // is posted here.
        if (transfer->cancelRequested) {
            transfer->finished = true;
            HttpResponse response;
            response.cancelled = true;
            response.error = QStringLiteral("the transfer was cancelled");
            MainQueue::main().async([done = std::move(transfer->done), response]() mutable { done(response); });
            return;
        }
        QNetworkReply* reply = manager->get(request);
        if (transfer->fd >= 0)
            reply->setReadBufferSize(downloadReadBuffer);
        transfer->reply = reply;
        const auto check = [transfer](int64_t announced) {
            if (!transfer->progress)
                return;
            if (!transfer->progress(transfer->written, announced)) {
                transfer->cancelRequested = true;
                transfer->reply->abort();
            }
        };
        // The handlers hold the transfer, so it lives until the reply is deleted even if the
        // caller drops the handle. This check lets progress refuse on the announced length before
        // the body is read.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, check] {
            const QVariant length = transfer->reply->header(QNetworkRequest::ContentLengthHeader);
            check(length.isValid() ? length.toLongLong() : -1);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, check] {
            if (transfer->cancelRequested || transfer->failed)
                return;
            if (!transfer->consume()) {
                transfer->failed = true;
                transfer->reply->abort();
                return;
            }
            const QVariant length = transfer->reply->header(QNetworkRequest::ContentLengthHeader);
            check(length.isValid() ? length.toLongLong() : -1);
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [transfer] {
            // Bytes may still wait unread when the reply ends; an aborted reply is closed and is
            // not read.
            if (!transfer->cancelRequested && !transfer->failed && transfer->reply->isOpen() && !transfer->consume())
                transfer->failed = true;
            transfer->finish();
        });
    });
    return transfer;
}

} // namespace qs
