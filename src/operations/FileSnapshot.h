#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/foundation/JsonCoding.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace qs {

// What an item (and, for a folder, everything inside it) looked like at one moment: the
// identity and metadata an undo step compares before it touches the item again. Captures read
// attributes only, never contents, and do not follow symbolic links.
struct FileSnapshot {
    // The file-type names of the entries, as the attribute reader spells them.
    static inline const std::string typeDirectory = "NSFileTypeDirectory";
    static inline const std::string typeRegular = "NSFileTypeRegular";
    static inline const std::string typeSymbolicLink = "NSFileTypeSymbolicLink";
    static inline const std::string typeSocket = "NSFileTypeSocket";
    static inline const std::string typeCharacterSpecial = "NSFileTypeCharacterSpecial";
    static inline const std::string typeBlockSpecial = "NSFileTypeBlockSpecial";
    static inline const std::string typeUnknown = "NSFileTypeUnknown";

    // The limit every caller passes: it bounds the time of a capture and the size of the
    // journal records that store one. A larger tree is captured shallowly.
    static constexpr int standardMaximumEntries = 20000;

    struct Entry {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;     // for a folder, the size the file system reports for it
        double modified = 0;   // seconds since 2001-01-01 UTC, compared exactly
        uint64_t permissions = 0;
        std::string type;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Keyed by the path relative to the captured item: "" for the item, "/name" for a child,
    // "/a/b" deeper down.
    std::map<std::string, Entry> entries;
    // Absent for a full capture; true when only the item and its direct children were recorded.
    // A stored snapshot may carry false; equality tells it apart from absent.
    std::optional<bool> shallow;

    friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;

    // Captures the item's whole tree depth first; when the tree holds more than maximumEntries
    // items (the item included), only the item and its direct children. Throws the error of
    // the first item that cannot be read or folder that cannot be listed.
    static FileSnapshot capture(const FileURL& url, int maximumEntries);

    // With ignoringDevice, compares everything but the device numbers (an item on a volume that
    // was mounted again still matches), an absent `shallow` counting as false; otherwise the
    // same as ==.
    bool matches(const FileSnapshot& other, bool ignoringDevice) const;

    // The inode and type of the captured item itself.
    std::optional<std::pair<uint64_t, std::string>> rootIdentity() const;

    // {"entries": {path: {"device", "inode", "size", "modified", "permissions", "type"}},
    //  "keys": "percent", "shallow": bool only when set}; paths percent-encoded byte for byte,
    // integers exact over 64 bits.
    JsonCoding::Json toJson() const;
    // Throws JsonCoding::DecodingError when a required key is missing or of the wrong kind;
    // a missing or null "shallow" reads as absent. Without "keys", the paths are read as
    // plain text, as they were stored before.
    static FileSnapshot fromJson(const JsonCoding::Json& json);
};

} // namespace qs
