/*
 * Turns the bytes of a release manifest into a checked ReleaseManifest and orders version numbers.
 * decode parses the JSON, reads its fields, then tests address, checksum, size and version; the
 * first failure throws UpdateError, so a caller gets a manifest that passed them all or none.
 * components alone defines what a version number is: decode uses it to accept one, isNewer to
 * compare two.
 */
#include "update/ReleaseManifest.h"

#include "update/UpdateSettings.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace qs {

namespace {

using Json = nlohmann::json;

// An empty string passes; decode tests "build" and "size" no further, so either may be empty.
QString manifestStringField(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw UpdateError::refused(QStringLiteral("the release manifest has no \"%1\"").arg(QLatin1String(key)));
    if (!found->is_string())
        throw UpdateError::refused(
            QStringLiteral("the release manifest's \"%1\" is not a string").arg(QLatin1String(key)));
    return QString::fromStdString(found->get<std::string>());
}

// 64 digits are the 32 bytes of a SHA-256, two digits each; upper-case digits fail.
bool isLowerHexDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// The scheme as written, compared exactly: the URL parser lower-cases schemes, so it cannot
// tell "HTTPS:" from "https:".
bool hasExactHttpsScheme(const QString& url)
{
    return url.startsWith(QLatin1String("https:"));
}

} // namespace

ReleaseManifest ReleaseManifest::decode(const QByteArray& bytes, const UpdateSettings& settings)
{
    // Strict JSON: no comments, no trailing commas, nothing after the document.
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
    // Parsing runs with exceptions off, so malformed input arrives here as a discarded value and
    // leaves as an UpdateError.
    if (document.is_discarded())
        throw UpdateError::refused(QStringLiteral("the release manifest is not valid JSON"));
    if (!document.is_object())
        throw UpdateError::refused(QStringLiteral("the release manifest is not a JSON object"));

    ReleaseManifest manifest;
    manifest.version = manifestStringField(document, "version");
    manifest.build = manifestStringField(document, "build");
    manifest.sha256 = manifestStringField(document, "sha256");
    const auto sizeBytes = document.find("sizeBytes");
    if (sizeBytes == document.end())
        throw UpdateError::refused(QStringLiteral("the release manifest has no \"sizeBytes\""));
    // Must precede the integer test, which unsigned values also pass: 9223372036854775808 would
    // otherwise turn negative in the int64_t read below.
    if (sizeBytes->is_number_unsigned() && sizeBytes->get<uint64_t>() > uint64_t(INT64_MAX))
        throw UpdateError::refused(QStringLiteral("the release manifest's \"sizeBytes\" is not a 64-bit integer"));
    if (!sizeBytes->is_number_integer())
        throw UpdateError::refused(QStringLiteral("the release manifest's \"sizeBytes\" is not an integer"));
    manifest.sizeBytes = sizeBytes->get<int64_t>();
    manifest.size = manifestStringField(document, "size");
    const QString url = manifestStringField(document, "url");
    manifest.url = QUrl(url, QUrl::StrictMode);
    if (!manifest.url.isValid())
        throw UpdateError::refused(QStringLiteral("the release manifest's \"url\" is not a URL"));

    if (!hasExactHttpsScheme(url) || !settings.isDownloadHost(manifest.url))
        throw UpdateError::refused(QStringLiteral("the manifest points somewhere other than ") + settings.host);
    if (!isLowerHexDigest(manifest.sha256))
        throw UpdateError::refused(QStringLiteral("the manifest's checksum is not a SHA-256"));
    // Both ends are inclusive: 1 and maximumSize pass, zero and negatives do not.
    if (manifest.sizeBytes < 1 || manifest.sizeBytes > maximumSize)
        throw UpdateError::refused(
            QStringLiteral("the manifest describes a %1-byte download").arg(QString::number(manifest.sizeBytes)));
    // Only success matters here; the text is kept as written. A version that passes holds no
    // slash, which DownloadFile::fileName needs, as it puts the version into a file name.
    if (!components(manifest.version))
        throw UpdateError::refused(QStringLiteral("\u201C%1\u201D is not a version number").arg(manifest.version));
    return manifest;
}

// One to four dot-separated numbers: "1.2.3" gives {1, 2, 3}, while "1..2" and an empty string
// fail on an empty part.
std::optional<std::vector<int64_t>> ReleaseManifest::components(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    std::vector<int64_t> values;
    for (const QString& part : parts) {
        const std::string text = part.toStdString();
        const char* begin = text.data();
        const char* end = begin + text.size();
        // One leading sign is accepted; a minus then fails the non-negative rule.
        if (begin != end && *begin == '+')
            ++begin;
        // Non-ASCII characters take more UTF-8 bytes than UTF-16 units, so differing lengths
        // reject them.
        if (begin == end || (part.size() != qsizetype(text.size())))
            return std::nullopt;
        int64_t value = 0;
        const auto [stop, failure] = std::from_chars(begin, end, value);
        // Overflow sets failure; trailing text, as in "3b", leaves stop short of end.
        if (failure != std::errc() || stop != end || value < 0)
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

// False also when the two are equal or either is not a version number.
bool ReleaseManifest::isNewer(const QString& candidate, const QString& other)
{
    const auto a = components(candidate);
    const auto b = components(other);
    if (!a || !b)
        return false;
    const size_t length = std::max(a->size(), b->size());
    for (size_t i = 0; i < length; ++i) {
        // Missing parts count as zero, so 1.2 equals 1.2.0.
        const int64_t x = i < a->size() ? (*a)[i] : 0;
        const int64_t y = i < b->size() ? (*b)[i] : 0;
        // The first difference decides, numerically: 1.10 is newer than 1.9 because 10 > 9.
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace qs
