#include "views/FileListCell.h"
#include "views/ListDateFormatter.h"
#include "views/NameEditing.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

const QString dash = QStringLiteral("\u2014");

FileItem fileItem()
{
    FileItem item;
    item.url = FileURL::fromPath(std::string("/tmp/list/report.pdf"));
    item.name = QStringLiteral("report.pdf");
    item.size = 2'000;
    item.modificationDate = 700'000'000;
    item.creationDate = 600'000'000;
    item.lastUsedDate = 790'000'000;
    item.kind = QStringLiteral("PDF document");
    return item;
}

FileItem folderItem()
{
    FileItem item;
    item.url = FileURL::fromPath(std::string("/tmp/list/Photos"), true);
    item.name = QStringLiteral("Photos");
    item.isDirectory = true;
    item.kind = QStringLiteral("Folder");
    return item;
}

TEST(FileListCellTest, MetadataTextsAndAlignments)
{
    const FileItem file = fileItem();
    FileItem tagged = file;
    tagged.tagNames = {QStringLiteral("Red"), QStringLiteral("Work")};
    FileItem sizeless = file;
    sizeless.size.reset();
    FileItem package = folderItem();
    package.isPackage = true;

    struct Case {
        const char* what;
        FileItem item;
        std::optional<QString> column;
        bool inRecents;
        QString text;
        Qt::Alignment alignment;
    };
    const std::vector<Case> cases{
        {"modified", file, QStringLiteral("date"), false, ListDateFormatter::string(700'000'000), Qt::AlignLeft},
        {"recents shows last use", file, QStringLiteral("date"), true, ListDateFormatter::string(790'000'000), Qt::AlignLeft},
        {"created", file, QStringLiteral("dateCreated"), false, ListDateFormatter::string(600'000'000), Qt::AlignLeft},
        {"missing date", file, QStringLiteral("dateAdded"), false, dash, Qt::AlignLeft},
        {"missing last-opened", file, QStringLiteral("dateLastOpened"), false, dash, Qt::AlignLeft},
        {"kind", file, QStringLiteral("kind"), false, QStringLiteral("PDF document"), Qt::AlignLeft},
        {"size", file, QStringLiteral("size"), false, QStringLiteral("2 KB"), Qt::AlignRight},
        {"no size value", sizeless, QStringLiteral("size"), false, QStringLiteral("Zero KB"), Qt::AlignRight},
        {"folder size", folderItem(), QStringLiteral("size"), false, dash, Qt::AlignRight},
        {"package size", package, QStringLiteral("size"), false, dash, Qt::AlignRight},
        {"no column", file, std::nullopt, false, QStringLiteral("2 KB"), Qt::AlignRight},
        {"unknown column", file, QStringLiteral("colour"), false, QStringLiteral("2 KB"), Qt::AlignRight},
        {"no tags", file, QStringLiteral("tags"), false, dash, Qt::AlignLeft},
        {"two tags", tagged, QStringLiteral("tags"), false, QStringLiteral("Red, Work"), Qt::AlignLeft},
        {"no version", file, QStringLiteral("version"), false, dash, Qt::AlignLeft},
        {"no comment", file, QStringLiteral("comments"), false, dash, Qt::AlignLeft},
        {"no owner", file, QStringLiteral("shareOwner"), false, dash, Qt::AlignLeft},
        {"no editor", file, QStringLiteral("shareLastEditor"), false, dash, Qt::AlignLeft},
    };
    for (const Case& c : cases) {
        const FileListCell cell = FileListCell::make(c.item, c.column, false, c.inRecents);
        EXPECT_EQ(cell.kind, FileListCell::Kind::metadata) << c.what;
        EXPECT_EQ(cell.text, c.text) << c.what;
        EXPECT_EQ(cell.alignment, c.alignment) << c.what;
        EXPECT_EQ(cell.opacity, 1.0) << c.what;
    }
}

TEST(FileListCellTest, NameCellCarriesIconFactsAndCutItemsAreFaint)
{
    FileItem photo = fileItem();
    photo.url = FileURL::fromPath(std::string("/tmp/list/beach.jpg"));
    photo.name = QStringLiteral("beach.jpg");
    photo.tagColor = QColor(Qt::red);

    const FileListCell plain = FileListCell::make(photo, QStringLiteral("name"), false, false);
    EXPECT_EQ(plain.kind, FileListCell::Kind::name);
    EXPECT_EQ(plain.text, QStringLiteral("beach.jpg"));
    EXPECT_EQ(plain.url, photo.url);
    EXPECT_EQ(plain.tagColor, QColor(Qt::red));
    EXPECT_TRUE(plain.wantsThumbnail);
    EXPECT_EQ(plain.opacity, 1.0);
    EXPECT_TRUE(plain.help.isEmpty());

    const FileListCell cut = FileListCell::make(photo, QStringLiteral("name"), true, false);
    EXPECT_EQ(cut.opacity, 0.4);
    EXPECT_EQ(cut.help, QStringLiteral("Cut. Paste it elsewhere to move it."));
    EXPECT_EQ(FileListCell::make(photo, QStringLiteral("kind"), true, false).opacity, 0.4);

    FileItem folder = folderItem();
    folder.name = QStringLiteral("Shots.jpg"); // a folder is never a thumbnail, whatever its name
    folder.url = FileURL::fromPath(std::string("/tmp/list/Shots.jpg"), true);
    EXPECT_FALSE(FileListCell::make(folder, QStringLiteral("name"), false, false).wantsThumbnail);
    EXPECT_FALSE(FileListCell::make(fileItem(), QStringLiteral("name"), false, false).wantsThumbnail);
}

TEST(FileListCellTest, DatesOfTheLastDaysAreRelative)
{
    const double now = 788'000'000; // a moment in 2025, local time
    EXPECT_TRUE(ListDateFormatter::string(now - 60, now).startsWith(QStringLiteral("Today at ")));
    EXPECT_TRUE(ListDateFormatter::string(now - 86'400, now).startsWith(QStringLiteral("Yesterday at ")));
    const QString older = ListDateFormatter::string(now - 10 * 86'400, now);
    EXPECT_FALSE(older.startsWith(QStringLiteral("Today")));
    EXPECT_TRUE(older.contains(QStringLiteral("2025"))) << older.toStdString();
}

TEST(FileListCellTest, EditingSelectsTheNameWithoutItsExtension)
{
    struct Case {
        QString name;
        int selected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("report.final.pdf"), 12},
        {QStringLiteral("README"), 6},
        {QStringLiteral(".bashrc"), 7},
        // An extension outside the basic multilingual plane counts two UTF-16 units.
        {QStringLiteral("smile.\U0001F600"), 5},
        {QStringLiteral("\U0001F600.txt"), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameEditing::baseNameLength(c.name), c.selected) << c.name.toStdString();
}

TEST(FileListCellTest, OnlyAChangedNonBlankNameCommits)
{
    const QString original = QStringLiteral("notes.txt");
    EXPECT_EQ(NameEditing::committedName(QStringLiteral("  plans.txt \n"), original), QStringLiteral("plans.txt"));
    EXPECT_EQ(NameEditing::committedName(QStringLiteral(" notes.txt "), original), std::nullopt);
    EXPECT_EQ(NameEditing::committedName(QStringLiteral(" \t"), original), std::nullopt);
}

} // namespace
} // namespace qs
