/*
 * Builds the title, subtitle and label/value rows that describe a selection. make branches on the
 * number of items: none gives nothing, one goes to single with its details, more go to several.
 * single hands a volume's root on to drive, which has its own set of rows. The rows appear in the
 * order they are pushed, and a fact that is absent mostly leaves its row out. The text helpers at
 * the end are shared by these builders and keep no state.
 */
#include "views/SelectionInfo.h"

#include "platform/foundation/LocalTime.h"

#include "platform/files/ContentTypes.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/CountFormatter.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <map>

#include <sys/stat.h>

namespace qs {

namespace {

// Files are what is not a plain folder: packages are sized and selectionCounted as files.
bool isSizedInSelection(const FileItem& item)
{
    return !item.isDirectory || item.isPackage;
}

QString selectionCounted(qsizetype count, const char* one, const char* many)
{
    return CountFormatter::string(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}


// The kind is looked up by extension alone, through a made-up name such as "a.png" with the mode
// of a regular file, so files with the same extension get the same kind. An extension without a
// description becomes its own kind: "xyz" gives "XYZ file".
QString kindOfExtension(const std::string& extension)
{
    if (extension.empty())
        return QStringLiteral("Document");
    if (std::optional<QString> kind = ContentTypes::kindDescription("a." + extension, FileStatus::Type::regular, false, S_IFREG))
        return *kind;
    return QString::fromStdString(extension).toUpper() + QStringLiteral(" file");
}

// How many kinds the breakdown names before it counts the rest.
constexpr size_t namedKindLimit = 3;

} // namespace

std::optional<SelectionInfo> SelectionInfo::make(const std::vector<FileItem>& items, const DetailsSource& details)
{
    if (items.empty())
        return std::nullopt;
    // An empty details source is allowed: the item then gets only the rows its record can fill.
    if (items.size() == 1)
        return single(items.front(), details ? details(items.front().url) : Details {});
    return several(items);
}

SelectionInfo SelectionInfo::single(const FileItem& item, const Details& details)
{
    // A volume replaces the usual rows altogether: dates, permissions and owner are not shown for
    // it, even when the details hold them.
    if (details.volume)
        return drive(item, *details.volume, details);
    SelectionInfo info;
    info.title = item.name;
    if (details.kind)
        info.rows.push_back({QStringLiteral("Kind"), *details.kind});
    // A plain folder gets neither a size row nor a subtitle, even if its record carries a size.
    if (isSizedInSelection(item) && item.size) {
        info.rows.push_back({QStringLiteral("Size"), exactSize(*item.size)});
        info.subtitle = ByteCountFormatter::fileString(*item.size);
    }
    if (details.created)
        info.rows.push_back({QStringLiteral("Created"), dateText(*details.created)});
    if (item.modificationDate)
        info.rows.push_back({QStringLiteral("Modified"), dateText(*item.modificationDate)});
    if (details.permissions)
        info.rows.push_back({QStringLiteral("Permissions"), permissionsDescription(*details.permissions)});
    if (details.owner)
        info.rows.push_back({QStringLiteral("Owner"), *details.owner});
    if (details.opensWith)
        info.rows.push_back({QStringLiteral("Opens with"), *details.opensWith});
    return info;
}

SelectionInfo SelectionInfo::drive(const FileItem& item, const FileInfoReport::Facts::Volume& volume, const Details& details)
{
    SelectionInfo info;
    info.title = item.name;
    info.rows.push_back({QStringLiteral("Kind"), details.kind.value_or(QStringLiteral("Volume"))});
    if (volume.format)
        info.rows.push_back({QStringLiteral("Format"), *volume.format});
    info.rows.push_back({QStringLiteral("Capacity"), exactSize(volume.capacity)});
    info.rows.push_back({QStringLiteral("Available"), exactSize(volume.available)});
    // Available space above the capacity would give a negative number, so the used space stops at
    // 0.
    info.rows.push_back({QStringLiteral("Used"), exactSize(std::max<int64_t>(0, volume.capacity - volume.available))});
    info.subtitle = ByteCountFormatter::fileString(volume.available) + QStringLiteral(" available of ")
        + ByteCountFormatter::fileString(volume.capacity);
    return info;
}

SelectionInfo SelectionInfo::several(const std::vector<FileItem>& items)
{
    // The sized items are copied out because kindBreakdown takes a list of records; folders are
    // only counted and have no part in the kinds or the size.
    std::vector<FileItem> files;
    qsizetype folders = 0;
    for (const FileItem& item : items) {
        if (isSizedInSelection(item))
            files.push_back(item);
        else
            ++folders;
    }
    SelectionInfo info;
    QStringList parts;
    if (!files.empty())
        parts.push_back(selectionCounted(qsizetype(files.size()), "file", "files"));
    if (folders > 0)
        parts.push_back(selectionCounted(folders, "folder", "folders"));
    info.subtitle = parts.join(QStringLiteral(", "));
    if (!files.empty()) {
        info.rows.push_back({QStringLiteral("Kinds"), kindBreakdown(files)});
        int64_t sum = 0;
        // A file without a known size adds 0, so the size row appears whenever there is a file,
        // even if no size is known.
        for (const FileItem& file : files)
            sum += file.size.value_or(0);
        // With folders in the selection the label says that the sum covers the files only.
        info.rows.push_back({folders > 0 ? QStringLiteral("Files size") : QStringLiteral("Size"), exactSize(sum)});
    }
    // Both are set by the first dated item and move together from then on, so testing the earliest
    // below is enough before reading either. Folders count here too; items without a date are
    // passed over.
    std::optional<double> earliest;
    std::optional<double> latest;
    for (const FileItem& item : items) {
        if (!item.modificationDate)
            continue;
        const double date = *item.modificationDate;
        earliest = earliest ? std::min(*earliest, date) : date;
        latest = latest ? std::max(*latest, date) : date;
    }
    if (earliest) {
        const LocalTime::Moment first = LocalTime::of(*earliest);
        const LocalTime::Moment last = LocalTime::of(*latest);
        // Dates are compared by day, hour and minute: 10:05:10 and 10:05:50 on one day give a
        // single date instead of a range whose two ends look alike.
        const bool sameMinute = first.day == last.day && first.time.hour() == last.time.hour()
            && first.time.minute() == last.time.minute();
        info.rows.push_back({QStringLiteral("Modified"),
            sameMinute ? dateText(*earliest) : dateText(*earliest) + QStringLiteral(" – ") + dateText(*latest)});
    }
    info.title = CountFormatter::string(std::int64_t(items.size())) + QStringLiteral(" Items");
    return info;
}

QString SelectionInfo::kindBreakdown(const std::vector<FileItem>& items)
{
    std::map<QString, qsizetype> counts;
    // Counting goes by the kind's text, so two extensions with the same description share one
    // entry. A kind seen for the first time starts at 0.
    for (const FileItem& item : items)
        ++counts[kindOfExtension(item.url.pathExtension())];
    // The map gives the kinds in ascending text order; the stable sort by count keeps it
    // among equal counts.
    std::vector<std::pair<QString, qsizetype>> kinds(counts.begin(), counts.end());
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList texts;
    for (size_t index = 0; index < kinds.size() && index < namedKindLimit; ++index)
        texts.push_back(CountFormatter::string(kinds[index].second) + QLatin1Char(' ') + kinds[index].first);
    if (kinds.size() > namedKindLimit) {
        // This counts kinds, not files: with counts of 5, 3, 2, 1 and 1 the first three are named
        // and the rest read "2 other kinds", though they could hold more files than that.
        const auto others = qsizetype(kinds.size() - namedKindLimit);
        texts.push_back(CountFormatter::string(others) + QStringLiteral(" other ") + QLatin1String(others == 1 ? "kind" : "kinds"));
    }
    return texts.join(QStringLiteral(", "));
}

QString SelectionInfo::exactSize(int64_t bytes)
{
    return ByteCountFormatter::fileString(bytes) + QStringLiteral(" (") + QLocale().toString(qlonglong(bytes))
        + (bytes == 1 ? QStringLiteral(" byte)") : QStringLiteral(" bytes)"));
}

QString SelectionInfo::permissionsDescription(int mode)
{
    static constexpr char letters[] = {'r', 'w', 'x'};
    QString text;
    // Goes from the owner's read bit (8) down to the others' execute bit (0); (8 - bit) % 3 picks
    // r, w or x. For 0640, bits 8, 7 and 5 are set, which gives "rw-r-----".
    for (int bit = 8; bit >= 0; --bit)
        text += (mode & (1 << bit)) ? QLatin1Char(letters[(8 - bit) % 3]) : QLatin1Char('-');
    return text;
}

QString SelectionInfo::dateText(double date)
{
    const LocalTime::Moment local = LocalTime::of(date);
    const QLocale locale;
    // The order of month, day and year is fixed, while the month's name and the form of the time
    // follow the locale.
    return locale.toString(local.day, QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(local.time, QLocale::ShortFormat);
}

} // namespace qs
