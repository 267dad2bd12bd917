#include "model/FileItem.h"

#include "model/FileItemSort.h"
#include "model/FileTags.h"
#include "model/FolderLink.h"
#include "model/ICloudDrive.h"
#include "model/SystemApplications.h"
#include "platform/files/BundleInfo.h"
#include "platform/files/CloudProvider.h"
#include "platform/files/ContentTypes.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/files/ResourceValues.h"
#include "platform/foundation/ChunkPipeline.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <deque>
#include <string_view>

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

// Whether the URL's last component is a staging folder's name; read in place, as the listing
// asks it of every entry.
bool isStagingFolder(const FileURL& url)
{
    const std::string_view path = url.path();
    const size_t slash = path.rfind('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(stagingFolderPrefix);
}

QString nameOf(const FileURL& url)
{
    // Only a folder named Documents can be an app container's; others skip the lookup.
    if (auto appName = ICloudDrive::displayName(url))
        return *appName;
    // Only a desktop entry of an applications folder is read, for its application's name.
    if (SystemApplications::isApplicationEntry(url))
        if (const std::optional<DesktopEntry> application = SystemApplications::application(url))
            return application->name;
    return url.lastPathComponentDisplay();
}

// A run of a listing's items and what is made of them: the records, without the staging
// folders (kept apart), and the records' name keys. The items are URLs, or entries of a folder
// as read, whose URLs are made here, on the thread that makes their records, and which are
// examined through the folder's open descriptor.
struct RecordChunk {
    explicit RecordChunk(std::vector<FileURL> urls) : urls(std::move(urls)) { }
    RecordChunk(const FileURL& folder, int folderFd, DirectoryBatch entries, const std::unordered_set<std::string>* apart)
        : folder(&folder), folderFd(folderFd), entries(std::move(entries)), apart(apart)
    {
    }

    std::vector<FileURL> urls;
    const FileURL* folder = nullptr;
    int folderFd = -1;
    DirectoryBatch entries;
    const std::unordered_set<std::string>* apart = nullptr; // entry names left out unexamined
    std::vector<FileItem> records;
    LocalizedStandardOrder::SortKeys names;
    std::vector<char> isFolder;
    std::vector<FileURL> staging;
};

// Each chunk's name keys are made after its records, not between them: they are freed once
// the order is known, and freed memory lying between names that stay could not go back to
// the system. The keys and the folder flags are taken while the records are in this thread's
// cache: the order is found from them alone.
void makeRecords(RecordChunk& chunk)
{
    chunk.records.reserve(chunk.urls.size() + chunk.entries.size());
    for (FileURL& url : chunk.urls) {
        if (isStagingFolder(url))
            chunk.staging.push_back(std::move(url));
        else
            chunk.records.emplace_back(url);
    }
    chunk.urls = {};
    for (size_t i = 0; i < chunk.entries.size(); ++i) {
        const std::string_view name = chunk.entries.name(i);
        if (chunk.apart && chunk.apart->count(std::string(name)))
            continue;
        FileURL url = chunk.folder->appendingPathComponent(std::string(name), chunk.entries.isDirectory(i));
        if (name.starts_with(stagingFolderPrefix))
            chunk.staging.push_back(std::move(url));
        else
            chunk.records.emplace_back(url, chunk.folderFd);
    }
    chunk.entries = {};
    chunk.names.reserve(chunk.records.size());
    chunk.isFolder.reserve(chunk.records.size());
    for (const FileItem& record : chunk.records) {
        chunk.names.append(record.name);
        chunk.isFolder.push_back(record.isDirectory);
    }
}

// Records made on several threads as their URLs come, once there are enough of them that
// starting threads pays; cancellation is polled before each chunk.
class ListingPipeline : public ChunkPipeline<RecordChunk> {
public:
    explicit ListingPipeline(const CancellationToken& cancellation)
        : ChunkPipeline<RecordChunk>(makeRecords, parallelListingThreshold / cancellationPollInterval,
            [&cancellation] { return cancellation.isCancelled(); })
    {
    }
};

// An empty list of `count` records whose memory is already touched, on several threads: for
// a large folder, faulting its pages in one by one on one thread costs more than the moves
// that fill it.
std::vector<FileItem> emptyRecords(size_t count)
{
    std::vector<FileItem> records;
    records.reserve(count);
    char* storage = reinterpret_cast<char*>(records.data());
    constexpr size_t pageSize = 4096;
    constexpr size_t pagesPerTask = 256;
    const size_t pages = (count * sizeof(FileItem) + pageSize - 1) / pageSize;
    runInParallelChunks(pages, pagesPerTask, [&](size_t part) {
        const size_t end = std::min(pages, (part + 1) * pagesPerTask);
        for (size_t page = part * pagesPerTask; page < end; ++page)
            storage[page * pageSize] = 0;
    }, {}, pages < pagesPerTask ? 1 : 0);
    records.resize(count);
    return records;
}

// The chunks' records in one list, folders first, then by name, each moved once straight to
// its place: into `records` when the caller readied at least that many empty ones. Throws
// CancellationError when the listing was cancelled.
std::vector<FileItem> inFoldersFirstOrder(std::deque<RecordChunk>&& chunks, const CancellationToken& cancellation,
    std::vector<FileItem>&& records = {})
{
    cancellation.checkCancellation();
    size_t count = 0;
    for (const RecordChunk& chunk : chunks)
        count += chunk.records.size();
    std::vector<std::string_view> names;
    std::vector<char> isFolder;
    std::vector<FileItem*> made;
    names.reserve(count);
    isFolder.reserve(count);
    made.reserve(count);
    for (RecordChunk& chunk : chunks) {
        for (size_t i = 0; i < chunk.records.size(); ++i) {
            names.push_back(chunk.names[i]);
            isFolder.push_back(chunk.isFolder[i]);
            made.push_back(&chunk.records[i]);
        }
    }
    const std::vector<size_t> order = foldersFirstOrder(isFolder, names);
    if (records.size() < order.size())
        records = emptyRecords(order.size());
    records.resize(order.size());
    const unsigned threads = order.size() < parallelListingThreshold ? 1 : 0;
    constexpr size_t movesPerTask = 8192;
    runInParallelChunks(order.size(), movesPerTask, [&](size_t part) {
        const size_t end = std::min(order.size(), (part + 1) * movesPerTask);
        for (size_t position = part * movesPerTask; position < end; ++position)
            records[position] = std::move(*made[order[position]]);
    }, {}, threads);
    // What is left of the chunks (moved-from records, name keys) is let go of in parallel too.
    runInParallelChunks(chunks.size(), 1, [&](size_t chunk) {
        chunks[chunk].records = {};
        chunks[chunk].names = {};
        chunks[chunk].isFolder = {};
    }, {}, threads);
    return records;
}

// The facts of one record from its resource values; an item that could not be examined gets
// "Document" and nothing else.
void takeValues(FileItem& item, const std::optional<ResourceValues>& values)
{
    if (!values) {
        item.kind = documentKind;
        return;
    }
    item.isDirectory = values->isDirectory.value_or(false);
    item.isPackage = values->isPackage.value_or(false);
    if (values->isSymbolicLink.value_or(false)) {
        if (const auto traits = FolderLink::traits(item.url)) {
            item.isDirectory = traits->isDirectory;
            item.isPackage = traits->isPackage;
        }
    }
    item.size = values->fileSize;
    item.modificationDate = values->contentModificationDate;
    item.creationDate = values->creationDate;
    item.addedDate = values->addedToDirectoryDate;
    item.lastOpenedDate = values->contentAccessDate;
    item.tagColor = FileTags::primaryColor(values->tagNames);
    item.tagNames = values->tagNames.value_or(QStringList());
    if (values->localizedTypeDescription)
        item.kind = *values->localizedTypeDescription;
    else
        item.kind = values->isDirectory.value_or(false) ? folderKind : documentKind;
    // A pipe, a socket or a device is no document: it has its own kind, and its "size" is
    // nothing a user could copy.
    if (const std::optional<QString> special = ContentTypes::specialFileKind(values->status.mode)) {
        item.kind = *special;
        item.size = std::nullopt;
    }
}

} // namespace

FileItem::FileItem(const FileURL& itemURL)
    : url(itemURL)
{
    name = nameOf(url);
    takeValues(*this, readResourceValues(url, recordKeys));
}

FileItem FileItem::waitingOnDisk(const FileURL& url)
{
    FileItem item;
    item.url = url.asDirectory(true);
    item.name = nameOf(item.url);
    item.kind = folderKind;
    item.isDirectory = true;
    item.isWaitingOnDisk = true;
    return item;
}

FileItem::FileItem(const FileURL& itemURL, int folderFd)
    : url(itemURL)
{
    name = nameOf(url);
    takeValues(*this, readResourceValuesAt(folderFd, url, recordKeys));
}

std::vector<FileItem> FileItem::makeCancellableListing(const std::vector<FileURL>& urls,
    const CancellationToken& cancellation)
{
    ListingPipeline pipeline(cancellation);
    for (size_t begin = 0; begin < urls.size(); begin += cancellationPollInterval)
        pipeline.add(RecordChunk(std::vector<FileURL>(urls.begin() + long(begin),
            urls.begin() + long(std::min(urls.size(), begin + cancellationPollInterval)))));
    return inFoldersFirstOrder(pipeline.finish(), cancellation);
}

std::vector<FileItem> FileItem::makeCancellableListing(const FileURL& folder, HiddenFiles hidden,
    const CancellationToken& cancellation, std::vector<FileURL>* stagingFolders,
    const std::unordered_set<std::string>* examinedApart)
{
    // Declared first, so the folder stays open until the pipeline's threads are done with it.
    const FileDescriptor folderFd = openDirectory(folder);
    ListingPipeline pipeline(cancellation);
    size_t entryCount = 0;
    readDirectoryBatches(folderFd.get(), folder, hidden, cancellationPollInterval, [&](DirectoryBatch&& entries) {
        entryCount += entries.size();
        pipeline.add(RecordChunk(folder, folderFd.get(), std::move(entries), examinedApart));
        return !cancellation.isCancelled();
    });
    // While the other threads still make records, this one readies the list they go to, so that
    // faulting in its memory is not left until after the last record. Staging folders leave a
    // few spare ones at its end.
    std::vector<FileItem> records;
    if (pipeline.parallel() && !cancellation.isCancelled())
        records.resize(entryCount);
    std::deque<RecordChunk> chunks = pipeline.finish();
    if (stagingFolders)
        for (RecordChunk& chunk : chunks)
            stagingFolders->insert(stagingFolders->end(), chunk.staging.begin(), chunk.staging.end());
    return inFoldersFirstOrder(std::move(chunks), cancellation, std::move(records));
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
