/*
 * Converts a folder path to URL text for storage and back, with a second pair of functions
 * wrapping this for the defaults. Reading tells the stored forms apart by the "file:" prefix,
 * which an absolute path, starting with a slash, cannot have.
 */
#include "app/SessionFolder.h"

namespace qs::SessionFolder {

namespace {

const std::string urlScheme = "file:";

bool isURLText(const std::string& text)
{
    return text.compare(0, urlScheme.size(), urlScheme) == 0;
}

} // namespace

std::string text(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return path;
    return FileURL::fromPath(path, true).absoluteString();
}

std::string path(const std::string& text)
{
    if (!isURLText(text))
        return text;
    const std::optional<FileURL> url = FileURL::fromAbsoluteString(text);
    return url ? url->path() : text;
}

QString defaultsText(const FileURL& folder)
{
    return QString::fromStdString(text(folder.path()));
}

std::optional<FileURL> fromDefaultsText(const QString& text)
{
    const std::string folder = path(text.toStdString());
    // URL text that failed to parse comes back from path() still starting with "file:", so this
    // test turns it away too.
    if (folder.empty() || folder.front() != '/')
        return std::nullopt;
    return FileURL::fromPath(folder, true);
}

} // namespace qs::SessionFolder
