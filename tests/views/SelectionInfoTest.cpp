/*
 * Checks how selected files are summed up in words, how the view shows that summary, and how a job
 * gathers what it needs. Most tests build records in memory with infoFile and infoFolder, pass
 * them to SelectionInfo or PreviewSummary, and read the resulting rows through labelsOf and
 * valueOf. The view tests show one summary after another in the same SelectionInfoView, so each
 * step depends on the one before. The SelectionInfoJob tests use real files in a temporary
 * directory, and they run without the fixture that pins locale and time zone.
 */
#include "platform/foundation/ByteCountFormatter.h"
#include "views/PreviewSummary.h"
#include "views/SelectionInfo.h"
#include "views/SelectionInfoView.h"
#include "views/SelectionInfoJob.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace qs {
namespace {

// Dates are formatted in a pinned locale and time zone.
class SelectionInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts rely on US English, as in "1,234,567" and "12:30 PM". TZ counts for
        // local time once tzset has read it, and with UTC the hours match those in the constants
        // below.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// A size or date that is not given stays empty, meaning unknown, which the summaries treat
// differently from a size of 0.
FileItem infoFile(const std::string& name, std::optional<int64_t> size = std::nullopt, std::optional<double> modified = std::nullopt)
{
    FileItem item;
    item.url = FileURL::fromPath("/data/" + name);
    item.name = QString::fromStdString(name);
    item.size = size;
    item.modificationDate = modified;
    return item;
}

// Both the flag and the URL say directory, because the kind lookup in the PreviewSummary test
// looks at the URL alone.
FileItem infoFolder(const std::string& name, bool isPackage = false)
{
    FileItem item = infoFile(name);
    item.url = item.url.asDirectory();
    item.isDirectory = true;
    item.isPackage = isPackage;
    return item;
}

// Keeps the order of the rows, so comparing with a list checks their order as well as their
// presence.
std::vector<QString> labelsOf(const SelectionInfo& info)
{
    std::vector<QString> labels;
    for (const SelectionInfo::Row& row : info.rows)
        labels.push_back(row.label);
    return labels;
}

QString valueOf(const SelectionInfo& info, const QString& label)
{
    for (const SelectionInfo::Row& row : info.rows)
        if (row.label == label)
            return row.value;
    return QStringLiteral("<none>");
}

// The wording of a type's comment comes from the installed MIME database, so the tests look it up
// instead of spelling it out.
QString mimeComment(const char* name)
{
    return QMimeDatabase().mimeTypeForName(QString::fromLatin1(name)).comment();
}

// 2024-03-01 12:30:15 UTC and 12:30:50 the same minute, 2024-03-02 09:05 another day.
constexpr double march1 = 730989015;
// The dates count seconds from 2001-01-01 00:00 UTC: march1 is 8,460 days and 45,015 seconds,
// which gives 12:30:15. Adding 35 stays within that minute.
constexpr double march1Later = march1 + 35;
// 74,700 seconds are 20 hours 45 minutes, enough to pass midnight.
constexpr double march2 = march1 + 74700;

TEST_F(SelectionInfoTest, NoItemsGiveNothingAndSeveralNeverAskForDetails)
{
    int asked = 0;
    const SelectionInfo::DetailsSource counting = [&](const FileURL&) {
        ++asked;
        return SelectionInfo::Details {};
    };
    EXPECT_FALSE(SelectionInfo::make({}, counting));
    EXPECT_TRUE(SelectionInfo::make({infoFile("a"), infoFile("b")}, counting));
    // Details are asked for one item at a time, so a selection of two leaves the counter at 0.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(SelectionInfo::make({infoFile("a")}, counting));
    EXPECT_EQ(asked, 1);
}

TEST_F(SelectionInfoTest, OneItemShowsItsFactsInTheirOrder)
{
    SelectionInfo::Details details;
    details.kind = "Plain text";
    details.created = march1;
    // The leading 4 is the set-user-ID bit. It leaves no trace in the row expected below, which
    // spells only 0755.
    details.permissions = 04755;
    details.owner = "ada";
    details.opensWith = "Editor";
    const SelectionInfo info = SelectionInfo::single(infoFile("notes.txt", 1234567, march2), details);
    EXPECT_EQ(info.title, "notes.txt");
    EXPECT_EQ(info.subtitle, ByteCountFormatter::fileString(1234567));
    // Size and Modified come from the record, the other rows from the details; the summary
    // interleaves the two sources in this fixed order.
    EXPECT_EQ(labelsOf(info),
        (std::vector<QString> {"Kind", "Size", "Created", "Modified", "Permissions", "Owner", "Opens with"}));
    EXPECT_EQ(valueOf(info, "Size"), ByteCountFormatter::fileString(1234567) + " (1,234,567 bytes)");
    EXPECT_EQ(valueOf(info, "Created"), "Mar 1, 2024, 12:30 PM");
    EXPECT_EQ(valueOf(info, "Permissions"), "rwxr-xr-x");
}

TEST_F(SelectionInfoTest, FoldersAreNotSizedUnlessTheyArePackages)
{
    // With empty details only the record can give rows, and a folder without a size gives none,
    // not even Kind.
    const SelectionInfo plain = SelectionInfo::single(infoFolder("Photos"), {});
    EXPECT_EQ(labelsOf(plain), std::vector<QString> {});
    EXPECT_FALSE(plain.subtitle);
    FileItem package = infoFolder("Tool.app", true);
    package.size = 2048;
    // Once it has a size, a package gets the same Size row as a file.
    EXPECT_EQ(labelsOf(SelectionInfo::single(package, {})), std::vector<QString> {"Size"});
    const SelectionInfo unsized = SelectionInfo::single(infoFile("x"), {});
    EXPECT_EQ(labelsOf(unsized), std::vector<QString> {});
    EXPECT_FALSE(unsized.subtitle);
}

TEST_F(SelectionInfoTest, AVolumeRootShowsOnlyTheVolumeRows)
{
    SelectionInfo::Details details;
    details.permissions = 0755;
    details.owner = "root";
    details.opensWith = "Editor";
    // More space is available than the capacity holds. 1000 - 2000 would make Used negative, so
    // the row is expected to stop at 0, while the subtitle repeats both numbers as they are. The
    // permissions, owner and application set above must give no rows for a volume.
    details.volume = FileInfoReport::Facts::Volume {QStringLiteral("ext4"), 1000, 2000};
    const SelectionInfo info = SelectionInfo::single(infoFolder("Disk"), details);
    EXPECT_EQ(labelsOf(info), (std::vector<QString> {"Kind", "Format", "Capacity", "Available", "Used"}));
    EXPECT_EQ(valueOf(info, "Kind"), "Volume");
    EXPECT_EQ(valueOf(info, "Used"), ByteCountFormatter::fileString(0) + " (0 bytes)");
    EXPECT_EQ(info.subtitle, ByteCountFormatter::fileString(2000) + " available of " + ByteCountFormatter::fileString(1000));
}

TEST_F(SelectionInfoTest, ExactSizesSayByteOnlyForOne)
{
    EXPECT_TRUE(SelectionInfo::exactSize(1).endsWith(" (1 byte)"));
    EXPECT_TRUE(SelectionInfo::exactSize(0).endsWith(" (0 bytes)"));
    EXPECT_TRUE(SelectionInfo::exactSize(2).endsWith(" (2 bytes)"));
}

TEST_F(SelectionInfoTest, SeveralItemsCountFilesAndFoldersAndSumTheKnownSizes)
{
    struct Case {
        const char* name;
        std::vector<FileItem> items;
        QString subtitle;
        std::vector<QString> labels;
        int64_t sum;
    };
    // Unknown sizes add nothing: 10 and 5 around an unsized file make 15, and two unsized files
    // still get a Size row of 0. The label becomes "Files size" when a folder is among the items,
    // since the folder is not part of the sum. Folders alone get no rows at all.
    const Case cases[] = {
        {"all folders", {infoFolder("a"), infoFolder("b"), infoFolder("c")}, "3 folders", {}, 0},
        {"some sizes", {infoFile("a.txt", 10), infoFile("b.txt"), infoFile("c.txt", 5)}, "3 files", {"Kinds", "Size"}, 15},
        {"no sizes", {infoFile("a.txt"), infoFile("b.txt")}, "2 files", {"Kinds", "Size"}, 0},
        {"mixed", {infoFile("a.txt", 7), infoFolder("b")}, "1 file, 1 folder", {"Kinds", "Files size"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionInfo info = SelectionInfo::several(c.items);
        EXPECT_EQ(info.title, QString::number(c.items.size()) + " Items");
        EXPECT_EQ(info.subtitle, c.subtitle);
        EXPECT_EQ(labelsOf(info), c.labels);
        // The sum is expected in the last row, and back() must not be called on the empty rows of
        // the folders case.
        if (!c.labels.empty()) {
            EXPECT_EQ(info.rows.back().value, SelectionInfo::exactSize(c.sum));
        }
    }
}

TEST_F(SelectionInfoTest, ModificationDatesInOneMinuteReadAsOneDate)
{
    // Both times read as 12:30 PM, so a range would repeat the same text on either side of the
    // dash.
    const SelectionInfo same = SelectionInfo::several({infoFile("a", 1, march1), infoFile("b", 1, march1Later)});
    EXPECT_EQ(valueOf(same, "Modified"), SelectionInfo::dateText(march1));
    // The later date is given first and an undated folder stands between, so the range has to be
    // built from the earliest and latest known dates, not from the first and last item.
    const SelectionInfo range = SelectionInfo::several({infoFile("a", 1, march2), infoFolder("b"), infoFile("c", 1, march1)});
    EXPECT_EQ(valueOf(range, "Modified"), SelectionInfo::dateText(march1) + " – " + SelectionInfo::dateText(march2));
    EXPECT_EQ(valueOf(SelectionInfo::several({infoFile("a"), infoFile("b")}), "Modified"), "<none>");
}

TEST_F(SelectionInfoTest, TheKindBreakdownNamesThreeKindsByCountThenCountsTheRest)
{
    const QString png = mimeComment("image/png");
    const QString text = mimeComment("text/plain");
    EXPECT_EQ(SelectionInfo::kindBreakdown({infoFile("a.png"), infoFile("b.png"), infoFile("c.txt")}), "2 " + png + ", 1 " + text);
    // Without an extension the kind is "Document"; an extension without a known type is named in
    // capitals, as "XYZ file".
    EXPECT_EQ(SelectionInfo::kindBreakdown({infoFile("README"), infoFile("data.xyz")}), "1 Document, 1 XYZ file");
    // Equal counts in ascending text order.
    EXPECT_EQ(SelectionInfo::kindBreakdown({infoFile("b.xyz"), infoFile("a.abq")}), "1 ABQ file, 1 XYZ file");
    const std::vector<FileItem> four {infoFile("a.aaq"), infoFile("b.bbq"), infoFile("c.ccq"), infoFile("d.ddq")};
    // Three kinds are named and the fourth is only counted; a fifth raises that count to 2 and
    // turns it plural.
    EXPECT_EQ(SelectionInfo::kindBreakdown(four), "1 AAQ file, 1 BBQ file, 1 CCQ file, 1 other kind");
    std::vector<FileItem> five = four;
    five.push_back(infoFile("e.eeq"));
    EXPECT_TRUE(SelectionInfo::kindBreakdown(five).endsWith(", 2 other kinds"));
}

// Counts read as the status line writes them, digits grouped: "100,000 selected" beside
// "100,000 Items".
TEST_F(SelectionInfoTest, CountsAreGroupedInTitlesAndBreakdowns)
{
    // Copies of one record are counted one by one, so 1,500 of them and one more make 1,501 items.
    std::vector<FileItem> many(1500, infoFile("a.xyz"));
    many.push_back(infoFile("b.abq"));
    const PreviewSummary::KindLookup kind = [](const FileURL&) { return std::optional<QString>(); };
    EXPECT_EQ(SelectionInfo::several(many).title, "1,501 Items");
    EXPECT_EQ(PreviewSummary::make(many, kind, 0).title, "1,501 Items");
    EXPECT_EQ(PreviewSummary::make(many, kind, 0).lines.front(), "1,501 files, 0 folders");
    // Only the number is grouped; the kind's name stays singular whatever the count.
    EXPECT_EQ(SelectionInfo::kindBreakdown(many), "1,500 XYZ file, 1 ABQ file");
}

TEST_F(SelectionInfoTest, PermissionLettersIgnoreTheHighBits)
{
    EXPECT_EQ(SelectionInfo::permissionsDescription(0755), "rwxr-xr-x");
    EXPECT_EQ(SelectionInfo::permissionsDescription(0640), "rw-r-----");
    // 07000 holds the set-user-ID, set-group-ID and sticky bits, and 0100000 below is the file
    // type bit of a regular file. Only the lower nine bits have letters.
    EXPECT_EQ(SelectionInfo::permissionsDescription(07000), "---------");
    EXPECT_EQ(SelectionInfo::permissionsDescription(0777 | 0100000), "rwxrwxrwx");
}

TEST_F(SelectionInfoTest, PreviewSummariesOfNoneOneAndSeveral)
{
    // Knows folders by their URL and nothing about files, so a file's summary gets no kind line.
    const PreviewSummary::KindLookup kind = [](const FileURL& url) -> std::optional<QString> {
        return url.hasDirectoryPath() ? std::optional<QString>("Folder") : std::nullopt;
    };
    EXPECT_EQ(PreviewSummary::make({}, kind, 0), PreviewSummary::nothingSelected());
    EXPECT_EQ(PreviewSummary::make({infoFolder("Photos")}, kind, 0).lines, QStringList({"Kind: Folder", "Folder"}));
    FileItem dated = infoFolder("Photos");
    dated.modificationDate = march1;
    EXPECT_EQ(PreviewSummary::make({dated}, kind, 0).lines.last(), "Modified: " + SelectionInfo::dateText(march1));
    // A file with neither kind, size nor date gives no lines, rather than lines with empty values.
    EXPECT_EQ(PreviewSummary::make({infoFile("x")}, kind, 0).lines, QStringList());
    EXPECT_EQ(PreviewSummary::make({infoFile("x", 2000)}, kind, 0).lines, QStringList({"Size: " + ByteCountFormatter::fileString(2000)}));
    const PreviewSummary folders = PreviewSummary::make({infoFolder("a"), infoFolder("b")}, kind, 0);
    EXPECT_EQ(folders.title, "2 Items");
    EXPECT_EQ(folders.lines, QStringList({"0 files, 2 folders"}));
    const PreviewSummary mixed = PreviewSummary::make({infoFile("a", 1000), infoFile("b"), infoFolder("c")}, kind, 0);
    // The total covers only the file whose size is known, though the line above it counts both
    // files.
    EXPECT_EQ(mixed.lines, QStringList({"2 files, 1 folder", "Files total: " + ByteCountFormatter::fileString(1000)}));
}

// Each call builds a new icon with a cache key of its own. Copies of an icon share its key, which
// is how the test below recognises the icon it passed in.
QIcon coloured(QColor color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(color);
    return QIcon(pixmap);
}

TEST_F(SelectionInfoTest, ShowingAnEqualSummaryChangesOnlyTheIcon)
{
    SelectionInfoView view;
    // The title and one value look like markup and have to appear letter for letter.
    SelectionInfo info {"<b>x</b>", std::nullopt, {{"Kind", "Text"}, {"Owner", "<i>ada</i>"}}};
    view.show(info, coloured(Qt::red));
    const std::vector<QLabel*> labels = view.valueLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.titleText(), "<b>x</b>");
    EXPECT_FALSE(view.subtitleShown());

    const QIcon blue = coloured(Qt::blue);
    view.show(info, blue);
    EXPECT_EQ(view.icon().cacheKey(), blue.cacheKey());
    // The vector holds pointers, so equality means the very same labels were kept and not rebuilt
    // for an equal summary.
    EXPECT_EQ(view.valueLabels(), labels);

    info.subtitle = "1 KB";
    info.rows.pop_back();
    view.show(info, blue);
    EXPECT_EQ(view.valueLabels().size(), 1u);
    EXPECT_TRUE(view.subtitleShown());
    // This subtitle is set but holds a null string, and it must be hidden just like one that is
    // not set.
    view.show(SelectionInfo {"t", QString(), {}}, blue);
    EXPECT_TRUE(view.valueLabels().empty());
    EXPECT_FALSE(view.subtitleShown());
}

TEST_F(SelectionInfoTest, APendingSummaryKeepsTheHeightUntilTheWholeOneComes)
{
    SelectionInfoView view;
    view.resize(220, 300);
    // The permissions take two lines at this width.
    const SelectionInfo whole {"a.txt", "5 bytes", {{"Kind", "Text"}, {"Size", "5 bytes"}, {"Created", "Today"},
        {"Modified", "Today"}, {"Permissions", "Read and write for you, read only for everyone else"}, {"Owner", "ada"}}};
    view.show(whole, coloured(Qt::red));
    // The qualified call is needed because the view's own show, which takes a summary and an icon,
    // hides QWidget::show.
    view.QWidget::show();
    const auto heightNow = [&] {
        // Delivers pending layout requests before activating the layout, so the height measured
        // belongs to the rows just set.
        QCoreApplication::processEvents();
        view.layout()->activate();
        return view.heightForWidth(220);
    };
    const int height = heightNow();
    // Makes sure that the permissions really wrap. Otherwise the kept height would be tested only
    // with rows of one line.
    ASSERT_GT(view.valueLabels()[4]->height(), view.valueLabels()[3]->height());

    // The next item's name at once, the rows still to come kept blank.
    view.showPending(SelectionInfo {"b.txt", "7 bytes", {{"Kind", "Text"}, {"Size", "7 bytes"}}}, coloured(Qt::red));
    EXPECT_EQ(view.titleText(), "b.txt");
    ASSERT_EQ(view.valueLabels().size(), 2u);
    EXPECT_EQ(view.valueLabels()[1]->text(), "7 bytes");
    // Two rows take the room of the six before them, so what lies below the view does not jump
    // while the rest is being read.
    EXPECT_EQ(heightNow(), height);

    // The whole summary replaces it, measured as soon as its rows are set (the sidebar asks
    // before the view is laid out); a shorter one then gives up the room.
    SelectionInfo next = whole;
    next.title = "b.txt";
    view.show(next, coloured(Qt::red));
    EXPECT_EQ(view.valueLabels().size(), 6u);
    // Measured without heightNow, as no events may be needed for the right answer.
    EXPECT_EQ(view.heightForWidth(220), height);
    EXPECT_EQ(heightNow(), height);
    view.show(SelectionInfo {"c", std::nullopt, {{"Kind", "Folder"}}}, coloured(Qt::red));
    // Room is kept only for a pending summary; a whole one with a single row shrinks the view.
    EXPECT_LT(heightNow(), height);
}

} // namespace
} // namespace qs

namespace qs {
namespace {

TEST(SelectionInfoJobTest, ReadsMissingRecordsAndRereadsDetailsOnlyWhenTheItemChanged)
{
    const test::TempDir temp;
    const FileURL a = FileURL::fromPath(temp.write("a.txt", "alpha"));
    const FileURL b = FileURL::fromPath(temp.write("b.txt", "beta"));
    SelectionInfoJob::Input input;
    // URLs listed here come without a record, so the job has to read the record from the disk
    // itself.
    input.missing = {a};
    const SelectionInfoJob::Output first = SelectionInfoJob::run(input);
    ASSERT_TRUE(first.info);
    EXPECT_EQ(first.info->title, "a.txt");
    EXPECT_TRUE(first.detailsWereRead);
    ASSERT_TRUE(first.cache);
    EXPECT_EQ(first.cache->details.permissions, 0644);

    input.cache = first.cache;
    // The file is as it was when the cache was filled, so the details are taken from there.
    EXPECT_FALSE(SelectionInfoJob::run(input).detailsWereRead);
    // A chmod leaves the size and modification date alone, so those two cannot be enough to tell
    // that the cached details are out of date.
    ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
    const SelectionInfoJob::Output changed = SelectionInfoJob::run(input);
    EXPECT_TRUE(changed.detailsWereRead);
    EXPECT_EQ(changed.cache->details.permissions, 0600);

    input.missing = {a, b};
    EXPECT_EQ(SelectionInfoJob::run(input).info->title, "2 Items");

    // An item gone since it was listed shows what its record carries.
    input.missing = {FileURL::fromPath(temp / "gone.txt")};
    const SelectionInfoJob::Output gone = SelectionInfoJob::run(input);
    ASSERT_TRUE(gone.info);
    // The cache passed in still belongs to a.txt. Empty details show that they were not carried
    // over to another item.
    EXPECT_EQ(gone.cache->details, SelectionInfo::Details {});
}

TEST(SelectionInfoJobTest, AFileOpensWithTheFirstApplicationOfItsTypeAndAFolderWithNone)
{
    const test::TempDir temp;
    temp.write("share/applications/editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Plain Editor\nExec=/bin/true %F\nMimeType=text/plain;\n");
    // The index reads the temporary directory's one entry, so the name expected below can come
    // only from there.
    const auto applications = std::make_shared<const DesktopApplicationIndex>(DesktopApplicationIndex::read(
        {{QString::fromStdString(temp / "share/applications")}, {}}, {}));
    // The text file matches the entry's MimeType; the other two have no application, the second
    // because nothing lists its type and the third because it is a folder.
    const struct {
        FileURL item;
        std::optional<QString> opensWith;
    } cases[] = {
        {FileURL::fromPath(temp.write("notes.txt", "x")), QStringLiteral("Plain Editor")},
        {FileURL::fromPath(temp.write("data.unknownkind", "x")), std::nullopt},
        {FileURL::fromPath(temp.mkdir("Folder"), true), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.path());
        SelectionInfoJob::Input input;
        input.missing = {c.item};
        input.applications = applications;
        const SelectionInfoJob::Output output = SelectionInfoJob::run(input);
        ASSERT_TRUE(output.cache);
        EXPECT_EQ(output.cache->details.opensWith, c.opensWith);
        // No application means no row at all, not a row with an empty value.
        EXPECT_EQ(valueOf(*output.info, "Opens with"), c.opensWith.value_or(QStringLiteral("<none>")));
    }
}

TEST(SelectionInfoJobTest, ALargeSelectionTakesItsRecordsFromTheShownListByNumberAndByURL)
{
    const test::TempDir temp;
    const FileURL onDisk = FileURL::fromPath(temp.write("read.txt", "12345"));
    // The sizes all differ, so the sums below reveal which records were taken.
    FileItemList shown(std::vector<FileItem> {infoFile("a.txt", 10), infoFile("b.txt", 20), infoFile("c.txt", 40)});
    SelectionInfoJob::Input input;
    input.found = {infoFile("nested.txt", 1)};
    input.shown = shown;
    input.shownNumbers = {0, 2, 7}; // 7 lies outside the list
    SelectionInfoJob::Output output = SelectionInfoJob::run(input);
    EXPECT_EQ(output.recordCount, 3u);
    EXPECT_EQ(output.info->title, "3 Items");
    // 1 from the found record plus 10 and 40 for numbers 0 and 2 make 51; number 7 is skipped and
    // not counted.
    EXPECT_EQ(valueOf(*output.info, "Size"), SelectionInfo::exactSize(51));

    // URLs are looked up once each; one that the list lacks is read from the disk.
    SelectionInfoJob::Input byURL;
    byURL.shown = shown;
    byURL.lookedUp = std::make_shared<const std::vector<FileURL>>(
        std::vector<FileURL> {shown[1].url, onDisk, shown[1].url, shown[2].url});
    output = SelectionInfoJob::run(byURL);
    EXPECT_EQ(output.recordCount, 3u);
    // The four URLs name three items: 20 for b.txt, counted once though listed twice, 5 for the
    // file on disk and 40 for c.txt make 65.
    EXPECT_EQ(valueOf(*output.info, "Size"), SelectionInfo::exactSize(65));
}

} // namespace
} // namespace qs
