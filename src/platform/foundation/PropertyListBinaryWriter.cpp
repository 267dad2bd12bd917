// Writer of binary property lists ("bplist00").
//
// First the value is flattened into a numbered object table (the top object first, every
// container before its contents, equal strings and the two booleans stored once), so the
// width of a reference is known before anything is written; then the objects are encoded
// in table order, followed by the offset table and the trailer, each with the smallest
// of the widths 1, 2, 4 and 8 bytes that holds its largest number.

#include "platform/foundation/PropertyListFormats.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <limits>

namespace qs::PropertyList::detail {

namespace {

// A count that fits in the low nibble of a marker; larger counts follow as an integer.
constexpr uint64_t kLargestInlineCount = 14;

// Bytes needed to hold value: 1, 2, 4 or 8 (the widths every reader accepts).
unsigned widthFor(uint64_t value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFF)
        return 4;
    return 8;
}

class BinaryWriter {
public:
    QByteArray write(const PlistValue& top)
    {
        add(top);
        refSize_ = widthFor(objects_.size() - 1);
        std::vector<uint64_t> offsets;
        offsets.reserve(objects_.size());
        out_ = kBinaryMagic;
        for (const Object& object : objects_) {
            offsets.push_back(uint64_t(out_.size()));
            encode(object);
        }
        const uint64_t offsetTableStart = uint64_t(out_.size());
        const unsigned offsetSize = widthFor(offsets.back());
        for (uint64_t offset : offsets)
            appendUnsigned(offset, offsetSize);
        out_.append(6, '\0'); // five unused bytes and the sort version
        out_.append(char(offsetSize));
        out_.append(char(refSize_));
        appendUnsigned(objects_.size(), 8);
        appendUnsigned(0, 8); // the top object is the first one
        appendUnsigned(offsetTableStart, 8);
        return out_;
    }

private:
    // One entry of the object table: a value (or a dictionary key) and, for containers,
    // the numbers of what it holds.
    struct Object {
        const PlistValue* value = nullptr;
        const QString* key = nullptr;
        std::vector<uint64_t> refs;
    };

    std::vector<Object> objects_;
    QHash<QString, uint64_t> strings_;
    std::optional<uint64_t> trueObject_, falseObject_;
    unsigned refSize_ = 1;
    QByteArray out_;

    uint64_t addString(const QString& text, const PlistValue* value, const QString* key)
    {
        const auto found = strings_.constFind(text);
        if (found != strings_.constEnd())
            return *found;
        const uint64_t number = objects_.size();
        objects_.push_back(Object {value, key, {}});
        strings_.insert(text, number);
        return number;
    }

    uint64_t add(const PlistValue& value)
    {
        if (const auto* text = value.get<QString>())
            return addString(*text, &value, nullptr);
        if (const auto* flag = value.get<bool>()) {
            auto& shared = *flag ? trueObject_ : falseObject_;
            if (!shared) {
                shared = objects_.size();
                objects_.push_back(Object {&value, nullptr, {}});
            }
            return *shared;
        }
        const uint64_t number = objects_.size();
        objects_.push_back(Object {&value, nullptr, {}});
        std::vector<uint64_t> refs;
        if (const auto* array = value.get<PlistArray>()) {
            refs.reserve(array->size());
            for (const PlistValue& element : *array)
                refs.push_back(add(element));
        } else if (const auto* dictionary = value.get<PlistDictionary>()) {
            refs.reserve(2 * dictionary->size());
            for (const auto& entry : *dictionary)
                refs.push_back(addString(entry.first, nullptr, &entry.first));
            for (const auto& entry : *dictionary)
                refs.push_back(add(entry.second));
        }
        objects_[number].refs = std::move(refs);
        return number;
    }

    void appendUnsigned(uint64_t value, unsigned width)
    {
        for (unsigned i = width; i-- > 0;)
            out_.append(char((value >> (8 * i)) & 0xFF));
    }

    void appendMarkerAndCount(uint8_t marker, uint64_t count)
    {
        if (count <= kLargestInlineCount) {
            out_.append(char(marker | count));
            return;
        }
        out_.append(char(marker | 0x0F));
        const unsigned width = widthFor(count);
        out_.append(char(0x10 | std::countr_zero(width)));
        appendUnsigned(count, width);
    }

    void encode(const Object& object)
    {
        if (object.key) {
            encodeString(*object.key);
            return;
        }
        std::visit([&](const auto& item) { encodeItem(item, object.refs); }, object.value->storage());
    }

    void encodeItem(bool flag, const std::vector<uint64_t>&) { out_.append(char(flag ? 0x09 : 0x08)); }

    // Negative numbers take eight bytes (sixteen below the 64-bit range), others the fewest
    // of 1, 2, 4 and 8 bytes; numbers above the signed 64-bit range take sixteen.
    void encodeItem(const PlistInteger& integer, const std::vector<uint64_t>&)
    {
        const __int128 value = integer.value;
        const bool fitsInt64 =
            value >= std::numeric_limits<int64_t>::min() && value <= std::numeric_limits<int64_t>::max();
        if (!fitsInt64) {
            const auto bits = static_cast<unsigned __int128>(value);
            out_.append(char(0x14));
            appendUnsigned(uint64_t(bits >> 64), 8);
            appendUnsigned(uint64_t(bits), 8);
            return;
        }
        const unsigned width = value < 0 ? 8 : widthFor(uint64_t(value));
        out_.append(char(0x10 | std::countr_zero(width)));
        appendUnsigned(uint64_t(int64_t(value)), width);
    }

    void encodeItem(double real, const std::vector<uint64_t>&)
    {
        out_.append(char(0x23));
        appendUnsigned(std::bit_cast<uint64_t>(real), 8);
    }

    void encodeItem(const PlistDate& date, const std::vector<uint64_t>&)
    {
        out_.append(char(0x33));
        appendUnsigned(std::bit_cast<uint64_t>(date.secondsSince2001), 8);
    }

    void encodeItem(const QByteArray& data, const std::vector<uint64_t>&)
    {
        appendMarkerAndCount(0x40, uint64_t(data.size()));
        out_.append(data);
    }

    void encodeItem(const QString& text, const std::vector<uint64_t>&) { encodeString(text); }

    void encodeString(const QString& text)
    {
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            appendMarkerAndCount(0x50, uint64_t(text.size()));
            out_.append(text.toLatin1());
            return;
        }
        appendMarkerAndCount(0x60, uint64_t(text.size()));
        for (QChar c : text) {
            out_.append(char(c.unicode() >> 8));
            out_.append(char(c.unicode() & 0xFF));
        }
    }

    void encodeItem(const PlistUID& uid, const std::vector<uint64_t>&)
    {
        const unsigned width = widthFor(uid.value);
        out_.append(char(0x80 | (width - 1)));
        appendUnsigned(uid.value, width);
    }

    void encodeItem(const PlistArray& array, const std::vector<uint64_t>& refs)
    {
        appendMarkerAndCount(0xA0, uint64_t(array.size()));
        appendRefs(refs);
    }

    void encodeItem(const PlistDictionary& dictionary, const std::vector<uint64_t>& refs)
    {
        appendMarkerAndCount(0xD0, uint64_t(dictionary.size()));
        appendRefs(refs);
    }

    void appendRefs(const std::vector<uint64_t>& refs)
    {
        for (uint64_t ref : refs)
            appendUnsigned(ref, refSize_);
    }
};

} // namespace

} // namespace qs::PropertyList::detail

namespace qs::PropertyList {

QByteArray writeBinary(const PlistValue& value) { return detail::BinaryWriter().write(value); }

} // namespace qs::PropertyList
