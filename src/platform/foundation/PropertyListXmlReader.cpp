// Reader of XML property lists: a <plist> element holding one value of the elements
// dict (key/value pairs), array, string, integer, real, true, false, date and data.
//
// QXmlStreamReader never loads external entities; documents that declare entities of their
// own are refused outright, so no entity can expand into more text than the file holds.

#include "platform/foundation/PropertyListFormats.h"

#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <limits>

namespace qs::PropertyList::detail {

namespace {

const QString kUidKey = QStringLiteral("CF$UID");

struct Malformed { };

void require(bool condition)
{
    if (!condition)
        throw Malformed {};
}

int digitValue(char16_t c, unsigned base)
{
    int digit = -1;
    if (c >= u'0' && c <= u'9')
        digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
        digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        digit = c - u'A' + 10;
    return digit < int(base) ? digit : -1;
}

// Decimal (optionally signed) or 0x-prefixed hexadecimal text of a number that fits in
// 128 signed bits; the unsigned 64-bit range is inside that.
__int128 parseInteger(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    unsigned base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    require(!text.isEmpty());
    constexpr unsigned __int128 kLimit = (static_cast<unsigned __int128>(1) << 127) - 1; // the largest __int128
    unsigned __int128 magnitude = 0;
    for (QChar c : text) {
        const int digit = digitValue(c.unicode(), base);
        require(digit >= 0);
        // At most 2^127: the magnitude of the smallest negative number.
        require(magnitude <= (kLimit + 1 - unsigned(digit)) / base);
        magnitude = magnitude * base + unsigned(digit);
    }
    if (negative)
        return static_cast<__int128>(-magnitude); // down to -2^127
    require(magnitude <= kLimit);
    return static_cast<__int128>(magnitude);
}

double parseReal(QStringView text)
{
    const QByteArray latin = text.trimmed().toLatin1().toLower();
    if (latin == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (latin == "inf" || latin == "+inf" || latin == "infinity" || latin == "+infinity")
        return std::numeric_limits<double>::infinity();
    if (latin == "-inf" || latin == "-infinity")
        return -std::numeric_limits<double>::infinity();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    require(result.ec == std::errc() && result.ptr == end);
    return value;
}

// "YYYY-MM-DDTHH:MM:SSZ" with an optional fraction of a second before the Z.
PlistDate parseDate(QStringView text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    require(latin.size() >= 20 && latin.endsWith('Z'));
    const char* s = latin.constData();
    auto digits = [&](int start, int count) {
        int value = 0;
        for (int i = start; i < start + count; ++i) {
            require(s[i] >= '0' && s[i] <= '9');
            value = value * 10 + (s[i] - '0');
        }
        return value;
    };
    require(s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':');
    CivilTime time;
    time.year = digits(0, 4);
    time.month = digits(5, 2);
    time.day = digits(8, 2);
    time.hour = digits(11, 2);
    time.minute = digits(14, 2);
    time.second = digits(17, 2);
    if (latin.size() > 20) {
        // ".ddd…Z": read "0.ddd…" so the fraction is the double nearest its digits.
        require(s[19] == '.' && latin.size() > 21);
        const QByteArray fraction = "0" + latin.mid(19, latin.size() - 20);
        for (qsizetype i = 2; i < fraction.size(); ++i)
            require(fraction[i] >= '0' && fraction[i] <= '9');
        const auto result = std::from_chars(fraction.constData(), fraction.constData() + fraction.size(), time.fraction);
        require(result.ec == std::errc());
    }
    const std::optional<PlistDate> date = dateFromCivil(time);
    require(date.has_value());
    return *date;
}

QByteArray parseData(QStringView text)
{
    QByteArray base64;
    base64.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            base64.append(char(c.unicode() < 0x80 ? c.unicode() : '!'));
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    require(bool(decoded));
    return *decoded;
}

class XmlReader {
public:
    explicit XmlReader(const QByteArray& data) : xml_(data) { }

    PlistValue read()
    {
        require(nextStartElement() && xml_.name() == u"plist");
        require(nextStartElement());
        PlistValue value = readValue(0);
        // Nothing but the end of <plist> and of the document may follow.
        while (!xml_.atEnd()) {
            const auto token = xml_.readNext();
            require(token != QXmlStreamReader::StartElement && !xml_.hasError());
            if (token == QXmlStreamReader::DTD)
                refuseEntityDeclarations();
        }
        require(!xml_.hasError());
        return value;
    }

private:
    QXmlStreamReader xml_;

    void refuseEntityDeclarations()
    {
        require(xml_.entityDeclarations().isEmpty() && xml_.notationDeclarations().isEmpty());
    }

    // Moves to the next start element inside the current one; false at its end.
    bool nextStartElement()
    {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::DTD:
                refuseEntityDeclarations();
                break;
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::Invalid:
                throw Malformed {};
            case QXmlStreamReader::Characters:
                // Only whitespace may stand between elements.
                require(xml_.isWhitespace());
                break;
            default:
                break; // comments, processing instructions, the document's start
            }
        }
        throw Malformed {};
    }

    QString text()
    {
        QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        require(!xml_.hasError());
        return text;
    }

    // Reads the value whose start element is current, up to and including its end element.
    PlistValue readValue(int depth)
    {
        require(depth <= kMaxDepth);
        const QStringView name = xml_.name();
        if (name == u"dict")
            return readDictionary(depth);
        if (name == u"array") {
            PlistArray array;
            while (nextStartElement())
                array.push_back(readValue(depth + 1));
            return PlistValue(std::move(array));
        }
        if (name == u"string")
            return PlistValue(text());
        if (name == u"integer")
            return PlistValue(PlistInteger {parseInteger(text())});
        if (name == u"real")
            return PlistValue(parseReal(text()));
        if (name == u"true" || name == u"false") {
            const bool flag = name == u"true";
            require(text().trimmed().isEmpty());
            return PlistValue(flag);
        }
        if (name == u"date")
            return PlistValue(parseDate(text()));
        if (name == u"data")
            return PlistValue(parseData(text()));
        throw Malformed {};
    }

    PlistValue readDictionary(int depth)
    {
        DictionaryBuilder dictionary;
        while (nextStartElement()) {
            require(xml_.name() == u"key");
            QString key = text();
            require(nextStartElement());
            dictionary.insert(std::move(key), readValue(depth + 1));
        }
        PlistDictionary entries = dictionary.take();
        if (entries.size() == 1 && entries.front().first == kUidKey) {
            if (const auto* number = entries.front().second.get<PlistInteger>();
                number && number->value >= 0 && number->value <= std::numeric_limits<uint64_t>::max())
                return PlistValue(PlistUID {uint64_t(number->value)});
        }
        return PlistValue(std::move(entries));
    }
};

} // namespace

std::optional<PlistValue> readXml(const QByteArray& data)
{
    try {
        return XmlReader(data).read();
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

} // namespace qs::PropertyList::detail
