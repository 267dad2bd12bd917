#include "operations/BatchRename.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <limits>

namespace qs::BatchRename {

namespace {

// No Linux file name is longer than this many bytes, so zeros beyond it could never make a
// usable name; capping the padding keeps an absurd digit count from exhausting memory.
constexpr std::int64_t maxPadding = 255;

std::optional<QString> asText(const std::string& bytes)
{
    const QByteArray raw(bytes.data(), qsizetype(bytes.size()));
    QString text = QString::fromUtf8(raw);
    if (text.toUtf8() != raw)
        return std::nullopt;
    return text;
}

std::string toBytes(const QString& text)
{
    return text.toUtf8().toStdString();
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Literal replacement in bytes, for names that are not UTF-8 text; without case sensitivity
// only ASCII letters fold (the other bytes carry no reliable letter case).
std::string replacingBytes(const std::string& stem, const std::string& find, const std::string& replacement,
    bool caseSensitive)
{
    auto equal = [caseSensitive](char a, char b) { return caseSensitive ? a == b : asciiLower(a) == asciiLower(b); };
    std::string result;
    size_t position = 0;
    while (position < stem.size()) {
        const auto match = std::search(stem.begin() + std::ptrdiff_t(position), stem.end(), find.begin(), find.end(), equal);
        if (match == stem.end())
            break;
        const size_t at = size_t(match - stem.begin());
        result.append(stem, position, at - position);
        result += replacement;
        position = at + find.size();
    }
    result.append(stem, std::min(position, stem.size()), std::string::npos);
    return result;
}

std::string findReplace(const std::string& stem, const FindReplace& rule)
{
    if (rule.find.isEmpty())
        return stem;
    const Qt::CaseSensitivity sensitivity = rule.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (const auto text = asText(stem))
        return toBytes(QString(*text).replace(rule.find, rule.replacement, sensitivity));
    return replacingBytes(stem, toBytes(rule.find), toBytes(rule.replacement), rule.caseSensitive);
}

// Upper case for the first character of every word, lower case for the others; words are
// separated by blanks, tabs and line breaks.
QString capitalized(const QString& text)
{
    QString result;
    bool atWordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (length == 1 && text[i].isSpace()) {
            result += character;
            atWordStart = true;
        } else {
            result += atWordStart ? character.toUpper() : character.toLower();
            atWordStart = false;
        }
        i += length;
    }
    return result;
}

std::string capitalizedBytes(const std::string& bytes)
{
    std::string result = bytes;
    bool atWordStart = true;
    for (char& c : result) {
        if (isAsciiSpace(c)) {
            atWordStart = true;
            continue;
        }
        c = atWordStart ? asciiUpper(c) : asciiLower(c);
        atWordStart = false;
    }
    return result;
}

std::string changeCase(const std::string& stem, CaseStyle style)
{
    if (const auto text = asText(stem)) {
        switch (style) {
        case CaseStyle::lower:
            return toBytes(text->toLower());
        case CaseStyle::upper:
            return toBytes(text->toUpper());
        case CaseStyle::capitalized:
            return toBytes(capitalized(*text));
        }
    }
    std::string result = stem;
    switch (style) {
    case CaseStyle::lower:
        std::transform(result.begin(), result.end(), result.begin(), asciiLower);
        return result;
    case CaseStyle::upper:
        std::transform(result.begin(), result.end(), result.begin(), asciiUpper);
        return result;
    case CaseStyle::capitalized:
        return capitalizedBytes(stem);
    }
    return result;
}

// The decimal form of a number wider than any start and position can add up to.
std::string decimal(__int128 number)
{
    const bool negative = number < 0;
    // Work on the magnitude as unsigned: the most negative value has no positive twin.
    unsigned __int128 magnitude = negative ? ~static_cast<unsigned __int128>(number) + 1 : static_cast<unsigned __int128>(number);
    std::string digits;
    do {
        digits.push_back(char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// The sequence number, padded with zeros to at least digits characters (the sign counts
// towards the width and stays in front of the zeros).
std::string sequenceNumber(const Sequence& rule, std::size_t position)
{
    // start is 64 bits and the position below 2^64: their sum always fits in 128 bits.
    const std::string text = decimal(__int128(rule.start) + __int128(position));
    const std::int64_t width = std::min(rule.digits, maxPadding + 1);
    const std::int64_t zeros = std::max<std::int64_t>(0, width - std::int64_t(text.size()));
    // The sign first, then the zeros, then the digits.
    const bool negative = text.front() == '-';
    std::string padded = negative ? "-" : "";
    padded.append(size_t(zeros), '0');
    padded.append(text, negative ? 1 : 0);
    return padded;
}

std::string transformed(const std::string& stem, const Rule& rule, std::size_t position)
{
    return std::visit(
        [&](const auto& r) -> std::string {
            using Kind = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<Kind, FindReplace>)
                return findReplace(stem, r);
            else if constexpr (std::is_same_v<Kind, Prefix>)
                return toBytes(r.text) + stem;
            else if constexpr (std::is_same_v<Kind, Suffix>)
                return stem + toBytes(r.text);
            else if constexpr (std::is_same_v<Kind, Sequence>)
                return toBytes(r.base) + " " + sequenceNumber(r, position);
            else
                return changeCase(stem, r.style);
        },
        rule);
}

// A hidden name such as .profile is transformed whole; .settings.json splits at its last ".".
bool splitsExtension(const std::string& name, const std::string& extension, bool includeExtension)
{
    if (includeExtension || extension.empty())
        return false;
    return name.front() != '.' || name.find('.', 1) != std::string::npos;
}

} // namespace

std::vector<std::string> newNames(const std::vector<FileURL>& urls, const Rule& rule, bool includeExtension)
{
    std::vector<std::string> names;
    names.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::string name = urls[i].lastPathComponent();
        const std::string extension = urls[i].pathExtension();
        std::string stem = name;
        std::string tail;
        if (!name.empty() && splitsExtension(name, extension, includeExtension)) {
            stem = urls[i].deletingPathExtension().lastPathComponent();
            tail = "." + extension;
        }
        names.push_back(transformed(stem, rule, i) + tail);
    }
    return names;
}

std::int64_t sequenceStart(const QString& text)
{
    constexpr std::int64_t unreadable = 1;
    std::string digits = text.toStdString();
    if (!digits.empty() && digits.front() == '+') {
        digits.erase(0, 1);
        if (!digits.empty() && digits.front() == '-')
            return unreadable; // "+-5"
    }
    if (digits.empty())
        return unreadable;
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 10);
    if (error != std::errc() || stop != end) // unreadable, or too large to hold
        return unreadable;
    return value;
}

bool sameName(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const auto textA = asText(a);
    const auto textB = asText(b);
    if (!textA || !textB)
        return false;
    return textA->normalized(QString::NormalizationForm_D) == textB->normalized(QString::NormalizationForm_D);
}

std::string comparisonKey(const FileURL& url)
{
    const std::string path = url.standardized().path();
    if (const auto text = asText(path))
        return toBytes(text->toLower().normalized(QString::NormalizationForm_C));
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
    return lower;
}

} // namespace qs::BatchRename
