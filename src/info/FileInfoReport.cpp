// The info window's report: one item's facts, or several items' summary, as titled sections of
// label and value rows.
#include "info/FileInfoReport.h"

#include "platform/foundation/LocalTime.h"

#include "model/FileItem.h"
#include "platform/appkit/PlainText.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/CountFormatter.h"
#include "platform/foundation/ParallelChunks.h"
#include "views/SelectionInfo.h"

#include <QDateTime>
#include <QLocale>

#include <pwd.h>
#include <unistd.h>

#include <set>

namespace qs {

namespace {

const QString whereSeparator = QStringLiteral(" \u25B8 ");
// Stands in the Size row of a folder or a selection until the window's measurement writes a figure
// over it.
const QString calculatingText = QStringLiteral("Calculating\u2026");


// Uses the reentrant getpwuid_r because reports are made on background threads. The strings of the
// record point into the local buffer, so the name is copied into a QString before the buffer goes
// away.
std::optional<QString> currentUserName()
{
    std::vector<char> buffer(16384);
    passwd record {};
    passwd* found = nullptr;
    // A user without an entry gives a zero result and a null found, so the return value alone does
    // not tell success.
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

// The first row whose label matches exactly, or nullptr. The pointer leads into the summary's own
// rows, so it holds no longer than the summary does.
const SelectionInfo::Row* summaryRow(const std::optional<SelectionInfo>& summary, const QString& label)
{
    if (!summary)
        return nullptr;
    for (const SelectionInfo::Row& row : summary->rows)
        if (row.label == label)
            return &row;
    return nullptr;
}

} // namespace

QString FileInfoReport::accessText(bool read, bool write)
{
    if (read && write)
        return QStringLiteral("Read & Write");
    if (read)
        return QStringLiteral("Read only");
    if (write)
        return QStringLiteral("Write only (Drop Box)");
    return QStringLiteral("No Access");
}

QString FileInfoReport::longDateText(double date)
{
    const LocalTime::Moment local = LocalTime::of(date);
    const QLocale locale;
    // The locale's long date without its weekday: "January 31, 2026".
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The longer pattern goes first: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy". Were "dddd "
    // tried alone, the comma after the weekday would keep it from matching.
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    return locale.toString(local.day, format) + QStringLiteral(" at ") + locale.toString(local.time, QLocale::ShortFormat);
}

// Fractions of a second are cut, not rounded: 245.9 gives 245, shown as "4:05". The leading unit
// is not padded, the ones after it take two digits: 3725 is 1 hour, 2 minutes and 5 seconds, shown
// as "1:02:05".
QString FileInfoReport::durationText(double seconds)
{
    const auto whole = int64_t(seconds);
    const int64_t hours = whole / 3600;
    const int64_t minutes = (whole % 3600) / 60;
    const int64_t rest = whole % 60;
    if (whole >= 3600)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

// The singular is for exactly one byte, so zero reads "0 bytes". Without an allocated size the
// part in parentheses is left out.
QString FileInfoReport::fileSize(int64_t logical, std::optional<int64_t> allocated)
{
    QString text = QLocale().toString(qlonglong(logical)) + (logical == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    if (allocated)
        text += QStringLiteral(" (") + ByteCountFormatter::fileString(*allocated) + QStringLiteral(" on disk)");
    return text;
}

// The first row tells what this process may do, taken from canRead and canWrite; the others are
// worked out from the mode bits, so the two can differ. Without a mode the first row stands alone.
std::vector<FileInfoReport::Row> FileInfoReport::sharing(const Facts& facts)
{
    std::vector<Row> rows;
    rows.push_back({QStringLiteral("You can"), accessText(facts.canRead, facts.canWrite)});
    if (!facts.permissions)
        return rows;
    const int mode = *facts.permissions;
    if (facts.owner) {
        // Both sides are optional and the owner is known to be set here, so a failed name lookup
        // compares unequal and adds no "(Me)".
        const bool isMe = currentUserName() == facts.owner;
        // Each class of user has its own octal digit, 4 for reading and 2 for writing. Mode 0640
        // gives the owner "Read & Write", the group "Read only" and everyone "No Access".
        rows.push_back({*facts.owner + (isMe ? QStringLiteral(" (Me)") : QString()),
            accessText(mode & 0400, mode & 0200)});
    }
    if (facts.group)
        rows.push_back({*facts.group, accessText(mode & 040, mode & 020)});
    rows.push_back({QStringLiteral("everyone"), accessText(mode & 04, mode & 02)});
    rows.push_back({QStringLiteral("Mode"), SelectionInfo::permissionsDescription(mode)});
    return rows;
}

FileInfoReport FileInfoReport::make(const Facts& facts)
{
    // A volume is left out although its root is a folder: its used space comes from the capacities
    // at once, without walking the tree.
    const bool isMeasured = facts.isFolder && !facts.volume;
    FileInfoReport report;

    Section general {QStringLiteral("General"), {}};
    if (facts.volume)
        general.rows.push_back({QStringLiteral("Kind"), QStringLiteral("Volume")});
    else if (facts.kind)
        general.rows.push_back({QStringLiteral("Kind"), *facts.kind});
    if (facts.volume) {
        const Facts::Volume& volume = *facts.volume;
        if (volume.format)
            general.rows.push_back({QStringLiteral("Format"), *volume.format});
        general.rows.push_back({QStringLiteral("Capacity"), ByteCountFormatter::fileString(volume.capacity)});
        general.rows.push_back({QStringLiteral("Available"), ByteCountFormatter::fileString(volume.available)});
        // Held at zero in case the available figure exceeds the capacity. A capacity of 500 with
        // 120 available counts as 380 used.
        general.rows.push_back({QStringLiteral("Size"),
            ByteCountFormatter::fileString(std::max<int64_t>(0, volume.capacity - volume.available))
                + QStringLiteral(" used")});
    } else {
        // A folder gets the placeholder even when a logical size is known. An item that is not a
        // folder and has no known size gets no Size row.
        if (isMeasured)
            general.rows.push_back({QStringLiteral("Size"), calculatingText});
        else if (facts.logicalSize)
            general.rows.push_back({QStringLiteral("Size"), fileSize(*facts.logicalSize, facts.allocatedSize)});
        general.rows.push_back({QStringLiteral("Where"), PlainText::displayName(facts.whereComponents.join(whereSeparator))});
    }
    if (facts.created)
        general.rows.push_back({QStringLiteral("Created"), longDateText(*facts.created)});
    if (facts.modified)
        general.rows.push_back({QStringLiteral("Modified"), longDateText(*facts.modified)});
    if (facts.lastOpened)
        general.rows.push_back({QStringLiteral("Last opened"), longDateText(*facts.lastOpened)});
    if (facts.version)
        general.rows.push_back({QStringLiteral("Version"), *facts.version});
    report.sections.push_back(std::move(general));

    Section more {QStringLiteral("More Info"), {}};
    if (facts.pixelSize)
        more.rows.push_back({QStringLiteral("Dimensions"),
            QString::number(facts.pixelSize->width) + QStringLiteral(" \u00D7 ") + QString::number(facts.pixelSize->height)});
    // A length of zero or less gets no row, unlike the page count, which is shown whatever it is.
    if (facts.duration && *facts.duration > 0)
        more.rows.push_back({QStringLiteral("Duration"), durationText(*facts.duration)});
    if (facts.pages)
        more.rows.push_back({QStringLiteral("Pages"), QString::number(*facts.pages)});
    if (!facts.whereFrom.isEmpty())
        more.rows.push_back({QStringLiteral("Where from"), facts.whereFrom.join(QLatin1Char('\n'))});
    // This section is left out when it would be empty; the Name & Extension, Comments and Sharing
    // sections below are added for each item.
    if (!more.rows.empty())
        report.sections.push_back(std::move(more));

    // The window compares section titles to choose a body, to place the preview and to remember
    // what is collapsed, so a title changed here must change there too.
    report.sections.push_back({QStringLiteral("Name & Extension"),
        {{QStringLiteral("Name"), PlainText::displayName(facts.fileName)},
            {QStringLiteral("Extension"), facts.isExtensionHidden ? QStringLiteral("Hidden") : QStringLiteral("Shown")}}});
    // The empty label marks free text, which the window sets across the full width instead of in
    // the label and value grid.
    report.sections.push_back({QStringLiteral("Comments"), {{QString(), facts.comment.value_or(QStringLiteral("\u2014"))}}});
    if (facts.defaultApp)
        report.sections.push_back({QStringLiteral("Open With"), {{QString(), facts.defaultApp->name}}});
    report.sections.push_back({QStringLiteral("Sharing & Permissions"), sharing(facts)});

    report.title = PlainText::displayName(facts.displayName);
    // For a measured folder the header size stays empty here; the window fills it in when the
    // measurement completes.
    if (facts.volume)
        report.headerSize = ByteCountFormatter::fileString(facts.volume->capacity);
    else if (!isMeasured && facts.logicalSize)
        report.headerSize = ByteCountFormatter::fileString(*facts.logicalSize);
    if (facts.modified)
        report.headerSubtitle = QStringLiteral("Modified: ") + SelectionInfo::dateText(*facts.modified);
    report.tags = facts.tags;
    // A list that is not empty is what makes the window start measuring.
    if (isMeasured)
        report.measures = {facts.url};
    report.isLocked = facts.isLocked;
    report.defaultApp = facts.defaultApp;
    report.isPackageItem = facts.isPackage;
    return report;
}

// The sizes are not added up here: the Size row holds the placeholder and every item's URL goes
// into measures. An empty list is accepted and gives "0 Items" in "0 folders".
FileInfoReport FileInfoReport::make(const std::vector<FileItem>& items, const std::function<QStringList()>& whereOfFirst)
{
    std::optional<SelectionInfo> summary;
    if (items.size() >= 2)
        summary = SelectionInfo::several(items);
    else if (items.size() == 1)
        summary = SelectionInfo::single(items.front(), {});

    Section general {QStringLiteral("General"), {}};
    if (const SelectionInfo::Row* kinds = summaryRow(summary, QStringLiteral("Kinds")))
        general.rows.push_back({kinds->label, kinds->value});
    general.rows.push_back({QStringLiteral("Size"), calculatingText});
    // Parents are standardized and kept in a set, so each folder counts once however many of the
    // items lie in it.
    std::set<std::string> folders;
    for (const FileItem& item : items)
        folders.insert(item.url.standardized().deletingLastPathComponent().path());
    if (!items.empty() && folders.size() == 1)
        general.rows.push_back({QStringLiteral("Where"),
            PlainText::displayName((whereOfFirst ? whereOfFirst() : QStringList()).join(whereSeparator))});
    else
        general.rows.push_back({QStringLiteral("Where"), CountFormatter::string(std::int64_t(folders.size())) + QStringLiteral(" folders")});
    if (const SelectionInfo::Row* modified = summaryRow(summary, QStringLiteral("Modified")))
        general.rows.push_back({modified->label, modified->value});

    FileInfoReport report;
    report.title = CountFormatter::string(std::int64_t(items.size())) + QStringLiteral(" Items");
    report.headerSubtitle = summary ? summary->subtitle : std::nullopt;
    report.sections.push_back(std::move(general));
    for (const FileItem& item : items)
        report.measures.push_back(item.url);
    return report;
}

std::optional<FileInfoReport> FileInfoReport::make(const std::vector<FileURL>& urls, const Facts::Sources& sources)
{
    if (urls.empty())
        return std::nullopt;
    // A single item gets the full report from its facts rather than a summary.
    if (urls.size() == 1)
        return make(Facts::read(urls.front(), sources));
    // One record per item, read on several threads: a large selection costs one statx each.
    std::vector<FileItem> items(urls.size());
    constexpr size_t itemsPerChunk = 512;
    // The chunks split the indices without overlap: of 1300 items, chunk 2 takes 1024 to 1299, cut
    // short by the min. The vector already has its full size, so threads write to separate
    // elements and need no lock.
    runInParallelChunks(urls.size(), itemsPerChunk, [&](size_t chunk) {
        const size_t end = std::min(urls.size(), (chunk + 1) * itemsPerChunk);
        for (size_t index = chunk * itemsPerChunk; index < end; ++index)
            items[index] = FileItem(urls[index]);
    });
    const FileURL first = urls.front();
    // The captures by reference hold because the call runs the function, if at all, before it
    // returns. A mount table that cannot be read counts as an empty one.
    return make(items, [&] {
        const std::optional<std::string> table = sources.mountTable ? sources.mountTable() : std::nullopt;
        return Facts::whereComponentsOf(
            first, table ? MountTable::parse(*table) : std::vector<MountEntry> {}, sources.rootVolumeName);
    });
}

} // namespace qs
