#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace qs {

struct UpdateSettings;

// Every refusal of the self-updater: a manifest, a server response or a downloaded file it will
// not use. The text is shown to the user as it stands; two errors are equal when their texts are.
class UpdateError : public std::exception {
public:
    static UpdateError refused(QString text) { return UpdateError(std::move(text)); }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }
    friend bool operator==(const UpdateError& a, const UpdateError& b) { return a.m_text == b.m_text; }

private:
    explicit UpdateError(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) { }
    QString m_text;
    std::string m_what;
};

// The newest release as the download host describes it. Every manifest passes `decode` before
// any part of the updater uses it, whether it came from the network or the cached copy.
struct ReleaseManifest {
    QString version;
    QString build;
    QString sha256;
    int64_t sizeBytes = 0;
    QString size;
    QUrl url;

    // The largest download a manifest may describe: 256 MiB.
    static constexpr int64_t maximumSize = int64_t(1) << 28;

    friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;

    // Strict JSON, one object with the six keys (others ignored), then the checks of address,
    // checksum, size and version in that order. Throws UpdateError for either kind of fault.
    static ReleaseManifest decode(const QByteArray& bytes, const UpdateSettings& settings);

    // The numeric parts of a version number (one to four non-negative integers joined by full
    // stops), or nothing when the text is not one.
    static std::optional<std::vector<int64_t>> components(const QString& version);
    // Whether candidate is a newer version than other; false when either is not a version.
    static bool isNewer(const QString& candidate, const QString& other);
};

} // namespace qs
