/*
 * Turns a path and a moment into the text of a .trashinfo record and reads such text back. Writing
 * percent-encodes the path and formats the date as local time; parsing walks the lines once,
 * decodes the path and hands the date on as raw text. That text becomes a moment only when a
 * caller passes it to the date parser. No state is kept between calls, and malformed input yields
 * an empty optional.
 */
#include "platform/files/TrashInfo.h"

#include "platform/foundation/FileURL.h"

#include <cstdio>
#include <sstream>

namespace qs::TrashInfo {

namespace {

constexpr const char* kGroupHeader = "[Trash Info]";
constexpr const char* kPathKey = "Path";
constexpr const char* kDeletionDateKey = "DeletionDate";
// The blanks the key-file syntax lets stand around the "=" of an entry.
constexpr const char* kBlanks = " \t";
// "YYYY-MM-DDThh:mm:ss" and the terminating NUL.
constexpr size_t kDateBufferSize = 20;

std::string trimmedEnd(const std::string& text)
{
    const size_t last = text.find_last_not_of(kBlanks);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string trimmedStart(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

std::string formatDeletionDate(std::time_t deletedAt)
{
    struct tm local {};
    ::localtime_r(&deletedAt, &local);
    char buffer[kDateBufferSize];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

std::optional<std::time_t> parseDeletionDate(const std::string& text)
{
    struct tm local {};
    int consumed = 0;
    // %n stores how many characters were matched, so trailing text is refused:
    // "2024-05-01T10:00:00Z" matches 19 of its 20 characters and gives nothing.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &local.tm_sec, &consumed) != 6
        || size_t(consumed) != text.size())
        return std::nullopt;
    // struct tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4.
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1; // let the time zone rules decide
    const std::time_t time = std::mktime(&local);
    if (time == std::time_t(-1))
        return std::nullopt;
    return time;
}

std::string format(const std::string& path, std::time_t deletedAt)
{
    return std::string(kGroupHeader) + "\n" + kPathKey + "=" + percentEncodePath(path) + "\n" + kDeletionDateKey + "="
        + formatDeletionDate(deletedAt) + "\n";
}

std::optional<Contents> parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    // The first Path in the group wins, even when its escapes are bad: a later good one does not
    // rescue the record. For DeletionDate the last one wins.
    std::optional<std::optional<std::string>> path; // outer: seen; inner: decoded well
    Contents contents;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Any other header ends the group, so its entries are skipped.
            inGroup = line == kGroupHeader;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        // Blanks before and after the "=" are not part of the key or the value.
        const std::string key = trimmedStart(trimmedEnd(line.substr(0, equals)));
        // Only leading blanks go; trailing ones stay part of the value.
        const std::string value = trimmedStart(line.substr(equals + 1));
        if (key == kPathKey && !path)
            path = percentDecode(value);
        else if (key == kDeletionDateKey)
            contents.deletionDate = value;
    }
    if (!path || !*path || (*path)->empty())
        return std::nullopt;
    contents.path = **path;
    return contents;
}

} // namespace qs::TrashInfo
