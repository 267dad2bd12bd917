/*
 * Checks what a cell of the file list shows, from the choice of text to the painted result.
 * FileListCell::make turns an item, a column name and the cut and Recents flags into text,
 * alignment, opacity and icon facts, and the tests compare these directly. The last two tests
 * paint a cell through test::paintedCell and read back what was drawn. Others cover the date
 * wording and the rules for editing a name. Two builders supply a file and a folder, which the
 * tests copy and alter.
 */
#include "platform/foundation/ByteCountFormatter.h"
#include "settings/ColumnLayout.h"
#include "views/FileListCell.h"
#include "views/ListDateFormatter.h"
#include "views/NameEditing.h"

#include "PaintedCell.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace qs {
namespace {

const QString dash = QStringLiteral("\u2014");

// The three dates differ so that a column reading the wrong one is caught. Tags and the added
// date, among others, stay unset, and the dash cases rely on that.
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

// Has neither a size nor dates.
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
    // A file without a size shows "Zero KB", whereas a folder or package shows a dash, so a
    // missing size alone does not lead to the dash.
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
    // A missing or unknown column falls back to the size, right-aligned. In Recents the date
    // column shows the last use instead of the modification date. The dateLastOpened column does
    // not read lastUsedDate, which is set here, and so shows a dash. The expected dates come from
    // the formatter itself, so these rows test which field is chosen and not the wording.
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
        // The third argument marks the item as cut and the fourth says the list is Recents.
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
    // Being cut fades the whole row, so a metadata cell gets the same 0.4 as the name.
    EXPECT_EQ(FileListCell::make(photo, QStringLiteral("kind"), true, false).opacity, 0.4);

    FileItem folder = folderItem();
    folder.name = QStringLiteral("Shots.jpg"); // a folder is never a thumbnail, whatever its name
    folder.url = FileURL::fromPath(std::string("/tmp/list/Shots.jpg"), true);
    EXPECT_FALSE(FileListCell::make(folder, QStringLiteral("name"), false, false).wantsThumbnail);
    // The PDF gets no thumbnail while the JPEG above does, so being a file is not enough.
    EXPECT_FALSE(FileListCell::make(fileItem(), QStringLiteral("name"), false, false).wantsThumbnail);
}

TEST(FileListCellTest, DatesOfTheLastDaysAreRelative)
{
    // Counted from the start of 2001, this is 21 December 2025, 08:53:20 UTC. A minute earlier is
    // still the same day in whole-hour time zones, and ten days earlier is 11 December, still in
    // 2025.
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
    // The length is in UTF-16 units, as QString counts. Only the last dot starts an extension, so
    // "report.final" gives 12. A leading dot starts none, so ".bashrc" is selected whole with 7.
    // An emoji before the dot counts 2.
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
    // The text is trimmed before it is compared. " notes.txt " therefore equals the original and
    // yields nullopt, as does a name of nothing but blanks; there is then nothing to rename.
    EXPECT_EQ(NameEditing::committedName(QStringLiteral("  plans.txt \n"), original), QStringLiteral("plans.txt"));
    EXPECT_EQ(NameEditing::committedName(QStringLiteral(" notes.txt "), original), std::nullopt);
    EXPECT_EQ(NameEditing::committedName(QStringLiteral(" \t"), original), std::nullopt);
}

TEST(FileListCellTest, TheDefaultWidthsShowCommonSizesKindsAndDatesWhole)
{
    // The widest common date form: a month name and a twelve-hour time.
    const QLocale saved;
    // Both date strings must be built while this locale is the default, because the formatter's
    // wording depends on it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime lateEvening(QDate(2026, 9, 28), QTime(22, 58));
    // Converts from the Unix epoch to the start of 2001, 978,307,200 seconds later, from which the
    // formatter counts. The time was given as local time and is shown as local time, so it reads
    // 10:58 PM in any zone.
    const double referenceDate = double(lateEvening.toSecsSinceEpoch() - 978'307'200);
    // The second argument stands in for the present moment. Thirty days later the date is written
    // out in full; one day later, in the next line, it takes the "Yesterday at" form.
    const QString date = ListDateFormatter::string(referenceDate, referenceDate + 30 * 86'400);
    const QString yesterday = ListDateFormatter::string(referenceDate, referenceDate + 86'400);
    // Restored before the ASSERT below, which leaves the test at once on failure and would
    // otherwise keep the US locale for later tests.
    QLocale::setDefault(saved);
    ASSERT_EQ(date, QStringLiteral("Sep 28, 2026 at 10:58 PM"));

    const struct {
        const char* column;
        QString text;
    } cases[] = {
        {"size", ByteCountFormatter::fileString(999)},
        {"size", ByteCountFormatter::fileString(135'200'000)},
        {"size", ByteCountFormatter::fileString(888'880'000'000)},
        {"kind", QStringLiteral("plain text document")},
        {"kind", QStringLiteral("HTML document")},
        {"date", date},
        {"date", yesterday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The cast drops any fraction, so the cell is painted no wider than the column's default.
        // A text that did not fit would come back different from the one put in.
        const int width = int(ColumnLayout::defaultWidth(QString::fromLatin1(c.column)));
        EXPECT_EQ(test::paintedCell(FileListCell::Kind::metadata, c.text, width).text.toStdString(), c.text.toStdString());
    }
}

TEST(FileListCellTest, TextsWithLineBreaksAreDrawnOnOneLine)
{
    const struct {
        FileListCell::Kind kind;
        QString text;
        QString shown;
    } cases[] = {
        {FileListCell::Kind::name, QStringLiteral("first\nsecond.txt"), QStringLiteral("first second.txt")},
        {FileListCell::Kind::name, QStringLiteral("a\r\nb\u2028c"), QStringLiteral("a  b c")},
        {FileListCell::Kind::metadata, QStringLiteral("see\nnotes"), QStringLiteral("see notes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The width of 420 leaves these short texts ample room, so a difference points to the
        // handling of breaks and not to shortening.
        const test::ShownCell shown = test::paintedCell(c.kind, c.text, 420);
        EXPECT_EQ(shown.text.toStdString(), c.shown.toStdString());
        EXPECT_TRUE(shown.oneLine);
    }
}

} // namespace
} // namespace qs
