#include "model/FileItem.h"

#include "model/FileItemSort.h"
#include "model/FileTags.h"
#include "model/FolderLink.h"
#include "model/ICloudDrive.h"
#include "platform/files/BundleInfo.h"
#include "platform/files/CloudProvider.h"
#include "platform/files/ContentTypes.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/PropertyList.h"

#include <QMimeDatabase>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>

namespace qs {

namespace {

// The ten facts of a record, read in one request.
const ResourceKeys recordKeys = {ResourceKey::isDirectory, ResourceKey::isPackage, ResourceKey::isSymbolicLink,
    ResourceKey::contentModificationDate, ResourceKey::fileSize, ResourceKey::tagNames,
    ResourceKey::localizedTypeDescription, ResourceKey::creationDate, ResourceKey::addedToDirectoryDate,
    ResourceKey::contentAccessDate};

const QString folderKind = QStringLiteral("Folder");
const QString documentKind = QStringLiteral("Document");

// Cancellation is polled once per this many URLs: often enough that cancelling a listing of
// a large folder takes effect at once, rarely enough to cost nothing per item. It is also
// the unit of work handed to each thread.
constexpr size_t cancellationPollInterval = 256;

// Below this many URLs the listing stays on the calling thread: starting threads would
// cost more than the statx calls they share.
constexpr size_t parallelListingThreshold = 2048;

// The comment attribute's accepted size: at least one byte, below one mebibyte.
constexpr ssize_t maximumCommentSize = 0xFFFFF;
const char* const commentAttribute = "user.com.apple.metadata:kMDItemFinderComment";

bool isStagingFolderName(const std::string& name)
{
    return name.starts_with(stagingFolderPrefix);
}

QString nameOf(const FileURL& url)
{
    // Only a folder named Documents can be an app container's; others skip the lookup.
    if (auto appName = ICloudDrive::displayName(url))
        return *appName;
    return url.lastPathComponentDisplay();
}

// Rearranges the records so that the record at order[k] comes k-th, moving each once:
// every cycle of the permutation is followed from its first place.
void placeInOrder(std::vector<FileItem>& records, const std::vector<size_t>& order)
{
    std::vector<char> placed(records.size(), 0);
    for (size_t start = 0; start < records.size(); ++start) {
        if (placed[start])
            continue;
        FileItem first = std::move(records[start]);
        size_t target = start;
        for (;;) {
            placed[target] = 1;
            const size_t source = order[target];
            if (source == start) {
                records[target] = std::move(first);
                break;
            }
            records[target] = std::move(records[source]);
            target = source;
        }
    }
}

// The kind of a FIFO, socket or device node, in the words of the shared MIME database.
std::optional<QString> specialFileKind(uint32_t mode)
{
    const char* type = nullptr;
    switch (mode & S_IFMT) {
    case S_IFIFO:
        type = "inode/fifo";
        break;
    case S_IFSOCK:
        type = "inode/socket";
        break;
    case S_IFBLK:
        type = "inode/blockdevice";
        break;
    case S_IFCHR:
        type = "inode/chardevice";
        break;
    default:
        return std::nullopt;
    }
    static const QMimeDatabase database;
    const QString comment = database.mimeTypeForName(QString::fromLatin1(type)).comment();
    return comment.isEmpty() ? QString::fromLatin1(type) : comment;
}

} // namespace

FileItem::FileItem(const FileURL& itemURL)
    : url(itemURL)
{
    name = nameOf(url);
    const auto values = readResourceValues(url, recordKeys);
    if (!values) {
        kind = documentKind;
        return;
    }
    isDirectory = values->isDirectory.value_or(false);
    isPackage = values->isPackage.value_or(false);
    if (values->isSymbolicLink.value_or(false)) {
        if (const auto traits = FolderLink::traits(url)) {
            isDirectory = traits->isDirectory;
            isPackage = traits->isPackage;
        }
    }
    size = values->fileSize;
    modificationDate = values->contentModificationDate;
    creationDate = values->creationDate;
    addedDate = values->addedToDirectoryDate;
    lastOpenedDate = values->contentAccessDate;
    tagColor = FileTags::primaryColor(values->tagNames);
    tagNames = values->tagNames.value_or(QStringList());
    if (values->localizedTypeDescription)
        kind = *values->localizedTypeDescription;
    else
        kind = values->isDirectory.value_or(false) ? folderKind : documentKind;
    // A pipe, a socket or a device is no document: it has its own kind, and its "size" is
    // nothing a user could copy.
    if (const std::optional<QString> special = specialFileKind(values->status.mode)) {
        kind = *special;
        size = std::nullopt;
    }
}

std::vector<FileItem> FileItem::makeCancellableListing(const std::vector<FileURL>& urls,
    const CancellationToken& cancellation)
{
    // Each chunk of URLs becomes its own small list of records and name keys, built (and its
    // memory touched) by the thread that reads it.
    struct Chunk {
        std::vector<FileItem> records;
        std::vector<QCollatorSortKey> names;
    };
    const unsigned threads = urls.size() < parallelListingThreshold ? 1 : defaultParallelThreads();
    // A large listing usually replaces one just let go of (the folder shown before it, freed in
    // the background, perhaps while the URLs were read): its memory goes back first, so the two
    // are never resident together.
    if (threads > 1)
        returnFreedMemory();
    const size_t chunkCount = (urls.size() + cancellationPollInterval - 1) / cancellationPollInterval;
    std::vector<Chunk> chunks(chunkCount);
    auto listChunk = [&](size_t index) {
        const size_t begin = index * cancellationPollInterval;
        const size_t end = std::min(urls.size(), begin + cancellationPollInterval);
        Chunk& chunk = chunks[index];
        chunk.records.reserve(end - begin);
        chunk.names.reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
            // Positions count every URL, staging folders included.
            if (!isStagingFolderName(urls[i].lastPathComponent()))
                chunk.records.emplace_back(urls[i]);
        }
        // The name keys are made after the records, not between them: they are freed once the
        // order is known, and freed memory lying between names that stay could not go back
        // to the system.
        for (const FileItem& record : chunk.records)
            chunk.names.push_back(LocalizedStandardOrder::sortKey(record.name));
    };
    const bool finished = runInParallelChunks(urls.size(), cancellationPollInterval, listChunk,
        [&] { return cancellation.isCancelled(); }, threads);
    if (!finished)
        throw CancellationError();
    cancellation.checkCancellation();

    // What was let go of while the records were read (the folder shown before is freed in the
    // background, and may take as long) goes back before the records are gathered.
    if (threads > 1)
        returnFreedMemory();
    // The chunks are gathered in listing order, each freed once taken, then the records are
    // put into sorted order in place: the listing never holds two copies of its records.
    size_t total = 0;
    for (const Chunk& chunk : chunks)
        total += chunk.records.size();
    std::vector<FileItem> records;
    std::vector<QCollatorSortKey> keys;
    records.reserve(total);
    keys.reserve(total);
    for (Chunk& chunk : chunks) {
        std::move(chunk.records.begin(), chunk.records.end(), std::back_inserter(records));
        std::move(chunk.names.begin(), chunk.names.end(), std::back_inserter(keys));
        chunk = {};
    }
    chunks = {};
    std::vector<const QCollatorSortKey*> names;
    std::vector<char> isFolder;
    names.reserve(total);
    isFolder.reserve(total);
    for (size_t i = 0; i < total; ++i) {
        names.push_back(&keys[i]);
        isFolder.push_back(records[i].isDirectory);
    }
    const std::vector<size_t> order = foldersFirstOrder(isFolder, names);
    names = {};
    keys = {};
    placeInOrder(records, order);
    if (threads > 1) {
        // Every listing thread touched memory for its records and name keys: handed back now,
        // before the records are copied into rows, it is not kept beside them.
        returnFreedMemory();
    }
    return records;
}

std::vector<FileItem> FileItem::makeListing(const std::vector<FileURL>& urls,
    const std::unordered_map<FileURL, double>& lastUsedDates, bool sorted)
{
    std::vector<FileItem> records;
    records.reserve(urls.size());
    for (const FileURL& url : urls) {
        FileItem record(url);
        if (const auto found = lastUsedDates.find(url); found != lastUsedDates.end())
            record.lastUsedDate = found->second;
        records.push_back(std::move(record));
    }
    return sorted ? foldersFirstSorted(std::move(records)) : records;
}

std::optional<QString> FileItem::version() const
{
    if (!isPackage)
        return std::nullopt;
    const auto info = bundleInfoDictionary(url);
    if (!info)
        return std::nullopt;
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const PlistValue* value = info->find(QString::fromLatin1(key));
        if (value && value->is<QString>())
            return *value->get<QString>();
    }
    return std::nullopt;
}

std::optional<QString> FileItem::finderComment(const FileURL& url, const ExtendedAttributeReader& attributes)
{
    if (url.isEmpty())
        return std::nullopt;
    const ssize_t size = attributes.size(url.path(), commentAttribute, false);
    if (size < 1 || size > maximumCommentSize)
        return std::nullopt;
    QByteArray data(qsizetype(size), '\0');
    const ssize_t read = attributes.read(url.path(), commentAttribute, data.data(), size_t(size), false);
    if (read != size)
        return std::nullopt;
    const auto value = PropertyList::read(data);
    if (!value || !value->is<QString>() || value->get<QString>()->isEmpty())
        return std::nullopt;
    return *value->get<QString>();
}

std::optional<QString> FileItem::personName(const FileURL& url, PersonKey key)
{
    const FileURL fresh = FileURL::fromPath(url.path(), url.hasDirectoryPath());
    const CloudProvider& provider = CloudProvider::current();
    const auto components = key == PersonKey::shareOwner ? provider.sharedItemOwner(fresh)
                                                         : provider.sharedItemMostRecentEditor(fresh);
    if (!components)
        return std::nullopt;
    const QString formatted = formatPersonName(*components);
    if (formatted.isEmpty())
        return std::nullopt;
    return formatted;
}

CloudState FileItem::cloudState(const FileURL& url)
{
    const FileURL fresh = FileURL::fromPath(url.path(), url.hasDirectoryPath());
    const CloudProvider& provider = CloudProvider::current();
    if (provider.isUbiquitousItem(fresh) != true)
        return CloudState::notInCloud;
    const auto status = provider.itemStatus(fresh);
    if (!status)
        return CloudState::notInCloud;
    if (status->isDownloading == true)
        return CloudState::downloading;
    if (status->downloadingStatus == CloudProvider::DownloadingStatus::notDownloaded)
        return CloudState::cloudOnly;
    return status->isUploaded == true ? CloudState::downloaded : CloudState::localChanges;
}

bool FileItem::isMedia(const FileURL& url)
{
    return ContentTypes::isImageOrMovieExtension(url.pathExtension());
}

} // namespace qs
