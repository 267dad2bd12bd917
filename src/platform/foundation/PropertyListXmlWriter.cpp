// Writer of XML property lists in the customary layout: the XML declaration, the DOCTYPE,
// one element per line indented with tabs, empty containers as <dict/> and <array/>.

#include "platform/foundation/PropertyListFormats.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qs::PropertyList::detail {

namespace {

const QByteArray kXmlHeader = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n");
const QByteArray kXmlFooter = QByteArrayLiteral("</plist>\n");
// Base64 lines are kept to 68 characters so that with their indentation they stay within
// the 76 columns of MIME-style base64.
constexpr qsizetype kBase64LineLength = 68;

// The longest fixed-notation text of a double below 1: "0." and up to 1074 digits of the
// smallest subnormal number, with room to spare.
constexpr size_t kLongestFixedFraction = 1100;

QByteArray integerText(__int128 value)
{
    const bool negative = value < 0;
    auto magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    QByteArray digits;
    do {
        digits.prepend(char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits.prepend('-');
    return digits;
}

QByteArray realText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray dateText(PlistDate date)
{
    const std::optional<CivilTime> time = civilTime(date);
    if (!time)
        return {}; // no text form; readers refuse the empty element
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d",
        static_cast<long long>(time->year), time->month, time->day, time->hour, time->minute, time->second);
    QByteArray text(buffer, length);
    if (time->fraction > 0) {
        // The shortest digits that read back as the same fraction, so the date survives exactly.
        char digits[kLongestFixedFraction];
        const auto result = std::to_chars(digits, digits + sizeof digits, time->fraction, std::chars_format::fixed);
        if (result.ec == std::errc())
            text.append(digits + 1, result.ptr - digits - 1); // drop the leading "0"
    }
    text.append('Z');
    return text;
}

// Text with the XML specials escaped. Carriage returns become references so that readers do
// not fold them into line feeds; other characters XML 1.0 cannot hold become references too.
QByteArray escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'&')
            out += u"&amp;";
        else if (code == u'<')
            out += u"&lt;";
        else if (code == u'>')
            out += u"&gt;";
        else if ((code < 0x20 && code != u'\t' && code != u'\n') || code == 0xFFFE || code == 0xFFFF)
            out += QStringLiteral("&#x%1;").arg(uint(code), 0, 16);
        else
            out += c;
    }
    return out.toUtf8();
}

class XmlWriter {
public:
    QByteArray write(const PlistValue& value)
    {
        out_ = kXmlHeader;
        writeValue(value, 0);
        out_ += kXmlFooter;
        return out_;
    }

private:
    QByteArray out_;

    void line(int depth, const QByteArray& text)
    {
        out_.append(depth, '\t');
        out_ += text;
        out_ += '\n';
    }

    void element(int depth, const char* name, const QByteArray& text)
    {
        line(depth, '<' + QByteArray(name) + '>' + text + "</" + name + '>');
    }

    void writeValue(const PlistValue& value, int depth)
    {
        std::visit([&](const auto& item) { writeItem(item, depth); }, value.storage());
    }

    void writeItem(bool flag, int depth) { line(depth, flag ? "<true/>" : "<false/>"); }
    void writeItem(const PlistInteger& integer, int depth) { element(depth, "integer", integerText(integer.value)); }
    void writeItem(double real, int depth) { element(depth, "real", realText(real)); }
    void writeItem(const PlistDate& date, int depth) { element(depth, "date", dateText(date)); }
    void writeItem(const QString& text, int depth) { element(depth, "string", escaped(text)); }

    void writeItem(const QByteArray& data, int depth)
    {
        line(depth, "<data>");
        const QByteArray base64 = data.toBase64();
        for (qsizetype start = 0; start < base64.size(); start += kBase64LineLength)
            line(depth, base64.mid(start, kBase64LineLength));
        line(depth, "</data>");
    }

    // Keyed-archive references have no XML element of their own; they are written as a
    // dictionary holding one integer under "CF$UID".
    void writeItem(const PlistUID& uid, int depth)
    {
        line(depth, "<dict>");
        element(depth + 1, "key", "CF$UID");
        element(depth + 1, "integer", integerText(uid.value));
        line(depth, "</dict>");
    }

    void writeItem(const PlistArray& array, int depth)
    {
        if (array.empty())
            return line(depth, "<array/>");
        line(depth, "<array>");
        for (const PlistValue& element : array)
            writeValue(element, depth + 1);
        line(depth, "</array>");
    }

    void writeItem(const PlistDictionary& dictionary, int depth)
    {
        if (dictionary.empty())
            return line(depth, "<dict/>");
        line(depth, "<dict>");
        for (const auto& [key, value] : dictionary) {
            element(depth + 1, "key", escaped(key));
            writeValue(value, depth + 1);
        }
        line(depth, "</dict>");
    }
};

} // namespace

} // namespace qs::PropertyList::detail

namespace qs::PropertyList {

QByteArray writeXml(const PlistValue& value) { return detail::XmlWriter().write(value); }

} // namespace qs::PropertyList
