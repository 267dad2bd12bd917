#pragma once

#include <QByteArray>
#include <QString>

namespace qs::test {

// An Ed25519 key pair made when the test runs: its public key in base64 and a signer.
struct TestSigningKey {
    QString publicKeyBase64;
    QByteArray privateKey; // raw 32 bytes
    static TestSigningKey generate();
    QByteArray sign(const QByteArray& message) const;
};

} // namespace qs::test
