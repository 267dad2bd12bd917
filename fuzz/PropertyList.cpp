// Reads arbitrary bytes as a property list; whatever reads must survive being written in
// both formats and read back unchanged (XML only where XML can carry the value).

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListFormats.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace qs;

bool xmlCanHold(const QString& text)
{
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r') || code == 0xFFFE || code == 0xFFFF)
            return false;
    }
    return true;
}

// XML 1.0 has no form for some characters and dates, and a dictionary holding just an
// integer under "CF$UID" reads back from XML as a UID.
bool xmlCanHold(const PlistValue& value)
{
    if (const auto* text = value.get<QString>())
        return xmlCanHold(*text);
    if (const auto* date = value.get<PlistDate>()) {
        const auto civil = PropertyList::detail::civilTime(*date);
        const auto back = civil ? PropertyList::detail::dateFromCivil(*civil) : std::nullopt;
        return back && back->secondsSince2001 == date->secondsSince2001;
    }
    if (const auto* array = value.get<PlistArray>()) {
        for (const PlistValue& element : *array)
            if (!xmlCanHold(element))
                return false;
        return true;
    }
    if (const auto* dictionary = value.get<PlistDictionary>()) {
        if (dictionary->size() == 1 && dictionary->front().first == QLatin1String("CF$UID")
            && dictionary->front().second.is<PlistInteger>())
            return false;
        for (const auto& [key, element] : *dictionary)
            if (!xmlCanHold(key) || !xmlCanHold(element))
                return false;
        return true;
    }
    return true;
}

void requireSame(const std::optional<PlistValue>& read, const PlistValue& original, const char* format)
{
    if (read && *read == original)
        return;
    std::fprintf(stderr, "%s round trip changed the value\n", format);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<PlistValue> value = PropertyList::read(bytes);
    if (!value)
        return 0;
    requireSame(PropertyList::read(PropertyList::writeBinary(*value)), *value, "binary");
    if (xmlCanHold(*value))
        requireSame(PropertyList::read(PropertyList::writeXml(*value)), *value, "XML");
    return 0;
}
