// Reader of binary property lists ("bplist00").
//
// Layout: the 8-byte magic, the objects, a table of object offsets, and a 32-byte trailer
// giving the widths of offsets and object references, the object count, the top object and
// where the offset table starts. Containers hold references: indices into the offset table.
// Every width, count, offset and reference is checked against the file before use, in 64-bit
// arithmetic that cannot wrap; an object that contains itself is refused, and so is a list
// whose shared containers would unfold into far more values than its size can justify.

#include "platform/foundation/PropertyListFormats.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>

namespace qs::PropertyList::detail {

namespace {

constexpr uint64_t kTrailerSize = 32;
constexpr uint64_t kHeaderSize = 8;
// A list whose containers are not shared unfolds into at most one value per reference, and
// each reference takes at least a byte. Writers share strings and numbers, rarely containers;
// allowing four values per byte (plus a floor for tiny lists) is generous for real files and
// still bounds what a list that shares one array over and over can make us build.
constexpr uint64_t kValuesPerByte = 4;
constexpr uint64_t kMinimumValueBudget = 4096;

enum Marker : uint8_t {
    kNull = 0x00,
    kFalse = 0x08,
    kTrue = 0x09,
    kFill = 0x0F,
    kInteger = 0x10,
    kReal = 0x20,
    kDate = 0x33,
    kData = 0x40,
    kAsciiString = 0x50,
    kUtf16String = 0x60,
    kUid = 0x80,
    kArray = 0xA0,
    kSet = 0xC0,
    kDictionary = 0xD0,
};

// Thrown inside the reader for any malformed byte; read() turns it into "no value".
struct Malformed { };

class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& data)
        : bytes_(reinterpret_cast<const uint8_t*>(data.constData())), size_(uint64_t(data.size()))
    {
    }

    PlistValue read()
    {
        readTrailer();
        valueBudget_ = std::max(kMinimumValueBudget, size_ * kValuesPerByte);
        onPath_.assign(objectCount_, false);
        strings_.resize(objectCount_);
        stringDecoded_.assign(objectCount_, false);
        return readObject(topObject_, 0);
    }

private:
    const uint8_t* bytes_;
    uint64_t size_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t offsetTableStart_ = 0;
    uint64_t valueBudget_ = 0;
    std::vector<bool> onPath_; // containers being read on the way down to the current object
    std::vector<QString> strings_; // decoded strings by object number
    std::vector<bool> stringDecoded_;
    QHash<uint64_t, QByteArray> data_; // data objects read so far, by object number

    static void require(bool condition)
    {
        if (!condition)
            throw Malformed {};
    }

    // Big-endian unsigned integer of width bytes (1 to 8) at position, inside [0, end).
    uint64_t unsignedAt(uint64_t position, unsigned width, uint64_t end) const
    {
        require(width >= 1 && width <= 8 && position <= end && end - position >= width);
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | bytes_[position + i];
        return value;
    }

    void readTrailer()
    {
        require(size_ >= kHeaderSize + 1 + kTrailerSize);
        const uint64_t trailer = size_ - kTrailerSize;
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        objectCount_ = unsignedAt(trailer + 8, 8, size_);
        topObject_ = unsignedAt(trailer + 16, 8, size_);
        offsetTableStart_ = unsignedAt(trailer + 24, 8, size_);
        require(offsetSize_ >= 1 && offsetSize_ <= 8 && refSize_ >= 1 && refSize_ <= 8);
        require(objectCount_ >= 1 && topObject_ < objectCount_);
        // The offset table lies between the objects and the trailer.
        require(offsetTableStart_ > kHeaderSize && offsetTableStart_ <= trailer);
        require(objectCount_ <= (trailer - offsetTableStart_) / offsetSize_);
        // Every reference must be able to name every object.
        require(refSize_ >= 8 || objectCount_ <= (uint64_t(1) << (8 * refSize_)));
    }

    // Where object ref starts; objects live between the magic and the offset table.
    uint64_t objectOffset(uint64_t ref) const
    {
        require(ref < objectCount_);
        const uint64_t offset = unsignedAt(offsetTableStart_ + ref * offsetSize_, offsetSize_, size_ - kTrailerSize);
        require(offset >= kHeaderSize && offset < offsetTableStart_);
        return offset;
    }

    // Checks that count items of itemSize bytes fit between position and the offset table.
    void requireRoom(uint64_t position, uint64_t count, uint64_t itemSize) const
    {
        require(position <= offsetTableStart_ && count <= (offsetTableStart_ - position) / itemSize);
    }

    // The element count of a data, string or container object whose marker is at position;
    // moves position to the first byte of its contents.
    uint64_t countAt(uint64_t& position) const
    {
        const unsigned nibble = bytes_[position] & 0x0F;
        ++position;
        if (nibble != 0x0F)
            return nibble;
        require(position < offsetTableStart_);
        const uint8_t marker = bytes_[position];
        require((marker & 0xF0) == kInteger && (marker & 0x0F) <= 3);
        const unsigned width = 1u << (marker & 0x0F);
        const uint64_t count = unsignedAt(position + 1, width, offsetTableStart_);
        position += 1 + width;
        return count;
    }

    uint64_t refAt(uint64_t position) const { return unsignedAt(position, refSize_, offsetTableStart_); }

    PlistValue readObject(uint64_t ref, int depth)
    {
        require(valueBudget_ > 0);
        --valueBudget_;
        uint64_t position = objectOffset(ref);
        const uint8_t marker = bytes_[position];
        switch (marker & 0xF0) {
        case 0x00:
            if (marker == kFalse || marker == kTrue)
                return PlistValue(marker == kTrue);
            throw Malformed {}; // null and fill bytes are not values
        case kInteger:
            return readInteger(position);
        case kReal:
            return PlistValue(readReal(position));
        case 0x30:
            require(marker == kDate);
            return PlistValue(PlistDate {std::bit_cast<double>(unsignedAt(position + 1, 8, offsetTableStart_))});
        case kData:
            return PlistValue(readData(ref, position));
        case kAsciiString:
        case kUtf16String:
            return PlistValue(readString(ref));
        case kUid: {
            const unsigned width = (marker & 0x0F) + 1;
            require(width <= 8);
            return PlistValue(PlistUID {unsignedAt(position + 1, width, offsetTableStart_)});
        }
        case kArray:
        case kSet:
            return readArray(ref, position, depth);
        case kDictionary:
            return readDictionary(ref, position, depth);
        default:
            throw Malformed {};
        }
    }

    PlistValue readInteger(uint64_t position) const
    {
        const unsigned exponent = bytes_[position] & 0x0F;
        require(exponent <= 4);
        const unsigned width = 1u << exponent;
        ++position;
        if (width <= 4)
            return PlistValue(PlistInteger {__int128(unsignedAt(position, width, offsetTableStart_))});
        if (width == 8)
            return PlistValue(PlistInteger {__int128(int64_t(unsignedAt(position, 8, offsetTableStart_)))});
        // Sixteen bytes: a signed 128-bit number; writers use it for unsigned values above 2^63.
        const uint64_t high = unsignedAt(position, 8, offsetTableStart_);
        const uint64_t low = unsignedAt(position + 8, 8, offsetTableStart_);
        const unsigned __int128 bits = (static_cast<unsigned __int128>(high) << 64) | low;
        return PlistValue(PlistInteger {static_cast<__int128>(bits)});
    }

    double readReal(uint64_t position) const
    {
        const unsigned exponent = bytes_[position] & 0x0F;
        if (exponent == 2)
            return double(std::bit_cast<float>(uint32_t(unsignedAt(position + 1, 4, offsetTableStart_))));
        require(exponent == 3);
        return std::bit_cast<double>(unsignedAt(position + 1, 8, offsetTableStart_));
    }

    // Data named many times is copied once and then shared, so that a list cannot make us
    // hold one large block over and over.
    QByteArray readData(uint64_t ref, uint64_t position)
    {
        const auto found = data_.constFind(ref);
        if (found != data_.constEnd())
            return *found;
        const uint64_t length = countAt(position);
        requireRoom(position, length, 1);
        return *data_.insert(ref, QByteArray(reinterpret_cast<const char*>(bytes_ + position), qsizetype(length)));
    }

    // Writers store equal strings once and refer to them many times (the same keys in every
    // dictionary of a list); each is decoded once and then shared.
    QString readString(uint64_t ref)
    {
        if (stringDecoded_[ref])
            return strings_[ref];
        strings_[ref] = decodeString(ref);
        stringDecoded_[ref] = true;
        return strings_[ref];
    }

    QString decodeString(uint64_t ref) const
    {
        uint64_t position = objectOffset(ref);
        const bool utf16 = (bytes_[position] & 0xF0) == kUtf16String;
        const uint64_t length = countAt(position);
        requireRoom(position, length, utf16 ? 2 : 1);
        const auto* begin = reinterpret_cast<const char*>(bytes_ + position);
        if (utf16)
            return utf16String(begin, length);
        return asciiString(begin, length);
    }

    // Strings marked ASCII are meant to hold bytes below 0x80; some writers put UTF-8 there.
    // Valid UTF-8 is read as such (what its writer meant), anything else byte for byte.
    static QString asciiString(const char* begin, uint64_t length)
    {
        const QByteArrayView bytes(begin, qsizetype(length));
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
            return QString::fromLatin1(bytes);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
        return QString::fromLatin1(bytes);
    }

    // Big-endian UTF-16; an unpaired surrogate becomes U+FFFD so the text is valid Unicode.
    static QString utf16String(const char* begin, uint64_t units)
    {
        QString text(qsizetype(units), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (uint64_t i = 0; i < units; ++i)
            out[i] = char16_t((uchar(begin[2 * i]) << 8) | uchar(begin[2 * i + 1]));
        for (uint64_t i = 0; i < units; ++i) {
            if (QChar::isHighSurrogate(out[i]) && i + 1 < units && QChar::isLowSurrogate(out[i + 1]))
                ++i;
            else if (QChar::isSurrogate(out[i]))
                out[i] = QChar::ReplacementCharacter;
        }
        return text;
    }

    // Marks a container as being read, refusing one that is already on the way down to it.
    class PathGuard {
    public:
        PathGuard(std::vector<bool>& onPath, uint64_t ref) : onPath_(onPath), ref_(ref)
        {
            require(!onPath_[ref_]);
            onPath_[ref_] = true;
        }
        ~PathGuard() { onPath_[ref_] = false; }
        PathGuard(const PathGuard&) = delete;
        PathGuard& operator=(const PathGuard&) = delete;

    private:
        std::vector<bool>& onPath_;
        uint64_t ref_;
    };

    PlistValue readArray(uint64_t ref, uint64_t position, int depth)
    {
        require(depth < kMaxDepth);
        const PathGuard guard(onPath_, ref);
        const uint64_t count = countAt(position);
        requireRoom(position, count, refSize_);
        PlistArray array;
        array.reserve(count);
        for (uint64_t i = 0; i < count; ++i)
            array.push_back(readObject(refAt(position + i * refSize_), depth + 1));
        return PlistValue(std::move(array));
    }

    PlistValue readDictionary(uint64_t ref, uint64_t position, int depth)
    {
        require(depth < kMaxDepth);
        const PathGuard guard(onPath_, ref);
        const uint64_t count = countAt(position);
        requireRoom(position, count, 2 * uint64_t(refSize_));
        const uint64_t valuesStart = position + count * refSize_;
        DictionaryBuilder dictionary;
        dictionary.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            QString key = readKey(refAt(position + i * refSize_));
            dictionary.insert(std::move(key), readObject(refAt(valuesStart + i * refSize_), depth + 1));
        }
        return PlistValue(dictionary.take());
    }

    QString readKey(uint64_t ref)
    {
        require(valueBudget_ > 0);
        --valueBudget_;
        const uint8_t kind = bytes_[objectOffset(ref)] & 0xF0;
        require(kind == kAsciiString || kind == kUtf16String);
        return readString(ref);
    }
};

} // namespace

std::optional<PlistValue> readBinary(const QByteArray& data)
{
    try {
        return BinaryReader(data).read();
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

} // namespace qs::PropertyList::detail
