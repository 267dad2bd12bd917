#include "platform/foundation/PropertyList.h"

#include "platform/foundation/PropertyListFormats.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qs {

namespace {

bool sameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool sameDictionary(const PlistDictionary& a, const PlistDictionary& b)
{
    if (a.size() != b.size())
        return false;
    // Equal key order allows a pairwise comparison without a hash, and it also settles lists with
    // repeated keys, position by position.
    bool sameOrder = true;
    for (size_t i = 0; i < a.size() && sameOrder; ++i)
        sameOrder = a[i].first == b[i].first;
    if (sameOrder) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i].second == b[i].second))
                return false;
        return true;
    }
    QHash<QString, const PlistValue*> index;
    index.reserve(qsizetype(b.size()));
    for (const auto& [key, value] : b)
        index.insert(key, &value);
    if (size_t(index.size()) != b.size())
        return false; // duplicate keys: compare only in matching order
    for (const auto& [key, value] : a) {
        const PlistValue* other = index.value(key);
        if (!other || !(value == *other))
            return false;
    }
    return true;
}

} // namespace

bool operator==(const PlistValue& a, const PlistValue& b)
{
    // Types must match first: the integer 1 and the real 1.0 are unequal, and the unchecked
    // dereferences of b's values below rely on it.
    if (a.storage().index() != b.storage().index())
        return false;
    if (const auto* x = a.get<double>())
        return sameReal(*x, *b.get<double>());
    if (const auto* x = a.get<PlistDate>())
        return sameReal(x->secondsSince2001, b.get<PlistDate>()->secondsSince2001);
    if (const auto* x = a.get<PlistDictionary>())
        return sameDictionary(*x, *b.get<PlistDictionary>());
    // The variant's comparison would call NaN unequal to itself, hence the cases above. Arrays
    // land here and come back to this operator for their elements.
    return a.storage() == b.storage();
}

const PlistValue* PlistValue::find(const QString& key) const
{
    if (const auto* dictionary = get<PlistDictionary>())
        for (const auto& [name, value] : *dictionary)
            if (name == key)
                return &value;
    return nullptr;
}

// With a repeated key the first match is replaced. Appending may move the entries, so pointers
// from find() must not be kept across a call.
void PlistValue::set(const QString& key, PlistValue value)
{
    auto* dictionary = get<PlistDictionary>();
    if (!dictionary) {
        storage_ = PlistDictionary {};
        dictionary = get<PlistDictionary>();
    }
    for (auto& [name, existing] : *dictionary)
        if (name == key) {
            existing = std::move(value);
            return;
        }
    dictionary->emplace_back(key, std::move(value));
}

std::optional<QString> PlistValue::toString() const
{
    if (const auto* string = get<QString>())
        return *string;
    return std::nullopt;
}

std::optional<int64_t> PlistValue::toInt64() const
{
    // The 128-bit value may lie outside the range: 2^63, stored from a uint64_t, gives nothing
    // rather than a wrapped negative number.
    if (const auto* integer = get<PlistInteger>())
        if (integer->value >= std::numeric_limits<int64_t>::min()
            && integer->value <= std::numeric_limits<int64_t>::max())
            return int64_t(integer->value);
    return std::nullopt;
}

std::optional<double> PlistValue::toDouble() const
{
    if (const auto* real = get<double>())
        return *real;
    if (const auto* integer = get<PlistInteger>())
        return double(integer->value);
    return std::nullopt;
}

std::optional<bool> PlistValue::toBool() const
{
    if (const auto* flag = get<bool>())
        return *flag;
    return std::nullopt;
}

namespace PropertyList {

// Inserting a=1, b=2, a=3 leaves a=3, b=2: the repeat overwrites the value in its first place.
void detail::DictionaryBuilder::insert(QString key, PlistValue value)
{
    // Short dictionaries are scanned. At the limit the keys so far are indexed once; from then on
    // each new key must enter the index too, or a later repeat would be appended as a second
    // entry.
    if (entries_.size() == kLinearScanLimit && positions_.isEmpty())
        for (size_t i = 0; i < entries_.size(); ++i)
            positions_.insert(entries_[i].first, i);
    std::optional<size_t> earlier;
    if (!positions_.isEmpty()) {
        const auto found = positions_.constFind(key);
        if (found != positions_.constEnd())
            earlier = *found;
        else
            positions_.insert(key, entries_.size());
    } else {
        const auto found = std::find_if(
            entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.first == key; });
        if (found != entries_.end())
            earlier = size_t(found - entries_.begin());
    }
    if (earlier)
        entries_[*earlier].second = std::move(value);
    else
        entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<PlistValue> read(const QByteArray& data) { return read(data, nullptr); }

std::optional<PlistValue> read(const QByteArray& data, Format* detectedFormat)
{
    const Format format = data.startsWith(detail::kBinaryMagic) ? Format::Binary : Format::Xml;
    auto value = format == Format::Binary ? detail::readBinary(data) : detail::readXml(data);
    // On failure the caller's format is left untouched.
    if (value && detectedFormat)
        *detectedFormat = format;
    return value;
}

} // namespace PropertyList
} // namespace qs
