#pragma once

#include "info/FileInfoReport.h"
#include "model/FileItem.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qs {

// The summary of a pane's selection shown under the sidebar: a title, an optional subtitle and
// label/value rows. Built from the selection's records and, for one item, from the slower
// facts of Details. No interface and no disk access (the kind of a file extension comes from
// the MIME database). The labels are fixed texts that the info window looks rows up by.
struct SelectionInfo {
    struct Row {
        QString label;
        QString value;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Facts of one item too slow to keep in its record, each absent when it cannot be read.
    struct Details {
        std::optional<QString> kind;
        std::optional<double> created; // seconds since 2001-01-01 UTC
        std::optional<int> permissions;
        std::optional<QString> owner;
        std::optional<QString> opensWith;
        std::optional<FileInfoReport::Facts::Volume> volume; // only for a volume's root
        friend bool operator==(const Details&, const Details&) = default;
    };

    QString title;
    std::optional<QString> subtitle;
    std::vector<Row> rows;
    friend bool operator==(const SelectionInfo&, const SelectionInfo&) = default;

    using DetailsSource = std::function<Details(const FileURL&)>;

    // Nothing for no items; one item's rows with its details (asked once); the summary of
    // several items (details never asked).
    static std::optional<SelectionInfo> make(const std::vector<FileItem>& items, const DetailsSource& details);
    static SelectionInfo single(const FileItem& item, const Details& details);
    static SelectionInfo drive(const FileItem& item, const FileInfoReport::Facts::Volume& volume, const Details& details);
    static SelectionInfo several(const std::vector<FileItem>& items);
    // "3 PNG image, 1 Document, 2 other kinds": the three most frequent kinds of the files.
    static QString kindBreakdown(const std::vector<FileItem>& items);
    // "1.2 MB (1,234,567 bytes)" in the current locale.
    static QString exactSize(int64_t bytes);
    // The nine permission letters: 0755 gives "rwxr-xr-x"; higher bits are ignored.
    static QString permissionsDescription(int mode);
    // A date as the panel writes it: abbreviated date and short time, in local time.
    static QString dateText(double date);
};

} // namespace qs
