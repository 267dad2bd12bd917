#pragma once

#include "model/CloudState.h"
#include "model/PackedOptional.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/CancellationToken.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/Tasks.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qs {

// One row of any file view or search result, built from one resource-value request of its
// URL, so it can be made on any thread. Everything but lastUsedDate is fixed at creation.
// Dates are seconds since 2001-01-01 UTC. Records are equal when their URLs are equal.
//
// A large folder holds one record per entry, each copied into its row of the list, so the
// record is kept small: texts are shared (URL, kind) or implicitly shared copies, and values
// that may be missing (numbers, the tag colour) keep "none" in their own space.
struct FileItem {
    FileURL url;
    QString name;
    QStringList tagNames;
    QString kind;
    OptionalByteCount size; // logical size; folders have none
    OptionalDate modificationDate;
    OptionalDate creationDate;
    OptionalDate addedDate;
    OptionalDate lastOpenedDate;
    OptionalDate lastUsedDate; // set only by makeListing, from Recents
    OptionalTagColor tagColor;
    bool isDirectory = false;
    bool isPackage = false;
    // A mount point that did not answer when its folder was listed: listed by name as a folder,
    // its facts unknown until its file system answers.
    bool isWaitingOnDisk = false;

    FileItem() = default;
    // Reads the item's facts; never fails (an unreadable item gets its name, "Document"
    // and nothing else).
    explicit FileItem(const FileURL& url);
    // The same for an entry of the open folder folderFd (the URL's folder), examined by name.
    FileItem(const FileURL& url, int folderFd);

    friend bool operator==(const FileItem& a, const FileItem& b) { return a.url == b.url; }

    // Whether b is a copy of this very record (not merely one of the same URL): records never
    // change once made, so copies share their URL's and name's storage and nothing else does.
    bool isCopyOf(const FileItem& b) const
    {
        return url.sharesPathWith(b.url) && name.constData() == b.name.constData();
    }

    // The records of a folder's entries without the file operations' staging folders,
    // folders first, then by name. Cancellation (by default the running background task's)
    // is polled every few hundred URLs and once at the end; a cancelled listing throws
    // CancellationError and returns nothing.
    static std::vector<FileItem> makeCancellableListing(const std::vector<FileURL>& urls,
        const CancellationToken& cancellation = Task::currentToken());
    // The same for the entries of the folder, read while other threads already make the
    // records of the first ones. The staging folders among them are added to stagingFolders
    // when given; the entries named in examinedApart are left out unexamined (their caller
    // examines them). Throws a posix Error when the folder cannot be read.
    static std::vector<FileItem> makeCancellableListing(const FileURL& folder, HiddenFiles hidden,
        const CancellationToken& cancellation = Task::currentToken(), std::vector<FileURL>* stagingFolders = nullptr,
        const std::unordered_set<std::string>* examinedApart = nullptr);
    // The record of a mount point whose file system has not answered (see isWaitingOnDisk).
    static FileItem waitingOnDisk(const FileURL& url);

    // The records of a search, saved-search or Recents result, each with its last-used
    // date from the table when it has one; sorted folders first by name, or in the given
    // order when `sorted` is false.
    static std::vector<FileItem> makeListing(const std::vector<FileURL>& urls,
        const std::unordered_map<FileURL, double>& lastUsedDates, bool sorted);

    // The bundle version of a package: its short version string, else its build version.
    std::optional<QString> version() const;

    // The item's Spotlight comment, kept in an extended attribute as a property list.
    static std::optional<QString> finderComment(const FileURL& url,
        const ExtendedAttributeReader& attributes = ExtendedAttributeReader::system());

    enum class PersonKey { shareOwner, shareMostRecentEditor };
    // The formatted name of a shared cloud item's owner or most recent editor.
    static std::optional<QString> personName(const FileURL& url, PersonKey key);

    static CloudState cloudState(const FileURL& url);

    // Whether the URL's extension names an image or a movie type; the file is not read.
    static bool isMedia(const FileURL& url);
};

// The prefix of the hidden staging folders that the file operations create; listings
// leave such folders out.
inline constexpr const char* stagingFolderPrefix = ".quillstack-operation-";

} // namespace qs
