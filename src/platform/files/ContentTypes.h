#pragma once

#include "platform/files/FileStatus.h"

#include <QString>

#include <optional>
#include <string>

namespace qs {

// Content types from the shared MIME database, judged by name only (files are never read,
// so a listing costs no extra I/O). The database's facts (its patterns, each type's
// description and family) are read once per process and kept; from then on every answer
// comes from memory.
//
// Reading them touches the system's MIME files, so the program reads them in the background
// as its launch finishes (loadInBackground). Until that read has answered, a question asked on
// the GUI thread never waits: it gets the answer for an unknown type (nothing, or "Folder" for a
// folder), and the caller falls back to its own guess from the name. A question asked on any
// other thread waits for the facts, or reads them itself when nothing has started the read (a
// tool, or a test that asks about types alone).
namespace ContentTypes {

// Starts reading the facts on a background task; later calls do nothing.
void loadInBackground();
// Reads the facts now unless they are in memory; waits when another thread is reading them.
// Reads files: not for the GUI thread once a window shows.
void load();
// Whether the facts are in memory.
bool isLoaded();

// The localized kind text of an item: "Folder" for a folder (a package whose extension the
// database knows gets that type's text), the database's description for a symbolic link,
// the type of the name's extension for other items; nothing when the database has no
// type for the name (the caller falls back to its own text).
std::optional<QString> kindDescription(const std::string& name, FileStatus::Type type, bool isPackage);

// Whether the extension names an image or a movie type.
bool isImageOrMovieExtension(const std::string& extension);

// The MIME type name for a file name, judged by extension; nothing for unknown names.
std::optional<QString> mimeTypeName(const std::string& name);

} // namespace ContentTypes
} // namespace qs
