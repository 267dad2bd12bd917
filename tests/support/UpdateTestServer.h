#pragma once

#include "support/TestSigningKey.h"
#include "update/AppUpdateChecker.h"

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

class QTcpServer;

namespace qs {

// Readable states in failure messages.
inline void PrintTo(const AppUpdateChecker::State& state, std::ostream* out)
{
    *out << "state " << int(state.kind) << " " << state.manifest.version.toStdString() << " " << state.received << "/"
         << state.total << " " << state.file.toStdString() << " " << state.message.toStdString();
}

} // namespace qs

namespace qs::test {

// A certificate for 127.0.0.1 and localhost with its key, made when the test runs.
struct LoopbackCertificate {
    QSslCertificate certificate;
    QSslKey key;
    static const LoopbackCertificate& shared();
    // A client configuration that trusts this certificate and nothing else.
    QSslConfiguration trustingClient() const;
};

// An HTTP(S) server on 127.0.0.1 that answers each path with a fixed response, on the main
// thread. Counts requests per path.
class UpdateTestServer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        QByteArray location {}; // a redirect target
        bool announceLength = true; // false: no Content-Length, the body ends with the connection
        std::optional<qint64> announcedLength {}; // a Content-Length other than the body's
        bool stall = false; // never answers
        bool keepOpen = false; // after the response, the connection stays open and silent
        // After the body, one more byte this often, the connection kept open: a transfer that
        // goes on moving and never ends.
        std::optional<std::chrono::milliseconds> drip {};
    };

    explicit UpdateTestServer(bool tls = true);
    ~UpdateTestServer();

    quint16 port() const;
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }
    QString url(const QString& path) const;

    void route(const QString& path, Route response) { m_routes[path] = std::move(response); }
    int requests(const QString& path) const { return m_counts.value(path); }

private:
    void serve(class QTcpSocket* socket);
    bool m_tls;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_counts;
};

} // namespace qs::test
