#pragma once

#include "platform/files/FileStatus.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace qs {

// Content types from the shared MIME database, judged by name only (files are never read,
// so a listing costs no extra I/O). Answers are cached per extension; the cache is shared
// by all threads.
namespace ContentTypes {

// The localized kind text of an item: "Folder" for a folder (a package whose extension the
// database knows gets that type's text), the database's description for a symbolic link,
// the type of the name's extension for other items; nothing when the database has no
// type for the name (the caller falls back to its own text). A FIFO, a socket or a device node
// (told by the file type bits of mode, as stat gives them) has its special kind whatever its name.
std::optional<QString> kindDescription(const std::string& name, FileStatus::Type type, bool isPackage, uint32_t mode);

// The kind of a FIFO, socket or device node in the words of the shared MIME database (the same
// text in the list, the preview, the selection panel and Get Info); nothing for other types.
std::optional<QString> specialFileKind(uint32_t mode);

// Whether the extension names an image or a movie type.
bool isImageOrMovieExtension(const std::string& extension);

// The MIME type name for a file name, judged by extension; nothing for unknown names.
std::optional<QString> mimeTypeName(const std::string& name);

} // namespace ContentTypes
} // namespace qs
