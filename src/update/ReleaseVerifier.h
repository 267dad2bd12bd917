#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qs {

struct ReleaseManifest;

// Checks a downloaded release before anything uses it: its exact size and SHA-256 against the
// manifest, then its detached Ed25519 signature under the maker's public key. Runs off the main
// thread; touches nothing but the file.
namespace ReleaseVerifier {

// The first complaint about the file open at fd (read from its start), or nothing when it passes.
// signature: the bytes served as the detached signature, nothing when none was served.
std::optional<QString> verify(int fd, const ReleaseManifest& manifest, const std::optional<QByteArray>& signature,
    const QByteArray& publicKey);

// The signature test alone, over bytes already read.
std::optional<QString> signatureComplaint(const unsigned char* data, size_t length,
    const std::optional<QByteArray>& signature, const QByteArray& publicKey);

} // namespace ReleaseVerifier

} // namespace qs
