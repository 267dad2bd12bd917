/*
 * Converts sort keys to and from a raw number and a column name. Both reverse lookups go through
 * `all`, so a key missing from that table could be named but never found again.
 */
#include "model/FileSortKey.h"

namespace qs::FileSortKeys {

std::optional<FileSortKey> fromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue >= int(all.size()))
        return std::nullopt;
    // The number serves as a position, which holds only while `all` keeps raw-value order without
    // gaps: 4 gives dateCreated, the fifth entry.
    return all[size_t(rawValue)];
}

QString columnIdentifier(FileSortKey key)
{
    switch (key) {
    case FileSortKey::name: return QStringLiteral("name");
    case FileSortKey::date: return QStringLiteral("date");
    case FileSortKey::size: return QStringLiteral("size");
    case FileSortKey::kind: return QStringLiteral("kind");
    case FileSortKey::dateCreated: return QStringLiteral("dateCreated");
    case FileSortKey::dateLastOpened: return QStringLiteral("dateLastOpened");
    case FileSortKey::dateAdded: return QStringLiteral("dateAdded");
    case FileSortKey::tags: return QStringLiteral("tags");
    case FileSortKey::version: return QStringLiteral("version");
    case FileSortKey::comments: return QStringLiteral("comments");
    case FileSortKey::shareOwner: return QStringLiteral("shareOwner");
    case FileSortKey::shareLastEditor: return QStringLiteral("shareLastEditor");
    }
    // No key in `all` gets here, so an empty identifier matches nothing in fromColumnIdentifier.
    return {};
}

std::optional<FileSortKey> fromColumnIdentifier(const QString& identifier)
{
    for (FileSortKey key : all) {
        if (columnIdentifier(key) == identifier)
            return key;
    }
    return std::nullopt;
}

} // namespace qs::FileSortKeys
