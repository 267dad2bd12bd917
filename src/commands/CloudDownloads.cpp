/*
 * Reads each item's cloud state from FileItem and sends the current CloudProvider one request per
 * item that qualifies. Both kinds of request go through one helper that turns an exception into a
 * line of text, so a refusal does not keep later items from being tried. Nothing is kept between
 * calls, and an empty optional means no request was sent.
 */
#include "commands/CloudDownloads.h"

#include "model/FileItem.h"
#include "platform/files/CloudProvider.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Tasks.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace qs::CloudDownloads {

namespace {

// Sends one request; a refusal becomes the item's line ("name: error text").
std::optional<QString> failureOfRequest(const FileURL& item, const std::function<void(const FileURL&)>& request)
{
    QString reason;
    try {
        request(item);
        // No value says only that the request threw nothing; stillPending tells whether a download
        // is still under way.
        return std::nullopt;
    } catch (const Error& error) {
        reason = error.message();
    } catch (const std::exception& error) {
        reason = QString::fromLocal8Bit(error.what());
    }
    return item.lastPathComponentDisplay() + QStringLiteral(": ") + reason;
}

} // namespace

std::optional<Downloads> startDownloads(const std::vector<FileURL>& selection)
{
    std::vector<FileURL> cloudOnly;
    for (const FileURL& url : selection)
        if (FileItem::cloudState(url) == CloudState::cloudOnly)
            cloudOnly.push_back(url);
    if (cloudOnly.empty())
        return std::nullopt;

    const CloudProvider& provider = CloudProvider::current();
    Downloads downloads;
    // With A and C only in the cloud, B downloaded and C refused, started holds A, failureLines
    // holds C's line, and B is in neither.
    for (const FileURL& url : cloudOnly) {
        if (auto failure = failureOfRequest(url, [&](const FileURL& u) { provider.startDownloading(u); }))
            downloads.failureLines.append(*failure);
        else
            downloads.started.push_back(url);
    }
    return downloads;
}

std::optional<QStringList> removeDownloads(const std::vector<FileURL>& selection)
{
    // all_of is true for an empty list, so without the first test an empty selection would answer
    // no lines, the same as every copy removed.
    const bool everyOneDownloaded = !selection.empty()
        && std::all_of(selection.begin(), selection.end(),
               [](const FileURL& url) { return FileItem::cloudState(url) == CloudState::downloaded; });
    if (!everyOneDownloaded)
        return std::nullopt;

    const CloudProvider& provider = CloudProvider::current();
    QStringList lines;
    for (const FileURL& url : selection) {
        // The first check is a moment ago; changes made since must not be thrown away.
        if (FileItem::cloudState(url) != CloudState::downloaded) {
            lines.append(keptWithChangesLine(url));
            continue;
        }
        if (auto failure = failureOfRequest(url, [&](const FileURL& u) { provider.evict(u); }))
            lines.append(*failure);
    }
    return lines;
}

std::vector<FileURL> stillPending(const std::vector<FileURL>& items)
{
    std::vector<FileURL> pending;
    for (const FileURL& url : items) {
        // Checked before each state read, so a cancelled task need not go through the whole list.
        Task::checkCancellation();
        const CloudState state = FileItem::cloudState(url);
        if (state == CloudState::cloudOnly || state == CloudState::downloading)
            pending.push_back(url);
    }
    return pending;
}

QString keptWithChangesLine(const FileURL& item)
{
    return item.lastPathComponentDisplay()
        + QStringLiteral(": it has changes iCloud has not received yet, so its download was kept.");
}

} // namespace qs::CloudDownloads
