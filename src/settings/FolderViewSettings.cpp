/*
 * Finds the stores that can hold a folder's style, takes it from the first that has one, and
 * merges changes back, translating ids and names through small tables. `readStyle` and `writeNow`
 * walk the same `locations` list, so both prefer the same store. A change reads, merges and
 * replaces a whole file, so `write` sends it through the single queue: two at once could lose one
 * of the changes. Reads bypass the queue and rely on `replace` swapping files atomically.
 */
#include "settings/FolderViewSettings.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/SerialQueue.h"
#include "settings/DSStore.h"
#include "settings/FolderStoreFile.h"

namespace qs::FolderViewSettings {

namespace {

const QString storeFileName = QStringLiteral(".DS_Store");

// A folder name as a record name. Record names are Unicode; a name that is not valid UTF-8
// would come back as a different name, perhaps another folder's, so it gets no parent entry.
std::optional<QString> entryName(const std::string& bytes)
{
    const QString name = QString::fromUtf8(bytes);
    // Decoding puts U+FFFD where bytes are invalid, so encoding again shows the damage: a lone
    // 0xFF comes back as EF BF BD and the name is rejected.
    if (name.toUtf8() != QByteArray::fromStdString(bytes))
        return std::nullopt;
    return name;
}

} // namespace

const std::vector<std::pair<ViewMode, QString>>& styleCodes()
{
    // Every mode that gets written needs a row here: `applying` uses the row it finds without
    // testing for a miss.
    static const std::vector<std::pair<ViewMode, QString>> codes = {
        {ViewMode::icons, "icnv"}, {ViewMode::list, "Nlsv"}, {ViewMode::columns, "clmv"}, {ViewMode::gallery, "glyv"},
    };
    return codes;
}

const std::vector<std::pair<QString, QString>>& finderNames()
{
    static const std::vector<std::pair<QString, QString>> names = {
        {"name", "name"}, {"date", "dateModified"}, {"dateCreated", "dateCreated"},
        {"dateLastOpened", "dateLastOpened"}, {"dateAdded", "dateAdded"}, {"size", "size"}, {"kind", "kind"},
        {"version", "version"}, {"comments", "comments"}, {"tags", "label"}, {"shareOwner", "shareOwner"},
        {"shareLastEditor", "shareLastEditor"},
    };
    return names;
}

std::optional<QString> finderName(const QString& id)
{
    for (const auto& [columnID, name] : finderNames()) {
        if (columnID == id)
            return name;
    }
    return std::nullopt;
}

std::optional<QString> columnID(const QString& finderName)
{
    // The reverse search relies on each Finder name standing in one row only: "label" gives
    // "tags", while "date" gives nothing because that row's name is "dateModified".
    for (const auto& [id, name] : finderNames()) {
        if (name == finderName)
            return id;
    }
    return std::nullopt;
}

const std::vector<std::pair<FileSortKey, QString>>& sortColumns()
{
    static const std::vector<std::pair<FileSortKey, QString>> columns = [] {
        std::vector<std::pair<FileSortKey, QString>> pairs;
        for (FileSortKey key : FileSortKeys::all) {
            const QString id = FileSortKeys::columnIdentifier(key);
            // A column id without a row in `finderNames` stands for itself, so each sort key gets
            // some name; "date" becomes "dateModified".
            pairs.emplace_back(key, finderName(id).value_or(id));
        }
        return pairs;
    }();
    return columns;
}

SerialQueue& writeQueue()
{
    static SerialQueue queue;
    return queue;
}

bool isEnabled(const Defaults& defaults)
{
    return defaults.boolValue(enabledKey).value_or(true);
}

bool isEnabled()
{
    return isEnabled(Defaults::standard());
}

std::vector<Location> locations(const FileURL& folder)
{
    const FileURL standard = folder.standardized();
    std::vector<Location> result;
    // For "/data/Photos" the result is "/data/.DS_Store" with "Photos", then
    // "/data/Photos/.DS_Store" with ".". The root has no parent, so it gets the second kind alone,
    // as does a name that `entryName` rejects.
    if (!standard.isRoot()) {
        if (const auto name = entryName(standard.lastPathComponent()))
            result.push_back({standard.deletingLastPathComponent().appendingPathComponent(storeFileName), *name});
    }
    result.push_back({standard.appendingPathComponent(storeFileName), QStringLiteral(".")});
    return result;
}

FolderViewStyle readStyle(const FileURL& folder)
{
    if (!isEnabled())
        return {};
    for (const Location& location : locations(folder)) {
        const auto file = FolderStoreFile::read(location.store);
        if (file.status != FolderStoreFile::ReadResult::Status::read)
            continue;
        const auto records = DSStore::parse(file.bytes);
        if (!records)
            continue;
        // Styles of two stores are not combined: the first entry that has a style is returned
        // whole, even if the next store records more.
        FolderViewStyle found = style(*records, location.name);
        if (found.hasStyle())
            return found;
    }
    return {};
}

void write(const FileURL& folder, std::optional<ViewMode> mode, std::optional<Sort> sort,
           std::optional<ColumnLayout> layout)
{
    // The switch is tested when the change is requested; one already queued still runs if the
    // feature is turned off meanwhile.
    if (!isEnabled() || folder.isEmpty())
        return;
    writeQueue().async([folder, mode, sort, layout = std::move(layout)] { writeNow(folder, mode, sort, layout); });
}

bool writeNow(const FileURL& folder, std::optional<ViewMode> mode, std::optional<Sort> sort,
              const std::optional<ColumnLayout>& layout)
{
    using Status = FolderStoreFile::ReadResult::Status;
    for (const Location& location : locations(folder)) {
        const auto file = FolderStoreFile::read(location.store);
        // Only an unreadable store is passed over. A missing one goes on with no records, so a new
        // store may be made, in the parent folder first.
        if (file.status == Status::unreadable)
            continue;
        std::vector<DSStoreRecord> records;
        if (file.status == Status::read) {
            auto parsed = DSStore::parse(file.bytes);
            if (!parsed)
                continue; // a file we cannot read is never overwritten
            records = std::move(*parsed);
        }
        const auto updated = applying(mode, sort, layout, records, location.name);
        // Returning here, rather than trying the next location, keeps a change that is already
        // stored from being copied into the second store as well.
        if (updated == records)
            return false; // stored already: nothing to write anywhere
        const auto bytes = DSStore::serialize(updated);
        if (!bytes)
            continue;
        // The new bytes must parse back to the same records before the file is touched; otherwise
        // the old store stays as it is and the next location is tried.
        const auto readBack = DSStore::parse(*bytes);
        if (!readBack || *readBack != updated)
            continue;
        // A failed replace, for instance in a parent folder we may not write to, leads on to the
        // folder's own store.
        if (FolderStoreFile::replace(location.store, *bytes))
            return true;
    }
    return false;
}

} // namespace qs::FolderViewSettings
