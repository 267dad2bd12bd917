#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace qs {

// What the self-updater needs to know about this build: the download host (lower case, a port
// allowed), the maker's Ed25519 public key (base64 of its 32 bytes) and the running version.
// The application takes all three from its bundle's information list, where the install writes
// the update source it is given (no host: no update source; no version: "0"); tests make their
// own.
struct UpdateSettings {
    QString host;
    QString publicKey;
    QString runningVersion = QStringLiteral("0");

    // The settings this copy was installed with, read once per run.
    static const UpdateSettings& installed();

    bool hasSource() const { return !host.isEmpty(); }
    // https://HOST/quillery/latest/release.json; empty without a host.
    QUrl endpoint() const;
    // Whether a URL's host (lower-cased) and port name the download host; a port left away
    // is the scheme's default (443 for https).
    bool isDownloadHost(const QUrl& url) const;
    // The 32 bytes of the public key, or nothing when the setting is not a valid key.
    std::optional<QByteArray> publicKeyBytes() const;
};

} // namespace qs
