/*
 * Stores trash records in command files and finds them through links named by a hash of the place.
 * Writing goes files first and links second, so that a link appears only after the data it names;
 * unlinking goes the other way, links first and then the files nothing names. Readers start from a
 * link, take the command file's name from it with linkedCommand and let CommandFiles decode that
 * file. Failures travel as values: write answers one exception pointer per record, while the
 * reading side answers null or nothing.
 */
#include "operations/TrashRecordFiles.h"

#include "operations/JournalFiles.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <span>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::TrashRecordFiles {

namespace {

using JsonCoding::Json;
using namespace JournalFiles;

constexpr const char* kCommands = "Commands";
constexpr const char* kPlaces = "Places";
// Links name their file relative to their own folder, so that they resolve; short enough to
// be kept inside the link's inode.
constexpr const char* kLinkPrefix = "../Commands/";
// A command file holds at most this many records, so that putting back one item of a large
// command reads a few hundred KiB, not all of it.
constexpr size_t kRecordsPerFile = 4096;

// The JSON of a command file.
struct CommandFile {
    std::vector<Record> records;

    // The JSON of a file holding these records (a part of a command's, which it does not copy).
    static Json toJson(std::span<const Record> records)
    {
        Json list = Json::array();
        for (const Record& record : records)
            list.push_back(record.toJson());
        return Json{{"records", std::move(list)}};
    }
    // One record that does not decode throws out of the loop, so a command file is read whole or
    // not at all.
    static CommandFile fromJson(const Json& json)
    {
        JsonCoding::requireObject(json, "trash command");
        CommandFile file;
        for (const Json& record : JsonCoding::requireArray(json, "records"))
            file.records.push_back(Record::fromJson(record));
        return file;
    }
};

// Throws and catches at once to turn an errno into an exception pointer, which write can store per
// record while it goes on with the others.
std::exception_ptr posixFailure(int errnum, const std::string& path)
{
    try {
        throwPosixError(errnum, path);
    } catch (...) {
        return std::current_exception();
    }
}

// Points the place's link at the command file: a link there before goes first (it names the
// record of an item that has left that place since), unless it is kept. Answers errno, 0 when
// linked or kept.
int link(int places, const std::string& name, const std::string& target, bool keeping)
{
    FileSystem& fs = FileSystem::current();
    if (fs.symlinkAt(target.c_str(), places, name.c_str()) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    if (keeping)
        return 0;
    // An entry that vanished in the meantime (ENOENT) is as good as removed, since the name is
    // free for the new link either way.
    if (fs.unlinkAt(places, name.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    return fs.symlinkAt(target.c_str(), places, name.c_str()) == 0 ? 0 : errno;
}

bool entryExists(const FileURL& url)
{
    // Looks at the entry itself, not at a link's target, so a dangling symbolic link in the Trash
    // still counts as an item that is there.
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool isFolder(const FileURL& url)
{
    // Unlike entryExists this follows links, so a trash folder that is itself a link to a folder
    // counts as present.
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool LeftTheTrash::operator()(const FileURL& place)
{
    if (entryExists(place))
        return false;
    const FileURL holder = place.deletingLastPathComponent();
    // The entry starts as false and is filled in only when new, so later places in the same folder
    // reuse the first answer, even if the folder comes or goes meanwhile.
    const auto [found, isNew] = trashFolders_.try_emplace(TrashJournal::key(holder), false);
    if (isNew)
        found->second = isFolder(holder);
    return found->second;
}

FileURL commandsFolder(const FileURL& journal)
{
    return journal.appendingPathComponent(std::string(kCommands), true);
}

FileURL placesFolder(const FileURL& journal)
{
    return journal.appendingPathComponent(std::string(kPlaces), true);
}

std::string linkName(const std::string& place)
{
    // The digest gives 40 hex characters with no slash, so a path of any length makes a valid file
    // name. It cannot be turned back into the place, which is why recordOfLink hashes the records'
    // places to match a link.
    return QCryptographicHash::hash(QByteArray::fromStdString(place), QCryptographicHash::Sha1).toHex().toStdString();
}

FileDescriptor openFolder(const FileURL& folder)
{
    return FileDescriptor(FileSystem::current().openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<std::string> linkedCommand(int places, const std::string& linkName)
{
    char buffer[256];
    const ssize_t count = FileSystem::current().readlinkAt(places, linkName.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target silently and adds no terminating zero. A count that fills the
    // buffer may therefore be a cut target and is refused: 255 bytes pass, 256 do not.
    if (count <= 0 || size_t(count) >= sizeof buffer)
        return std::nullopt;
    const std::string target(buffer, size_t(count));
    const std::string prefix = kLinkPrefix;
    // Only a plain name directly in the commands folder is accepted, because callers join the
    // result to that folder and unlink may delete the file. "../Commands/a.json" gives "a.json";
    // "../Commands/x/a.json" gives nothing.
    if (!target.starts_with(prefix) || target.find('/', prefix.size()) != std::string::npos)
        return std::nullopt;
    return target.substr(prefix.size());
}

CommandFiles::CommandFiles(const FileURL& journal) : folder_(commandsFolder(journal)) {}

const std::vector<Record>* CommandFiles::records(const std::string& name)
{
    auto found = read_.find(name);
    if (found == read_.end()) {
        std::optional<std::vector<Record>> records;
        if (auto file = readRecord<CommandFile>(folder_.appendingPathComponent(name)))
            records = std::move(file->records);
        // A failed read is kept too, as an empty optional, so a bad file is not tried again for
        // each of its places. Pointers handed out stay valid as the map grows, because
        // unordered_map does not move its elements.
        found = read_.emplace(name, std::move(records)).first;
    }
    return found->second ? &*found->second : nullptr;
}

std::optional<Record> CommandFiles::recordOf(const std::string& name, const std::string& place)
{
    const std::vector<Record>* all = records(name);
    if (!all)
        return std::nullopt;
    // Searched from the back so that the last record of a place wins, the same choice recordOfLink
    // makes.
    for (auto record = all->rbegin(); record != all->rend(); ++record)
        if (TrashJournal::key(record->trashedAt) == place)
            return *record;
    return std::nullopt;
}

const Record* CommandFiles::recordOfLink(const std::string& name, const std::string& link)
{
    const std::vector<Record>* all = records(name);
    if (!all)
        return nullptr;
    auto [index, isNew] = linked_.try_emplace(name);
    if (isNew) {
        index->second.reserve(all->size());
        // Assignment lets a later record overwrite an earlier one of the same place: if records 2
        // and 7 share a place, the index keeps 7.
        for (size_t number = 0; number < all->size(); ++number)
            index->second[linkName(TrashJournal::key((*all)[number].trashedAt))] = number;
    }
    const auto found = index->second.find(link);
    return found == index->second.end() ? nullptr : &(*all)[found->second];
}

std::vector<std::exception_ptr> write(const std::vector<Record>& records, const FileURL& journal, bool keepingLinks)
{
    std::vector<std::exception_ptr> errors(records.size());
    if (records.empty())
        return errors;
    const FileURL commands = commandsFolder(journal);
    std::vector<std::string> names; // by file of the batch
    {
        DurableBatch batch(commands);
        try {
            for (size_t first = 0; first < records.size(); first += kRecordsPerFile) {
                const size_t count = std::min(records.size() - first, kRecordsPerFile);
                // Each part gets a fresh name, so existing command files are not rewritten. 10000
                // records make three files, of 4096, 4096 and 1808 records.
                names.push_back(fileName(QUuid::createUuid()));
                batch.add(names.back(), JsonCoding::serialize(CommandFile::toJson(std::span(records).subspan(first, count))));
            }
        } catch (...) {
            // Nothing has been committed or linked yet, so the one failure stands for every
            // record.
            std::fill(errors.begin(), errors.end(), std::current_exception());
            return errors;
        }
        const std::vector<std::exception_ptr> written = batch.commit();
        // Each record takes the outcome of the file that holds it: record 5000 is in file 5000 /
        // 4096 = 1, the second. A file that failed costs only its own records their links.
        for (size_t index = 0; index < records.size(); ++index)
            errors[index] = written[index / kRecordsPerFile];
    }

    const FileURL placesURL = placesFolder(journal);
    FileDescriptor places = openFolder(placesURL);
    if (!places.isOpen()) {
        const std::exception_ptr failure = posixFailure(errno, placesURL.path());
        for (std::exception_ptr& error : errors)
            if (!error)
                error = failure;
        return errors;
    }
    bool linkedAny = false;
    for (size_t index = 0; index < records.size(); ++index) {
        // Linking this record would replace a link that may still work with one to a file that was
        // not stored.
        if (errors[index])
            continue;
        const std::string name = linkName(TrashJournal::key(records[index].trashedAt));
        if (const int error = link(places.get(), name, kLinkPrefix + names[index / kRecordsPerFile], keepingLinks))
            errors[index] = posixFailure(error, placesURL.appendingPathComponent(name).path());
        else
            linkedAny = true;
    }
    // The links are on the disk once their folder is.
    if (linkedAny && FileSystem::current().fsync(places.get()) != 0) {
        // The flush covers the folder as a whole, so its failure cannot be pinned on one link:
        // every record without an error of its own gets this one.
        const std::exception_ptr failure = posixFailure(errno, placesURL.path());
        for (std::exception_ptr& error : errors)
            if (!error)
                error = failure;
    }
    return errors;
}

// Works in two passes. All links go first, while the names of their command files are collected in
// a set; then each of those files is examined once, however many of its places were given.
int unlink(const std::vector<std::string>& places, const FileURL& journal)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor links = openFolder(placesFolder(journal));
    if (!links.isOpen())
        return 0;
    int removed = 0;
    std::unordered_set<std::string> named; // the command files the removed links named
    for (const std::string& place : places) {
        const std::string name = linkName(place);
        const std::optional<std::string> command = linkedCommand(links.get(), name);
        // A place given twice counts once, since its link is already gone the second time. A link
        // that could not be removed does not put its command file up for deletion.
        if (command && fs.unlinkAt(links.get(), name.c_str(), 0) == 0) {
            ++removed;
            named.insert(*command);
        }
    }
    CommandFiles commands(journal);
    FileDescriptor folder = openFolder(commandsFolder(journal));
    for (const std::string& command : named) {
        const std::vector<Record>* records = commands.records(command);
        if (!records || !folder.isOpen())
            continue; // left for the pruning
        // Asks the links of all the file's records, not just the removed ones. If one item of
        // three is put back, the other two links still name the file and it stays. A place that
        // has since been linked to a newer command file does not hold the old one back.
        const bool stillNamed = std::any_of(records->begin(), records->end(), [&](const Record& record) {
            return linkedCommand(links.get(), linkName(TrashJournal::key(record.trashedAt))) == command;
        });
        if (!stillNamed)
            fs.unlinkAt(folder.get(), command.c_str(), 0);
    }
    return removed;
}

std::vector<StoredRecord> loadSingleRecords(const FileURL& journal)
{
    FileSystem& fs = FileSystem::current();
    FileDescriptor directory = openFolder(journal);
    std::vector<std::string> names;
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        return {};
    std::vector<StoredRecord> records;
    for (const std::string& name : names) {
        const FileURL url = journal.appendingPathComponent(name);
        // This also passes over the Commands and Places folders, which lie beside the single
        // record files.
        if (url.pathExtension() != extension)
            continue;
        if (auto record = readRecord<Record>(url))
            records.push_back({name, std::move(*record)});
    }
    // The sort is stable, so records of equal date keep the order in which the folder listed them.
    std::stable_sort(records.begin(), records.end(),
                     [](const StoredRecord& a, const StoredRecord& b) { return a.record.date > b.record.date; });
    return records;
}

} // namespace qs::TrashRecordFiles
