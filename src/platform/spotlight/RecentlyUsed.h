#pragma once

#include <QByteArray>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qs {

// One file of the desktop's recently-used list.
struct RecentlyUsedEntry {
    std::string path; // bytes, as the file: href encodes them
    std::optional<double> lastUsed; // seconds since 2001-01-01 UTC

    friend bool operator==(const RecentlyUsedEntry&, const RecentlyUsedEntry&) = default;
};

// The freedesktop.org recently-used list ($XDG_DATA_HOME/recently-used.xbel), which the
// desktop's applications keep. We only read it: it feeds Recents and kMDItemLastUsedDate.
// A bookmark's last use is the latest of its own stamps (added, modified, visited) and those
// of the applications that opened it. Thread-safe.
namespace RecentlyUsed {

// Lists larger than this are not read: real ones stay far below it (applications trim them).
inline constexpr qint64 maxFileSize = 16 * 1024 * 1024;

// The entries of xbel text in document order; bookmarks that are not local files are left
// out; malformed text gives what was read before the fault.
std::vector<RecentlyUsedEntry> parse(const QByteArray& xml);

// $XDG_DATA_HOME/recently-used.xbel.
std::string defaultPath();

// Reads the list at path: only a regular file of at most maxFileSize bytes, opened without
// blocking and without following a final link. Nothing when it cannot be read.
std::optional<std::vector<RecentlyUsedEntry>> read(const std::string& path);

// The entries of the default list, re-read when the file changed (identity, size or time)
// since the last call; an empty list when it cannot be read.
std::shared_ptr<const std::vector<RecentlyUsedEntry>> current();
// The last-use dates of current() by path (the newest date of a path listed twice).
std::shared_ptr<const std::unordered_map<std::string, double>> currentDates();

} // namespace RecentlyUsed
} // namespace qs
