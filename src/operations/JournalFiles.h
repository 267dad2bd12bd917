#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/foundation/JsonCoding.h"

#include <QUuid>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// The file handling both journals share: one JSON file per record, named by the record's id
// in upper case, in a folder private to the user; written so that a record's name only ever
// shows a whole file that is on the disk, and read with a size cap. Every call goes through
// the file-system seam so tests can fail or stop it.
namespace JournalFiles {

// Records are named "<ID>.json"; anything else in the folder is not a record.
inline constexpr const char* extension = "json";

std::string fileName(const QUuid& id);
// Writes all of data to the open file, through the seam; throws the POSIX error with the URL's
// path.
void writeAll(int fd, const std::string& data, const FileURL& url);
// Creates the folder and any missing parents with mode 0700; throws the POSIX error.
void makeFolders(const FileURL& folder);
// Writes data to a hidden temporary file, flushes it, renames it onto name and flushes the
// folder; throws the POSIX error and leaves no temporary file behind.
void writeDurably(const FileURL& folder, const std::string& name, const std::string& data);

// Many records written with one flush for all of them, so that a batch of thousands costs
// about what its writes cost. Each record goes to its own hidden temporary file; commit then
// flushes them all, renames each onto its name and flushes the folder once. As with
// writeDurably, a record's name only ever shows a whole file that is on the disk. Temporary
// files of records not committed are removed when the batch goes away.
class DurableBatch {
public:
    // The folder must exist.
    explicit DurableBatch(FileURL folder);
    ~DurableBatch();
    DurableBatch(const DurableBatch&) = delete;
    DurableBatch& operator=(const DurableBatch&) = delete;

    // Writes one record's temporary file and answers its place in the batch; throws the POSIX
    // error and then leaves nothing behind.
    size_t add(const std::string& name, const std::string& data);
    // Takes back a record added before: it is not written.
    void drop(size_t index);
    // Flushes and names every record still in the batch; answers, by place in the batch, the
    // error of each record that is not on the disk under its name (null for those that are,
    // and for dropped ones). Never throws.
    std::vector<std::exception_ptr> commit();

private:
    struct Pending {
        std::string name;
        FileURL temporary;
        bool dropped = false;
    };
    void flushFiles(std::vector<std::exception_ptr>& errors);

    FileURL folder_;
    std::vector<Pending> pending_;
};

// Removes the hidden temporary files of writes a crash cut short: those last changed before
// `startedBefore` (seconds since 1970), so a write of this run still under way keeps its file.
// Answers how many were removed; a folder that cannot be read removes nothing. Never throws.
size_t removeLeftoverTemporaries(const FileURL& folder, double startedBefore);

// The file's bytes, or nothing when it cannot be read or is far larger than any record.
std::optional<std::string> readFile(const FileURL& url);

// The record in the JSON text, or nothing when it cannot be parsed or decoded.
template <typename Record>
std::optional<Record> decodeRecord(const std::string& text)
{
    const auto json = JsonCoding::parse(text);
    if (!json)
        return std::nullopt;
    try {
        return Record::fromJson(*json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The record in the file, or nothing when it cannot be read, parsed or decoded.
template <typename Record>
std::optional<Record> readRecord(const FileURL& url)
{
    const auto text = readFile(url);
    return text ? decodeRecord<Record>(*text) : std::nullopt;
}

} // namespace JournalFiles
} // namespace qs
