/*
 * Answers HTTP requests on a loopback port from a table of canned responses, over TLS if asked,
 * with a self-signed certificate made once per process. Everything runs from Qt signals, so a
 * client gets its answer only while the server's thread runs its event loop. Each accepted
 * connection goes to serve(), which collects the request header, counts the path and only then
 * looks up the route, so routes can be changed between requests.
 */
#include "support/UpdateTestServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

namespace qs::test {

namespace {

QByteArray pemOfKey(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // Without a cipher the key is written unencrypted, so QSslKey can read it back without a
    // passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own memory, so the bytes are copied before BIO_free() releases
    // it.
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

QByteArray pemOfCertificate(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

// Builds the certificate with OpenSSL and hands it to Qt as PEM text. The Qt objects keep nothing
// of OpenSSL's, which is why both originals can be freed before returning.
LoopbackCertificate makeLoopbackCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the first version that has extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Both limits are seconds from now: valid since an hour ago, for one more day.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer and subject are the same name, and the certificate's own key signs it below: it is
    // self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients compare the host they connected to with the alternative names, and host() gives an
    // address, so the IP entry is the one that url() relies on. CA:TRUE lets a client accept the
    // certificate as its own authority.
    for (const auto& [nid, value] : {std::pair {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
             std::pair {NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext() stores a copy, so the extension is still this loop's to free.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(certificate, key, EVP_sha256());
    LoopbackCertificate result {QSslCertificate(pemOfCertificate(certificate)), QSslKey(pemOfKey(key), QSsl::Ec)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

} // namespace

const LoopbackCertificate& LoopbackCertificate::shared()
{
    // Made on the first call and then kept, so the server and a client from trustingClient() agree
    // on one certificate.
    static const LoopbackCertificate made = makeLoopbackCertificate();
    return made;
}

QSslConfiguration LoopbackCertificate::trustingClient() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate});
    return configuration;
}

UpdateTestServer::UpdateTestServer(bool tls) : m_tls(tls)
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(LoopbackCertificate::shared().certificate);
        configuration.setPrivateKey(LoopbackCertificate::shared().key);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
        // One signal can stand for several waiting connections, so the queue is emptied until it
        // gives null.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
    // Port 0 lets the system pick a free port, which port(), host() and url() then read back. A
    // failure is recorded but does not stop the constructor.
    EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
}

// Defined here because the header only declares QTcpServer, and unique_ptr needs the complete type
// to delete it.
UpdateTestServer::~UpdateTestServer() = default;

quint16 UpdateTestServer::port() const
{
    return m_server->serverPort();
}

QString UpdateTestServer::url(const QString& path) const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host() + path;
}

void UpdateTestServer::serve(QTcpSocket* socket)
{
    // Shared with the lambda below, so the bytes received so far live as long as the socket's
    // connection to it.
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
        *request += socket->readAll();
        // A request can arrive in pieces; nothing is counted or answered before the blank line
        // that ends its header.
        const qsizetype end = request->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // "GET /manifest HTTP/1.1" splits into three parts, of which the second is the path. A
        // query string stays part of it, so a route must be registered with the same one.
        const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
        const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
        // Counted before the lookup, so unknown and stalled paths count too.
        ++m_counts[path];
        const auto found = m_routes.find(path);
        Route notFound;
        notFound.status = 404;
        notFound.body = "not found";
        Route route = found == m_routes.end() ? notFound : *found;
        if (route.stall)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Whatever\r\nConnection: close\r\n";
        if (!route.location.isEmpty())
            head += "Location: " + route.location + "\r\n";
        // An explicit length wins over the body's own. Announcing 100 for a body of 10 bytes
        // leaves the client 90 short when the connection closes.
        if (route.announcedLength)
            head += "Content-Length: " + QByteArray::number(*route.announcedLength) + "\r\n";
        else if (route.announceLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        head += "\r\n";
        socket->write(head);
        socket->write(route.body);
        // The timer is the socket's child and stops when the socket is deleted. A drip also keeps
        // the connection open, whatever keepOpen says.
        if (route.drip) {
            auto* drip = new QTimer(socket);
            QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(*route.drip);
        } else if (!route.keepOpen) {
            // Closes only after the bytes still waiting have been written, so the body is not cut
            // off.
            socket->disconnectFromHost();
        }
    });
}

} // namespace qs::test
