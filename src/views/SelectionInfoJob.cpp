/*
 * Gathers the records of a selection and makes its SelectionInfo. run joins the records found
 * already, those picked from the shown items by number or by URL, and new ones made from URLs
 * without a record. Only when exactly one record results does it read the file's status and take
 * the details from the cache or from readDetails. The output carries the cache on for the next
 * run.
 */
#include "views/SelectionInfoJob.h"

#include "info/FileInfoReport.h"
#include "model/FolderLink.h"
#include "platform/files/ContentTypes.h"

#include <pwd.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qs::SelectionInfoJob {

namespace {

// The strings of the found entry lie in the local buffer, so the name is copied into a QString
// before returning. An unknown user and a failed lookup both give nothing.
std::optional<QString> accountName(uint32_t uid)
{
    std::vector<char> buffer(4096);
    passwd record {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

// The records of the URLs in the shown items, the first of each URL; the URLs without one
// are left for reading, up to the limit.
void lookUpRecords(const std::vector<FileURL>& urls, const FileItemList& shown, std::vector<FileItem>& records,
                   std::vector<FileURL>& missing)
{
    std::unordered_map<FileURL, size_t> index;
    index.reserve(shown.size());
    // Walks backwards so that the first of several equal URLs wins: with the same URL at 5 and 2,
    // the entry for 5 is overwritten by 2.
    for (size_t number = shown.size(); number-- > 0;)
        index[shown[number].url] = number;
    std::unordered_set<FileURL> seen;
    for (const FileURL& url : urls) {
        if (!seen.insert(url).second)
            continue;
        if (const auto found = index.find(url); found != index.end())
            records.push_back(shown[found->second]);
        else if (missing.size() < missingRecordLimit)
            missing.push_back(url);
    }
}

// The status change date also moves when only the mode or owner changes, which leaves the
// modification date as it was.
Stamp stampOf(const std::optional<FileStatus>& status)
{
    if (!status)
        return {};
    return {status->modificationDate, status->statusChangeDate};
}

} // namespace

SelectionInfo::Details readDetails(const FileURL& url, const std::optional<FileStatus>& status,
    const DesktopApplicationIndex* applications)
{
    SelectionInfo::Details details;
    if (!status)
        return details;
    const std::optional<FolderLink::Traits> traits = FolderLink::traits(url);
    // A package is a directory but not a folder here: it is asked for an application, not for a
    // volume.
    const bool isFolder = traits && traits->isDirectory && !traits->isPackage;
    // A name the database has no type for is a document, as in the list.
    details.kind = ContentTypes::kindDescription(url.lastPathComponent(),
        traits && traits->isDirectory ? FileStatus::Type::directory : status->type, traits && traits->isPackage,
        status->mode)
                       .value_or(QStringLiteral("Document"));
    details.created = status->creationDate;
    // Only the nine permission bits are kept: 04755 becomes 0755.
    details.permissions = int(status->mode & 0777);
    details.owner = accountName(status->uid);
    if (isFolder) {
        details.volume = FileInfoReport::Facts::readVolume(url);
    } else if (applications) {
        const std::vector<DesktopEntry> found = applications->applicationsFor(
            DesktopApplicationIndex::mimeTypesOf(url.path(), traits && traits->isDirectory));
        if (!found.empty())
            details.opensWith = found.front().name;
    }
    return details;
}

Output run(const Input& input)
{
    Output output;
    // Passed on unchanged unless new details are read, so selecting several items does not lose
    // the details cached for one.
    output.cache = input.cache;
    std::vector<FileItem> records = input.found;
    for (int number : input.shownNumbers)
        if (number >= 0 && size_t(number) < input.shown.size())
            records.push_back(input.shown[size_t(number)]);
    std::vector<FileURL> missing = input.missing;
    if (input.lookedUp)
        lookUpRecords(*input.lookedUp, input.shown, records, missing);
    for (const FileURL& url : missing)
        records.emplace_back(url);
    output.recordCount = records.size();
    SelectionInfo::Details details;
    if (records.size() == 1) {
        output.onlyRecord = records.front();
        const FileURL& url = records.front().url;
        const std::optional<FileStatus> status = readFileStatus(url.path(), FollowLinks::no);
        const Stamp stamp = stampOf(status);
        // Both must match: the URL alone would keep stale details after the file changed.
        if (input.cache && input.cache->url == url && input.cache->stamp == stamp) {
            details = input.cache->details;
        } else {
            details = readDetails(url, status, input.applications.get());
            output.cache = DetailsCache {url, stamp, details};
            output.detailsWereRead = true;
        }
    }
    // The source ignores its URL because make asks only for a single record, the one the details
    // were filled for. It refers to the local variable and is valid only during this call.
    output.info = SelectionInfo::make(records, [&details](const FileURL&) { return details; });
    return output;
}

} // namespace qs::SelectionInfoJob
