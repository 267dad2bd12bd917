/*
 * Looks up and sets records by linear scan, comparing codes exactly and names in lower case.
 */
#include "settings/DSStore.h"

#include <algorithm>

namespace qs::DSStore {

std::optional<DSStoreRecord::Value> value(const QString& code, const QString& name,
                                          const std::vector<DSStoreRecord>& records)
{
    const QString foldedName = name.toLower();
    for (const DSStoreRecord& record : records) {
        if (record.code == code && record.name.toLower() == foldedName)
            return record.value;
    }
    return std::nullopt;
}

std::vector<DSStoreRecord> setting(const DSStoreRecord& record, std::vector<DSStoreRecord> records)
{
    const DSStoreRecordKey key(record);
    for (DSStoreRecord& existing : records) {
        if (existing.code == record.code && existing.name.toLower() == key.foldedName) {
            // The record keeps its position but takes the new one's spelling of the name too.
            existing = record;
            return records;
        }
    }
    // Inserting before the first greater key keeps an ordered list ordered, so the list must
    // already be in record order. Without a greater key, or when empty, the record goes last.
    const auto insertAt = std::find_if(records.begin(), records.end(), [&](const DSStoreRecord& existing) {
        return DSStoreRecordKey(existing).compare(key) > 0;
    });
    records.insert(insertAt, record);
    return records;
}

} // namespace qs::DSStore
