/*
 * Turns the records of replace operations into JSON files and back. Saving encodes a record and
 * writes it under a name made from its id; loading decodes what the folder holds and sorts it;
 * pruning is built on loading and removing. Nothing is kept in memory between calls, so the folder
 * passed in is the only link between them, and a record is found again only through the folder it
 * was saved in.
 */
#include "operations/ReplacementJournal.h"

#include "app/AppIdentity.h"
#include "operations/JournalFiles.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/PosixError.h"
#include "platform/foundation/ApplicationSupport.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace qs::ReplacementJournal {

using JsonCoding::Json;
using namespace JournalFiles;

Json Record::toJson() const
{
    Json json{
        {"id", JsonCoding::encodeUUID(id)},
        {"date", JsonCoding::encodeDate(date)},
        {"source", JsonCoding::encodeURL(source)},
        {"destination", JsonCoding::encodeURL(destination)},
        {"copying", copying},
        {"state", JsonCoding::encodeString(state)},
    };
    // The keys of empty optionals are left out of the object; fromJson accepts that for these
    // three and requires the others.
    if (displaced)
        json["displaced"] = JsonCoding::encodeURL(*displaced);
    if (displacedSnapshot)
        json["displacedSnapshot"] = displacedSnapshot->toJson();
    if (note)
        json["note"] = JsonCoding::encodeString(*note);
    return json;
}

Record Record::fromJson(const Json& json)
{
    JsonCoding::requireObject(json, "record");
    Record record;
    record.id = JsonCoding::requireUUID(json, "id");
    record.date = JsonCoding::requireDouble(json, "date");
    record.source = JsonCoding::requireURL(json, "source");
    record.destination = JsonCoding::requireURL(json, "destination");
    record.copying = JsonCoding::requireBool(json, "copying");
    record.displaced = JsonCoding::optionalURL(json, "displaced");
    // Taken as free text and not checked against State, so an unknown state still loads, and prune
    // then keeps the record.
    record.state = JsonCoding::requireString(json, "state");
    // An explicit null counts as no snapshot, just like an absent key, and never reaches
    // FileSnapshot::fromJson.
    if (const Json* snapshot = JsonCoding::optionalMember(json, "displacedSnapshot"); snapshot && !snapshot->is_null())
        record.displacedSnapshot = FileSnapshot::fromJson(*snapshot);
    if (const Json* note = JsonCoding::optionalMember(json, "note"))
        record.note = JsonCoding::decodeString(*note);
    return record;
}

FileURL standardFolder()
{
    return ApplicationSupport::folder(AppIdentity::bundleIdentifier).appendingPathComponent(std::string(folderName), true);
}

void save(const Record& record, const FileURL& folder)
{
    makeFolders(folder);
    // The id alone picks the file, so saving a record again with a new state replaces its earlier
    // file instead of adding a second one.
    writeDurably(folder, fileName(record.id), JsonCoding::serialize(record.toJson()));
}

std::vector<Record> load(const FileURL& folder)
{
    FileSystem& fs = FileSystem::current();
    struct stat status {};
    // Only ENOENT means an empty journal. Any other failure goes on to the open below, so a folder
    // that exists but cannot be listed throws instead of passing for an empty one.
    if (fs.statAt(AT_FDCWD, folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return {};
    FileDescriptor directory(fs.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    std::vector<std::string> names;
    if (!directory.isOpen() || fs.readDirectory(directory.get(), names) != 0)
        throwPosixError(errno, folder.path());

    std::vector<Record> records;
    for (const std::string& name : names) {
        const FileURL url = folder.appendingPathComponent(name);
        if (url.pathExtension() != extension)
            continue;
        if (auto record = readRecord<Record>(url))
            records.push_back(std::move(*record));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.date > b.date; });
    return records;
}

void remove(const Record& record, const FileURL& folder)
{
    FileSystem::current().unlinkAt(AT_FDCWD, folder.appendingPathComponent(fileName(record.id)).c_str(), 0);
}

int prune(double olderThan, const FileURL& folder, double now)
{
    std::vector<Record> records;
    try {
        records = load(folder);
    } catch (...) {
        // The caller gets the same 0 for a journal that cannot be listed as for one with nothing
        // old enough.
        return 0;
    }
    int removed = 0;
    for (const Record& record : records) {
        const bool finished = record.state == State::completed || record.state == State::rolledBack;
        // The age runs from the start of the operation, not its end. With olderThan 7776000, a
        // finished record exactly 7776000 seconds old stays and one of 7776001 goes; an unfinished
        // one stays at any age.
        if (finished && now - record.date > olderThan) {
            remove(record, folder);
            ++removed;
        }
    }
    return removed;
}

} // namespace qs::ReplacementJournal
