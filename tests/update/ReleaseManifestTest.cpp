/*
 * Checks how a release manifest is decoded and how version numbers are parsed and compared. Most
 * decoding tests build JSON with manifestDocument or write it by hand, then pass it to refusalOf,
 * which turns a thrown UpdateError into its text and an accepted document into an empty string.
 * One table can therefore hold accepted and refused rows side by side. The expected texts also pin
 * which check speaks first when a document has more than one fault. The version tests call the
 * static helpers directly and need no document or settings.
 */
#include "update/ReleaseManifest.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// The host carries no port, so an https address on the default port matches it. The public key is
// empty because these tests decode without a signature. The address test makes its own settings
// for each row.
const UpdateSettings manifestTestSettings {QStringLiteral("downloads.example.org"), QString(), QStringLiteral("1.0")};
// The accepted form of a digest: 64 lower-case hexadecimal digits. The refusal table shows that
// upper case, 63 or 65 characters, or a "g" is turned down.
const QString goodDigest = QString(64, QLatin1Char('a'));

// The size goes in without quotes, so a caller chooses its JSON type: 1.5 gives a fraction and
// "12" with its own quotes gives a string. Nothing is escaped, so a quote or backslash in an
// argument would change the document itself. The "extra" array is a key the decoder has to
// tolerate.
QByteArray manifestDocument(const QString& url, const QString& sha256, const QString& sizeBytes, const QString& version)
{
    // The placeholders are numbered by argument, not by position in the text: %4 is the version
    // although it comes first. Passing all four to one arg() call replaces them in a single pass,
    // so a percent sign in an address is not taken for a placeholder.
    return QStringLiteral(R"({"version": "%4", "build": "b7", "sha256": "%2", "sizeBytes": %3, "size": "25 MB", "url": "%1", "extra": [1]})")
        .arg(url, sha256, sizeBytes, version)
        .toUtf8();
}

// An empty result means the document was accepted. Only UpdateError is caught, so an exception of
// another type still fails the test.
QString refusalOf(const QByteArray& document)
{
    try {
        ReleaseManifest::decode(document, manifestTestSettings);
        return QString();
    } catch (const UpdateError& error) {
        return error.text();
    }
}

TEST(ReleaseManifest, DecodesAValidDocumentKeepingEveryField)
{
    // 268435456 is 256 * 1024 * 1024, the largest size accepted; the next test refuses one byte
    // more.
    const ReleaseManifest manifest = ReleaseManifest::decode(
        manifestDocument(QStringLiteral("https://Downloads.Example.org/q/1.tar.xz"), goodDigest, QStringLiteral("268435456"),
            QStringLiteral("2.1.0")),
        manifestTestSettings);
    EXPECT_EQ(manifest.version, QStringLiteral("2.1.0"));
    EXPECT_EQ(manifest.build, QStringLiteral("b7"));
    EXPECT_EQ(manifest.sha256, goodDigest);
    EXPECT_EQ(manifest.sizeBytes, 268435456);
    EXPECT_EQ(manifest.size, QStringLiteral("25 MB"));
    // QUrl lower-cases the host when it parses, so the mixed-case address in the document equals
    // this one.
    EXPECT_EQ(manifest.url, QUrl(QStringLiteral("https://downloads.example.org/q/1.tar.xz")));
}

TEST(ReleaseManifest, RefusesEachFaultWithTheFirstFailingCheckText)
{
    // A whole download address despite its name; rows use it when the address is not what they
    // test.
    const QString host = QStringLiteral("https://downloads.example.org/q.tar.xz");
    const QString elsewhere = QStringLiteral("the manifest points somewhere other than downloads.example.org");
    const QString notDigest = QStringLiteral("the manifest's checksum is not a SHA-256");
    struct Case {
        QString url, sha256, sizeBytes, version, expected;
    };
    // Rows spoil one field at a time, except the one marked for order. The row with 268435456 and
    // version "x" must fail on the version, which shows that the size limit is inclusive.
    // 18446744073709551615 is an integer but exceeds a signed 64-bit value, so it gets a text of
    // its own instead of "not an integer".
    const Case cases[] = {
        {host, goodDigest, "1", "1", QString()},
        {"http://downloads.example.org/q", goodDigest, "1", "1", elsewhere},
        {"https://downloads.example.org.evil.com/q", goodDigest, "1", "1", elsewhere},
        {"https://other.org/q", QString(64, 'A'), "1", "1", elsewhere}, // the address is checked first
        {"ftp://downloads.example.org/q", goodDigest, "1", "1", elsewhere},
        {host, QString(64, 'A'), "1", "1", notDigest},
        {host, QString(63, 'a'), "1", "1", notDigest},
        {host, QString(65, 'a'), "1", "1", notDigest},
        {host, QString(63, 'a') + "g", "1", "1", notDigest},
        {host, goodDigest, "0", "1", "the manifest describes a 0-byte download"},
        {host, goodDigest, "-5", "1", "the manifest describes a -5-byte download"},
        {host, goodDigest, "268435457", "1", "the manifest describes a 268435457-byte download"},
        {host, goodDigest, "268435456", "x", QStringLiteral("\u201Cx\u201D is not a version number")},
        {host, goodDigest, "1.5", "1", "the release manifest's \"sizeBytes\" is not an integer"},
        {host, goodDigest, "\"12\"", "1", "the release manifest's \"sizeBytes\" is not an integer"},
        {host, goodDigest, "18446744073709551615", "1", "the release manifest's \"sizeBytes\" is not a 64-bit integer"},
        {"not a url", goodDigest, "1", "1", "the release manifest's \"url\" is not a URL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(manifestDocument(c.url, c.sha256, c.sizeBytes, c.version)), c.expected)
            << c.url.toStdString() << " " << c.sha256.toStdString() << " " << c.sizeBytes.toStdString();
}

TEST(ReleaseManifest, AddressesCompareTheSchemeExactlyTheHostAndTheDefaultPort)
{
    // A missing port equals 443 in either direction, while 8443 has to appear on both sides. The
    // upper-case scheme rows need a check of the address as written, because QUrl lower-cases a
    // scheme on parsing.
    const struct {
        const char* downloadHost;
        const char* url;
        bool accepted;
    } rows[] = {
        {"dl.example.com", "https://dl.example.com/x", true},
        {"dl.example.com", "https://DL.Example.COM/x", true},
        {"dl.example.com", "https://dl.example.com:443/x", true},
        {"dl.example.com:443", "https://dl.example.com/x", true},
        {"127.0.0.1:8443", "https://127.0.0.1:8443/x", true},
        {"dl.example.com", "HTTPS://dl.example.com/x", false},
        {"dl.example.com", "Https://dl.example.com/x", false},
        {"dl.example.com", "http://dl.example.com/x", false},
        {"dl.example.com", "http://dl.example.com:443/x", false},
        {"dl.example.com", "https://dl.example.com:8443/x", false},
        {"127.0.0.1:8443", "https://127.0.0.1/x", false},
        {"dl.example.com", "https://dl.example.com.evil.net/x", false},
        {"dl.example.com", "https:///x", false},
        {"dl.example.com", "//dl.example.com/x", false},
        {"dl.example.com", "/x", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.downloadHost) + " " + row.url);
        const UpdateSettings settings {QString::fromUtf8(row.downloadHost), QString(), QStringLiteral("1.0")};
        const QByteArray document = manifestDocument(QString::fromUtf8(row.url), goodDigest, QStringLiteral("1"), QStringLiteral("2"));
        try {
            // Both outcomes are tied to the row: a wrongly accepted address fails on the next
            // line, and a wrongly refused one fails in the handler.
            EXPECT_EQ(ReleaseManifest::decode(document, settings).url, QUrl(QString::fromUtf8(row.url)));
            EXPECT_TRUE(row.accepted);
        } catch (const UpdateError& error) {
            EXPECT_FALSE(row.accepted);
            // The text repeats the configured host with its port, and addresses lacking a scheme
            // or host get this same refusal.
            EXPECT_EQ(error.text(), QStringLiteral("the manifest points somewhere other than ") + settings.host);
        }
    }
}

TEST(ReleaseManifest, RefusesDocumentsThatAreNotStrictJsonOrLackAKey)
{
    // Keys are checked in a fixed order and each one fully before the next: {"version": 2} is
    // refused for its type, not for the missing "build".
    const std::pair<QByteArray, QString> cases[] = {
        {"", "the release manifest is not valid JSON"},
        {"{\"version\": \"1\",}", "the release manifest is not valid JSON"},
        {"// note\n{}", "the release manifest is not valid JSON"},
        {"[]", "the release manifest is not a JSON object"},
        {"{}", "the release manifest has no \"version\""},
        {R"({"version": 2})", "the release manifest's \"version\" is not a string"},
        {R"({"version": "1", "build": "b", "sha256": "x", "size": "1", "url": "https://h/"})",
            "the release manifest has no \"sizeBytes\""},
        {R"({"version": "1", "build": "b", "sha256": "x", "sizeBytes": 1, "url": "https://h/"})",
            "the release manifest has no \"size\""},
    };
    for (const auto& [document, expected] : cases)
        EXPECT_EQ(refusalOf(document), expected) << document.toStdString();
}

TEST(ReleaseManifest, VersionNumbersHaveOneToFourNonNegativeParts)
{
    using Parts = std::vector<int64_t>;
    // Each part must fit a signed 64-bit integer, so INT64_MAX passes and one more is refused. A
    // leading zero or a single plus sign is accepted, but an empty part, a space or a fifth part
    // makes the whole text unreadable.
    const std::pair<QString, std::optional<Parts>> cases[] = {
        {"1.2.3.4", Parts {1, 2, 3, 4}},
        {"01.2", Parts {1, 2}},
        {"+3", Parts {3}},
        {"9223372036854775807", Parts {INT64_MAX}},
        {"1.2.3.4.5", std::nullopt},
        {"", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {".5", std::nullopt},
        {"1.a", std::nullopt},
        {"-1", std::nullopt},
        {"+-1", std::nullopt},
        {"1 .2", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {QStringLiteral("\u0661"), std::nullopt}, // a digit of another script
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReleaseManifest::components(text), expected) << text.toStdString();
}

TEST(ReleaseManifest, NewerComparesPartByPartNumerically)
{
    // Missing parts count as zero, so 1.2 and 1.2.0 are equal and neither is newer. 1.10 beats 1.9
    // because 10 > 9, where comparing text would say the opposite. If either side cannot be read
    // the answer is false, so an unreadable version never counts as an update.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"1.2.1", "1.2", true},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"2", "10", false},
        {"10", "9", true},
        {"1.10", "1.9", true},
        {"1.2", "1.2", false},
        {"1.0.1", "0", true},
        {"0.0", "0", false},
        {"2", "x", false},
        {"x", "1", false},
    };
    for (const auto& [candidate, other, expected] : cases)
        EXPECT_EQ(ReleaseManifest::isNewer(QString::fromLatin1(candidate), QString::fromLatin1(other)), expected)
            << candidate << " vs " << other;
}

} // namespace
} // namespace qs
