/*
 * Turns a selection into the title and detail lines of a PreviewSummary. make gathers pointers to
 * its items and hands them to ofRecords, which chooses the texts by count: nothing selected, one
 * item, or several. The pointers need to stay valid only during the call, as the summary holds its
 * own texts.
 */
#include "views/PreviewSummary.h"

#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/CountFormatter.h"
#include "views/SelectionInfo.h"

namespace qs {

namespace {

bool isSizedInPreview(const FileItem& item)
{
    // A package is a directory that counts as a file here, so it can show a size and is not called
    // a folder.
    return !item.isDirectory || item.isPackage;
}

QString previewCounted(qsizetype count, const char* one, const char* many)
{
    return CountFormatter::string(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

} // namespace

PreviewSummary PreviewSummary::make(const std::vector<FileItem>& items, const KindLookup& kind, double now)
{
    std::vector<const FileItem*> records;
    records.reserve(items.size());
    for (const FileItem& item : items)
        records.push_back(&item);
    return ofRecords(records, kind, now);
}

PreviewSummary PreviewSummary::ofRecords(const std::vector<const FileItem*>& items, const KindLookup& kind, double)
{
    if (items.empty())
        return nothingSelected();
    if (items.size() == 1) {
        const FileItem& item = *items.front();
        PreviewSummary summary {item.name, {}};
        // An empty lookup, or one that returns nothing, leaves the kind line out.
        if (const std::optional<QString> text = kind ? kind(item.url) : std::nullopt)
            summary.lines.push_back(QStringLiteral("Kind: ") + *text);
        if (!isSizedInPreview(item))
            summary.lines.push_back(QStringLiteral("Folder"));
        else if (item.size)
            summary.lines.push_back(QStringLiteral("Size: ") + ByteCountFormatter::fileString(*item.size));
        if (item.modificationDate)
            summary.lines.push_back(QStringLiteral("Modified: ") + SelectionInfo::dateText(*item.modificationDate));
        return summary;
    }
    qsizetype files = 0;
    qsizetype folders = 0;
    // Tells a known total of 0 from no known size: two empty files get a total line, two files
    // without sizes get none.
    bool anySize = false;
    int64_t total = 0;
    for (const FileItem* item : items) {
        if (!isSizedInPreview(*item)) {
            ++folders;
            continue;
        }
        ++files;
        if (item->size) {
            anySize = true;
            total += *item->size;
        }
    }
    PreviewSummary summary {CountFormatter::string(std::int64_t(items.size())) + QStringLiteral(" Items"), {}};
    summary.lines.push_back(previewCounted(files, "file", "files") + QStringLiteral(", ") + previewCounted(folders, "folder", "folders"));
    if (anySize)
        summary.lines.push_back(QStringLiteral("Files total: ") + ByteCountFormatter::fileString(total));
    return summary;
}

} // namespace qs
