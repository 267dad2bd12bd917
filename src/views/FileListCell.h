#pragma once

#include "model/FileItem.h"

#include <QColor>
#include <QString>

#include <optional>

namespace qs {

class FileListCellTexts;

// What one cell of the list shows: the name cell carries the item's name, icon and tag dot;
// a metadata cell one text of the item's facts. Built afresh for every cell, so nothing of
// another row carries over.
struct FileListCell {
    enum class Kind { name, metadata };

    // The identifiers of the two kinds of cell.
    static inline const QString nameIdentifier = QStringLiteral("fileListName");
    static inline const QString metadataIdentifier = QStringLiteral("fileListMetadata");

    // Item data roles the list's cell painter reads beside the display, alignment and
    // tooltip roles.
    enum Role {
        KindRole = Qt::UserRole + 1, // int of Kind
        OpacityRole, // double
        TagColorRole, // QColor, absent without a tag colour
        URLRole, // QString: the item's absolute URL
        WantsThumbnailRole, // bool
        SymbolRole, // QString: a symbol drawn in place of a file's icon, absent for files
    };

    // Items of the cut list are drawn this faint until they are pasted.
    static constexpr double cutOpacity = 0.4;
    static inline const QString cutHelp = QStringLiteral("Cut. Paste it elsewhere to move it.");
    // The row that stands for a folder's entries while they are read is drawn this faint: it
    // is a state of the folder, not a file.
    static constexpr double readingOpacity = 0.5;
    // What a cell shows where the item has no value.
    static inline const QString missingValue = QStringLiteral("\u2014");

    Kind kind = Kind::metadata;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft;
    double opacity = 1;
    // Name cells only.
    FileURL url;
    std::optional<QColor> tagColor;
    bool wantsThumbnail = false;
    QString help;
    // Name cells of rows that are no file: the symbol drawn in place of an icon.
    QString symbol;

    // The cell of the item in the column (no column: the size text). `inRecents` shows the
    // last-used date in the "date" column. Without `withText` a metadata cell's text stays
    // empty. With `texts`, the comment, version and person names come from what it has read
    // in the background (empty until then), so making a cell never reads the disk; without
    // it they are read here.
    static FileListCell make(const FileItem& item, const std::optional<QString>& column, bool isCut, bool inRecents,
        bool withText = true, FileListCellTexts* texts = nullptr);

    // The cell in the column of the row an open folder shows while its entries are read: the
    // name cell says so beside an hourglass, the other cells are empty.
    static FileListCell reading(const std::optional<QString>& column);

    // The text a metadata cell of the column shows for the item, and its alignment. The
    // comment, version and person names are read afresh each time: for a background read.
    static QString metadataText(const FileItem& item, const QString& column, bool inRecents);
    static Qt::Alignment metadataAlignment(const QString& column);
    // The text any cell of the column shows: the name in "name", else the metadata text.
    static QString columnText(const FileItem& item, const QString& column, bool inRecents);
};

} // namespace qs
