#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qs {

// The work of the pane's two cloud commands, Download Now and Remove Download, apart from the
// pane: each reads the items' cloud states and sends the provider its requests, one item at a
// time. They ask the provider, which may wait on its service, so the pane runs them in the
// background and shows what they answer.
namespace CloudDownloads {

// The titles of the reports.
inline const QString downloadFailuresTitle = QStringLiteral("Some items could not be downloaded");
inline const QString removalFailuresTitle = QStringLiteral("Some downloads were not removed");

struct Downloads {
    std::vector<FileURL> started; // in the order given
    QStringList failureLines;     // "name: error text", one per item the provider refused
};

// Asks the provider to download every item that is only in the cloud. Nothing when no item is.
std::optional<Downloads> startDownloads(const std::vector<FileURL>& selection);

// Removes the local copies of the items, provided every one is a downloaded cloud item;
// nothing (no item touched) otherwise. Each item's state is read again right before its copy
// goes: one that gained local changes meanwhile keeps its copy and gets a line, as does one the
// provider refused. Answers the lines.
std::optional<QStringList> removeDownloads(const std::vector<FileURL>& selection);

// The items still on their way down (only in the cloud, or downloading), in order.
std::vector<FileURL> stillPending(const std::vector<FileURL>& items);

// The line of an item that kept its download because of changes not uploaded yet.
QString keptWithChangesLine(const FileURL& item);

} // namespace CloudDownloads

} // namespace qs
