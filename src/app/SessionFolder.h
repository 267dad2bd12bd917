#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <optional>
#include <string>

namespace qs {

// How the session and the last-folder default write a folder: as its URL text
// (FileURL::absoluteString), whose percent escapes keep every byte of a name that is not valid
// UTF-8. A plain path, as written before, is still read.
namespace SessionFolder {

// The stored text of an absolute folder path. A path that is not absolute (none is written)
// stays as it is.
std::string text(const std::string& path);
// The folder path a stored text names: the decoded path of URL text, or the text itself when it
// is a plain path. URL text that does not parse is kept as it is, like any other path that
// names no folder, so the session's folder resolution replaces it.
std::string path(const std::string& text);

// The same for the default that holds the last folder shown (a string value). Nothing for an
// empty value.
QString defaultsText(const FileURL& folder);
std::optional<FileURL> fromDefaultsText(const QString& text);

} // namespace SessionFolder
} // namespace qs
