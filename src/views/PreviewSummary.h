#pragma once

#include "model/FileItem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qs {

// The texts of the preview pane: a title and detail lines for the selection.
struct PreviewSummary {
    QString title;
    QStringList lines;
    friend bool operator==(const PreviewSummary&, const PreviewSummary&) = default;

    static PreviewSummary nothingSelected() { return {QStringLiteral("No Selection"), {}}; }

    using KindLookup = std::function<std::optional<QString>(const FileURL&)>;
    // One item: its name with kind, size (or "Folder") and modification date; several: the
    // count with the files and folders and the files' total size. `now` changes no text.
    static PreviewSummary make(const std::vector<FileItem>& items, const KindLookup& kind, double now);
    // The same over records held elsewhere (a large selection's records are not copied).
    static PreviewSummary ofRecords(const std::vector<const FileItem*>& items, const KindLookup& kind, double now);
};

} // namespace qs
