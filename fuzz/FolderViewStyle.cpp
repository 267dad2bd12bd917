// Reads the view style of every entry of a hostile .DS_Store and merges every kind of change
// into it, as a write would: nothing may crash or hang. (Whether the merged list reads back
// equal is checked by the write itself, which skips a store that does not.)
#include "settings/DSStore.h"
#include "settings/FolderViewSettings.h"

#include <cstddef>
#include <cstdint>
#include <set>

// Each entry costs a full merge and serialisation; a few dozen entries reach every path while
// keeping stores of thousands of records fast enough to fuzz.
constexpr size_t maximumEntries = 32;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qs;
    const auto records = DSStore::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!records)
        return 0;
    std::set<QString> names;
    for (const DSStoreRecord& record : *records) {
        if (names.size() == maximumEntries)
            break;
        names.insert(record.name);
    }
    for (const QString& name : names) {
        const FolderViewStyle style = FolderViewSettings::style(*records, name);
        const ColumnLayout layout = ColumnLayout::standard().applying(style.columns);
        const auto merged = FolderViewSettings::applying(ViewMode::gallery, FolderViewSettings::Sort {FileSortKey::kind, false},
                                                         layout, *records, name);
        if (const auto bytes = DSStore::serialize(merged))
            DSStore::parse(*bytes);
    }
    return 0;
}
