#pragma once

// Pieces shared by the property-list readers and writers; not part of the public interface.

#include "platform/foundation/PropertyList.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace qs::PropertyList::detail {

// Containers nested deeper than this are refused. Real lists nest a dozen levels at most
// (keyed archives are flat: objects refer to each other by UID), and the limit keeps the
// recursive readers and writers far from the end of the stack.
inline constexpr int kMaxDepth = 256;

inline const QByteArray kBinaryMagic = QByteArrayLiteral("bplist00");

// Collects the entries of a dictionary as a reader meets them. A key met again keeps its
// first position and takes the later value, as when the entries are set one by one.
class DictionaryBuilder {
public:
    void insert(QString key, PlistValue value);
    void reserve(size_t count) { entries_.reserve(count); }
    PlistDictionary take() { return std::move(entries_); }

private:
    // Small dictionaries look for a repeated key by a scan; from this size on by a hash.
    static constexpr size_t kLinearScanLimit = 16;
    PlistDictionary entries_;
    QHash<QString, size_t> positions_;
};

std::optional<PlistValue> readBinary(const QByteArray& data);
std::optional<PlistValue> readXml(const QByteArray& data);

// Civil date and time of a date, for the ISO 8601 text of XML lists. Nothing for dates
// outside the years 1 to 9999 or not finite.
struct CivilTime {
    int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double fraction = 0; // of a second, in [0, 1)
};
std::optional<CivilTime> civilTime(PlistDate date);
std::optional<PlistDate> dateFromCivil(const CivilTime& time);

} // namespace qs::PropertyList::detail
