// Completion of typed paths: which folder and fragment a text asks about, the folder's
// prepared entries, and the filtering done per keystroke.
#include "views/PathCompletion.h"

#include "model/SystemApplications.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileStatus.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/ParallelMerge.h"
#include "platform/foundation/TildeExpansion.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace qs::PathCompletion {

namespace {

// Names given a collation key per task of the parallel read: large enough that starting a
// chunk costs little against its keys, small enough to spread a 10,000-name folder.
constexpr size_t keyChunkSize = 2048;
// Half the cores at most: the main thread and the listing's own work keep theirs while a
// folder is read for typing.
const unsigned keyThreads = std::max(1u, defaultParallelThreads() / 2);

// Whether a listed entry is a folder: the entry's type when the directory says it, else what
// a stat of its path (links followed) finds.
bool isListedFolder(const std::string& folder, const DirectoryEntry& entry)
{
    switch (entry.type) {
    case DirectoryEntry::Type::directory:
        return true;
    case DirectoryEntry::Type::regular:
    case DirectoryEntry::Type::other:
        return false;
    case DirectoryEntry::Type::symbolicLink:
    case DirectoryEntry::Type::unknown:
        break;
    }
    const std::string path = folder == "/" ? "/" + entry.name : folder + "/" + entry.name;
    const std::optional<FileStatus> status = readFileStatus(path, FollowLinks::yes);
    return status && status->isDirectory();
}

struct ListedName {
    std::string name;
    bool isDirectory = false;
};

// The folder's own entries, then the overlays' entries of other names.
std::optional<std::vector<ListedName>> listNames(const std::string& folder)
{
    std::vector<ListedName> names;
    try {
        for (const DirectoryEntry& entry : readDirectoryEntries(folder, HiddenFiles::include))
            names.push_back({entry.name, isListedFolder(folder, entry)});
    } catch (const Error&) {
        return std::nullopt;
    }
    const std::optional<std::vector<FileURL>> merged = SystemApplications::overlay(FileURL::fromPath(folder, true));
    if (!merged)
        return names;
    std::unordered_set<std::string> listed;
    for (const ListedName& name : names)
        listed.insert(name.name);
    for (const FileURL& other : *merged) {
        try {
            for (const DirectoryEntry& entry : readDirectoryEntries(other.path(), HiddenFiles::include))
                if (listed.insert(entry.name).second)
                    names.push_back({entry.name, isListedFolder(other.path(), entry)});
        } catch (const Error&) {
            // An unreadable overlay adds nothing.
        }
    }
    return names;
}

// The last "/" at or before position end - 1, or -1.
qsizetype lastSlashBefore(const QString& text, qsizetype end)
{
    return end <= 0 ? -1 : text.lastIndexOf(QLatin1Char('/'), end - 1);
}

} // namespace

Range rangeForUserCompletion(const QString& text, qsizetype caret)
{
    const qsizetype end = std::clamp<qsizetype>(caret, 0, text.size());
    const qsizetype start = lastSlashBefore(text, end) + 1;
    return {start, end - start};
}

std::optional<Request> request(const QString& text, Range range)
{
    if (range.location < 0 || range.length < 0 || range.location > text.size()
        || range.length > text.size() - range.location)
        return std::nullopt;
    const QString partialWord = text.mid(range.location, range.length);
    const QString typedPath = text.left(range.location) + partialWord;
    QString folder;
    QString fragment;
    if (typedPath.endsWith(QLatin1Char('/'))) {
        folder = typedPath;
    } else {
        const qsizetype slash = typedPath.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return std::nullopt;
        folder = slash == 0 ? QStringLiteral("/") : typedPath.left(slash);
        fragment = typedPath.mid(slash + 1);
    }
    // A fragment longer than the word being replaced (the caret inside a name) keeps nothing
    // of the word.
    const qsizetype keep = std::max<qsizetype>(0, partialWord.size() - fragment.size());
    return Request {folder.toStdString(), fragment, partialWord.left(keep)};
}

std::optional<std::string> folderPath(const std::string& typedFolder, const FileURL& base)
{
    const std::string expanded = TildeExpansion::expandingTildeInPath(typedFolder);
    if (!expanded.empty() && expanded.front() == '/')
        return expanded;
    if (base.isEmpty())
        return std::nullopt;
    return base.isRoot() ? "/" + expanded : base.path() + "/" + expanded;
}

std::optional<FolderEntries> readFolder(const std::string& folder)
{
    std::optional<std::vector<ListedName>> names = listNames(folder);
    if (!names)
        return std::nullopt;
    struct Keyed {
        Entry entry;
        std::string key;
    };
    // Collation keys cost most of the read: they are made on several threads, each with its
    // own collator, a chunk of names at a time.
    std::vector<std::optional<Keyed>> keyed(names->size());
    std::vector<size_t> order(names->size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto before = [&keyed](size_t a, size_t b) {
        const Keyed& first = *keyed[a];
        const Keyed& second = *keyed[b];
        if (first.entry.isDirectory != second.entry.isDirectory)
            return first.entry.isDirectory;
        return first.key < second.key;
    };
    // Each chunk makes its keys and sorts itself; the sorted chunks are then merged. Stable
    // throughout: names that compare equal keep the listing's order.
    runInParallelChunks(
        names->size(), keyChunkSize,
        [&](size_t chunk) {
            const size_t begin = chunk * keyChunkSize;
            const size_t end = std::min(names->size(), begin + keyChunkSize);
            for (size_t index = begin; index < end; ++index) {
                const ListedName& listed = (*names)[index];
                QString name = QString::fromStdString(listed.name);
                QString lower = name.toLower();
                std::string key = LocalizedStandardOrder::sortKey(name);
                keyed[index].emplace(
                    Keyed {Entry {std::move(name), std::move(lower), listed.isDirectory, listed.name}, std::move(key)});
            }
            std::stable_sort(order.begin() + ptrdiff_t(begin), order.begin() + ptrdiff_t(end), before);
        },
        {}, keyThreads);
    std::vector<size_t> bounds;
    for (size_t bound = 0; bound < order.size(); bound += keyChunkSize)
        bounds.push_back(bound);
    bounds.push_back(order.size());
    mergeSortedRuns(order, bounds, before, keyThreads);
    FolderEntries result {folder, {}};
    result.entries.reserve(order.size());
    for (size_t index : order)
        result.entries.push_back(std::move(keyed[index]->entry));
    return result;
}

std::vector<const Entry*> matches(const FolderEntries& folder, const QString& fragment)
{
    const bool showHidden = fragment.startsWith(QLatin1Char('.'));
    const QString lowerFragment = fragment.toLower();
    std::vector<const Entry*> found;
    for (const Entry& entry : folder.entries) {
        if (!showHidden && entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (!entry.lowerName.startsWith(lowerFragment))
            continue;
        found.push_back(&entry);
        if (found.size() == size_t(proposalLimit))
            break;
    }
    return found;
}

QStringList entries(const FolderEntries& folder, const QString& fragment)
{
    QStringList names;
    for (const Entry* entry : matches(folder, fragment))
        names.push_back(entry->name);
    return names;
}

QStringList proposals(const Request& request, const FolderEntries& folder)
{
    QStringList result = entries(folder, request.fragment);
    if (!request.leadIn.isEmpty())
        for (QString& name : result)
            name.prepend(request.leadIn);
    return result;
}

QStringList completions(const QString& text, Range range, const FileURL& base)
{
    const std::optional<Request> asked = request(text, range);
    if (!asked)
        return {};
    const std::optional<std::string> path = folderPath(asked->folder, base);
    if (!path)
        return {};
    const std::optional<FolderEntries> folder = readFolder(*path);
    return folder ? proposals(*asked, *folder) : QStringList();
}

} // namespace qs::PathCompletion
