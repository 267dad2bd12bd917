/*
 * Turns a file record and a column identifier into what one list cell shows. The name cell takes
 * its icon, tag and thumbnail facts from the record, while any other column gets a text and an
 * alignment. That text is either worked out at once by metadataText or taken from a
 * FileListCellTexts, which answers from memory and uses metadataText for its own background reads,
 * so both routes give the same wording.
 */
#include "views/FileListCell.h"

#include "platform/foundation/ByteCountFormatter.h"
#include "views/BrowseStatus.h"
#include "views/FileListCellTexts.h"
#include "views/ListDateFormatter.h"

namespace qs {

namespace {

const QString nameColumn = QStringLiteral("name");

QString dateText(const std::optional<double>& date)
{
    return date ? ListDateFormatter::string(*date) : FileListCell::missingValue;
}

QString textOrMissing(const std::optional<QString>& text)
{
    // A value that is present but empty shows the dash as well.
    return text && !text->isEmpty() ? *text : FileListCell::missingValue;
}

QString sizeText(const FileItem& item)
{
    if (item.isDirectory)
        return FileListCell::missingValue;
    // An unknown size is formatted as 0; only directories get the dash.
    return ByteCountFormatter::fileString(item.size.value_or(0));
}

} // namespace

QString FileListCell::metadataText(const FileItem& item, const QString& column, bool inRecents)
{
    if (column == QLatin1String("date"))
        return dateText(inRecents ? item.lastUsedDate : item.modificationDate);
    if (column == QLatin1String("dateCreated"))
        return dateText(item.creationDate);
    if (column == QLatin1String("dateLastOpened"))
        return dateText(item.lastOpenedDate);
    if (column == QLatin1String("dateAdded"))
        return dateText(item.addedDate);
    if (column == QLatin1String("kind"))
        return textOrMissing(item.kind);
    if (column == QLatin1String("version"))
        return textOrMissing(item.version());
    if (column == QLatin1String("shareOwner"))
        return textOrMissing(FileItem::personName(item.url, FileItem::PersonKey::shareOwner));
    if (column == QLatin1String("shareLastEditor"))
        return textOrMissing(FileItem::personName(item.url, FileItem::PersonKey::shareMostRecentEditor));
    if (column == QLatin1String("comments"))
        return textOrMissing(FileItem::finderComment(item.url));
    if (column == QLatin1String("tags"))
        return item.tagNames.isEmpty() ? missingValue : item.tagNames.join(QStringLiteral(", "));
    // Any identifier not matched above ends here, including the empty one make passes when there
    // is no column.
    return sizeText(item);
}

Qt::Alignment FileListCell::metadataAlignment(const QString& column)
{
    static const QStringList leftAligned{QStringLiteral("date"), QStringLiteral("dateCreated"),
        QStringLiteral("dateLastOpened"), QStringLiteral("dateAdded"), QStringLiteral("kind"),
        QStringLiteral("version"), QStringLiteral("shareOwner"), QStringLiteral("shareLastEditor"),
        QStringLiteral("comments"), QStringLiteral("tags")};
    // Unlisted columns align right to suit the size fallback in metadataText, so a new text column
    // has to be added in both places.
    return leftAligned.contains(column) ? Qt::AlignLeft : Qt::AlignRight;
}

QString FileListCell::columnText(const FileItem& item, const QString& column, bool inRecents)
{
    return column == nameColumn ? item.name : metadataText(item, column, inRecents);
}

FileListCell FileListCell::make(const FileItem& item, const std::optional<QString>& column, bool isCut, bool inRecents,
    bool withText, FileListCellTexts* texts)
{
    FileListCell cell;
    cell.opacity = isCut ? cutOpacity : 1.0;
    if (column && *column == nameColumn) {
        cell.kind = Kind::name;
        cell.text = item.name;
        // The URL's directory flag follows the record, which the icon is chosen by: a link to a
        // folder is shown as a folder.
        cell.url = item.url.hasDirectoryPath() == item.isDirectory ? item.url : item.url.asDirectory(item.isDirectory);
        cell.tagColor = item.tagColor;
        cell.wantsThumbnail = !item.isDirectory && FileItem::isMedia(item.url);
        cell.help = isCut ? cutHelp : QString();
        // A mount point whose file system has not answered shows that it waits, as its
        // sidebar row does.
        if (item.isWaitingOnDisk) {
            cell.symbol = QStringLiteral("hourglass");
            // Set after the cut opacity, so an item that is both cut and waiting is drawn at 0.5
            // rather than 0.4, yet keeps the cut help text.
            cell.opacity = readingOpacity;
        }
        return cell;
    }
    const QString identifier = column.value_or(QString());
    // Even with texts given, columns it does not read itself, such as the dates and the kind, go
    // through metadataText. A text not read yet becomes an empty string, which keeps it distinct
    // from the dash that stands for no value.
    if (withText && texts && FileListCellTexts::readsOnItsOwn(identifier))
        cell.text = texts->text(item, identifier).value_or(QString());
    else if (withText)
        cell.text = metadataText(item, identifier, inRecents);
    cell.alignment = metadataAlignment(identifier);
    return cell;
}

FileListCell FileListCell::reading(const std::optional<QString>& column)
{
    FileListCell cell;
    cell.opacity = readingOpacity;
    if (column && *column == nameColumn) {
        cell.kind = Kind::name;
        cell.text = BrowseStatus::readingLine();
        cell.symbol = QStringLiteral("hourglass");
        return cell;
    }
    cell.alignment = metadataAlignment(column.value_or(QString()));
    return cell;
}

} // namespace qs
