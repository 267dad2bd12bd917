#include "views/SelectionInfoJob.h"

#include "info/FileInfoReport.h"
#include "model/FolderLink.h"
#include "platform/files/ContentTypes.h"

#include <pwd.h>

#include <vector>

namespace qs::SelectionInfoJob {

namespace {

std::optional<QString> accountName(uint32_t uid)
{
    std::vector<char> buffer(4096);
    passwd record {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

Stamp stampOf(const std::optional<FileStatus>& status)
{
    if (!status)
        return {};
    return {status->modificationDate, status->statusChangeDate};
}

} // namespace

SelectionInfo::Details readDetails(const FileURL& url, const std::optional<FileStatus>& status)
{
    SelectionInfo::Details details;
    if (!status)
        return details;
    const std::optional<FolderLink::Traits> traits = FolderLink::traits(url);
    const bool isFolder = traits && traits->isDirectory && !traits->isPackage;
    details.kind = ContentTypes::kindDescription(url.lastPathComponent(),
        traits && traits->isDirectory ? FileStatus::Type::directory : status->type, traits && traits->isPackage);
    details.created = status->creationDate;
    details.permissions = int(status->mode & 0777);
    details.owner = accountName(status->uid);
    if (isFolder)
        details.volume = FileInfoReport::Facts::readVolume(url);
    return details;
}

Output run(const Input& input)
{
    Output output;
    output.cache = input.cache;
    std::vector<FileItem> records = input.found;
    for (const FileURL& url : input.missing)
        records.emplace_back(url);
    output.recordCount = records.size();
    SelectionInfo::Details details;
    if (records.size() == 1) {
        output.onlyRecord = records.front();
        const FileURL& url = records.front().url;
        const std::optional<FileStatus> status = readFileStatus(url.path(), FollowLinks::no);
        const Stamp stamp = stampOf(status);
        if (input.cache && input.cache->url == url && input.cache->stamp == stamp) {
            details = input.cache->details;
        } else {
            details = readDetails(url, status);
            output.cache = DetailsCache {url, stamp, details};
            output.detailsWereRead = true;
        }
    }
    output.info = SelectionInfo::make(records, [&details](const FileURL&) { return details; });
    return output;
}

} // namespace qs::SelectionInfoJob
