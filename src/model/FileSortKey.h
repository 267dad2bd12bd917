#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qs {

// The twelve keys a listing can be sorted by; each doubles as the identifier of a list
// column (the case name). The raw values are stored in the view preferences.
enum class FileSortKey {
    name = 0,
    date = 1,
    size = 2,
    kind = 3,
    dateCreated = 4,
    dateLastOpened = 5,
    dateAdded = 6,
    tags = 7,
    version = 8,
    comments = 9,
    shareOwner = 10,
    shareLastEditor = 11,
};

namespace FileSortKeys {

// Every key in raw-value order.
inline constexpr std::array<FileSortKey, 12> all = {FileSortKey::name, FileSortKey::date, FileSortKey::size,
    FileSortKey::kind, FileSortKey::dateCreated, FileSortKey::dateLastOpened, FileSortKey::dateAdded,
    FileSortKey::tags, FileSortKey::version, FileSortKey::comments, FileSortKey::shareOwner,
    FileSortKey::shareLastEditor};

// The key of a raw value; nothing outside 0 ... 11.
std::optional<FileSortKey> fromRawValue(int rawValue);
inline int rawValue(FileSortKey key) { return int(key); }

// The case name ("dateLastOpened").
QString columnIdentifier(FileSortKey key);
// The key whose column identifier equals the text exactly (case included), else nothing.
std::optional<FileSortKey> fromColumnIdentifier(const QString& identifier);

} // namespace FileSortKeys
} // namespace qs
