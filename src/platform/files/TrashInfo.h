#pragma once

#include <ctime>
#include <optional>
#include <string>

// The .trashinfo file that records where a trashed item came from and when it was trashed:
//   [Trash Info]
//   Path=<the original path, percent-encoded byte for byte>
//   DeletionDate=<local time, YYYY-MM-DDThh:mm:ss>
namespace qs::TrashInfo {

// What comes after the item's name in the info folder.
inline constexpr const char* extension = ".trashinfo";

struct Contents {
    std::string path;         // as written: absolute, or relative to the trash's top folder
    std::string deletionDate; // as written
};

// The file's text for a path (bytes, any encoding) trashed at a moment.
std::string format(const std::string& path, std::time_t deletedAt);

// The local time as DeletionDate writes it.
std::string formatDeletionDate(std::time_t deletedAt);
// The moment a DeletionDate names, read as local time; nothing for malformed text.
std::optional<std::time_t> parseDeletionDate(const std::string& text);

// Reads the [Trash Info] group; nothing when it or its Path is missing or Path has a bad
// escape. Path comes back decoded to the original bytes.
std::optional<Contents> parse(const std::string& text);

} // namespace qs::TrashInfo
