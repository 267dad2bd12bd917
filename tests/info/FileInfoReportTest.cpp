/*
 * Checks how facts about a file, folder, package or volume turn into the titled sections and
 * label/value rows of an information report. The single-item cases build a Facts value by hand
 * with reportFacts(), change a few fields and pass it to make(), so nothing at those paths has to
 * exist. The cases for several items pass URLs of real temporary files instead, since make() then
 * gathers the facts itself. The lookup helpers find sections and rows by their visible text, which
 * ties the expectations to the English texts that the fixture's locale gives.
 */
#include "info/FileInfoReport.h"
#include "platform/foundation/CountFormatter.h"

#include "model/FileItem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <pwd.h>
#include <unistd.h>

using namespace qs;
using qs::test::TempDir;
using Facts = FileInfoReport::Facts;
using Row = FileInfoReport::Row;

namespace {

// Expected texts such as "1,234,567 bytes" and "January 13, 2026" depend on the locale, so the
// tests run under US English whatever the machine is set to. A test that compares such texts has
// to use this fixture.
class InfoReport : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process, so it is put back for tests that run later
    // in the same program.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// Leaves sizes, permissions, owner, comment and opener unset, so that a test shows the effect of
// just the fields it adds. The path is only text here.
Facts reportFacts(const std::string& path, bool isFolder)
{
    Facts facts;
    facts.url = FileURL::fromPath(path, isFolder);
    facts.fileName = QString::fromStdString(facts.url.lastPathComponent());
    facts.displayName = facts.fileName;
    facts.isFolder = isFolder;
    facts.kind = isFolder ? QStringLiteral("Folder") : QStringLiteral("Plain Text");
    // Counted in seconds from 2001-01-01 UTC, not from 1970: 978307200 + 790000000 = 1768307200 in
    // Unix time, which is 12:26:40 UTC on that day. Being near midday, it keeps the same local
    // date from UTC-12 to UTC+11.
    facts.modified = 790000000; // 2026-01-13
    facts.whereComponents = {QStringLiteral("Macintosh HD"), QStringLiteral("home")};
    facts.canRead = true;
    facts.canWrite = true;
    return facts;
}

// The pointer leads into the report's own list, so the report must outlive it. Where a test passes
// the temporary result of make(), it may only check the pointer for null, as MoreInfoRows does.
const FileInfoReport::Section* sectionNamed(const FileInfoReport& report, const QString& title)
{
    for (const auto& section : report.sections)
        if (section.title == title)
            return &section;
    return nullptr;
}

// Keeps the order of the rows, so comparing with a whole list checks presence, order and the
// absence of further rows at once.
QStringList labelsOf(const FileInfoReport::Section& section)
{
    QStringList labels;
    for (const Row& row : section.rows)
        labels.append(row.label);
    return labels;
}

QString valueOf(const FileInfoReport::Section& section, const QString& label)
{
    for (const Row& row : section.rows)
        if (row.label == label)
            return row.value;
    return QStringLiteral("<none>");
}

QStringList titlesOf(const FileInfoReport& report)
{
    QStringList titles;
    for (const auto& section : report.sections)
        titles.append(section.title);
    return titles;
}

// The account name that sharing() is expected to mark with "(Me)". getpwuid() returns storage that
// later calls may overwrite, so the name is copied into a QString at once.
QString myName()
{
    passwd* entry = ::getpwuid(::getuid());
    return QString::fromLocal8Bit(entry->pw_name);
}


TEST_F(InfoReport, PlainFolderIsMeasured)
{
    const auto report = FileInfoReport::make(reportFacts("/home/Plain", true));
    const auto& general = report.sections.front();
    EXPECT_EQ(labelsOf(general), (QStringList {"Kind", "Size", "Where", "Modified"}));
    // The facts hold no size for a folder, so the row shows a placeholder, the header has no size,
    // and the folder is listed in measures as work still to be done.
    EXPECT_EQ(valueOf(general, "Size"), QStringLiteral("Calculating\u2026"));
    EXPECT_EQ(valueOf(general, "Where"), QStringLiteral("Macintosh HD \u25B8 home"));
    // Only the date is fixed: the time depends on the time zone, so it is taken from the value
    // itself. A value without " at " leaves an empty remainder and fails.
    EXPECT_EQ(valueOf(general, "Modified"), QStringLiteral("January 13, 2026 at ") + valueOf(general, "Modified").section(" at ", 1));
    EXPECT_FALSE(report.headerSize);
    EXPECT_EQ(report.measures, std::vector<FileURL> {FileURL::fromPath(std::string("/home/Plain"), true)});
    EXPECT_EQ(titlesOf(report), (QStringList {"General", "Name & Extension", "Comments", "Sharing & Permissions"}));
    // Index 2 is Comments, by the title list just checked. A missing comment still gets a row,
    // with a dash and no label.
    EXPECT_EQ(report.sections[2].rows, (std::vector<Row> {Row {QString(), QStringLiteral("\u2014")}}));
    EXPECT_TRUE(report.headerSubtitle->startsWith(QStringLiteral("Modified: Jan 13, 2026")));
    EXPECT_EQ(report.title, QStringLiteral("Plain"));
    EXPECT_EQ(report.title + QStringLiteral(" Info"), QStringLiteral("Plain Info"));
}

TEST_F(InfoReport, ApplicationIsMeasuredAndNamesItsOpener)
{
    Facts facts = reportFacts("/opt/Tool.app", true);
    facts.isPackage = true;
    facts.kind = QStringLiteral("Application");
    facts.version = QStringLiteral("2.1");
    facts.created = 780000000;
    facts.defaultApp = Facts::Application {FileURL::fromPath(std::string("/usr/share/applications/x.desktop")), "Runner", "runner"};
    const auto report = FileInfoReport::make(facts);
    // Created and Version join General because those facts are set here; PlainFolderIsMeasured has
    // neither row.
    EXPECT_EQ(labelsOf(report.sections.front()), (QStringList {"Kind", "Size", "Where", "Created", "Modified", "Version"}));
    EXPECT_EQ(titlesOf(report), (QStringList {"General", "Name & Extension", "Comments", "Open With", "Sharing & Permissions"}));
    EXPECT_EQ(sectionNamed(report, "Open With")->rows, (std::vector<Row> {Row {QString(), QStringLiteral("Runner")}}));
    EXPECT_TRUE(report.isPackageItem);
    EXPECT_EQ(report.measures.size(), 1u);
}

// For a volume root the sizes come from the volume's own numbers, so nothing is left to measure.
// Used space is capacity minus available, 500 GB - 200 GB = 300 GB, in units of 1000. "Volume"
// replaces the kind "Folder" from the facts, and the Where row is left out.
TEST_F(InfoReport, VolumeRootShowsCapacities)
{
    Facts facts = reportFacts("/media/Disk", true);
    facts.volume = Facts::Volume {QStringLiteral("ext4"), 500'000'000'000, 200'000'000'000};
    auto report = FileInfoReport::make(facts);
    const auto& general = report.sections.front();
    EXPECT_EQ(labelsOf(general), (QStringList {"Kind", "Format", "Capacity", "Available", "Size", "Modified"}));
    EXPECT_EQ(valueOf(general, "Kind"), QStringLiteral("Volume"));
    EXPECT_EQ(valueOf(general, "Capacity"), QStringLiteral("500 GB"));
    EXPECT_EQ(valueOf(general, "Size"), QStringLiteral("300 GB used"));
    EXPECT_EQ(report.headerSize, QStringLiteral("500 GB"));
    EXPECT_TRUE(report.measures.empty());

    // No format, and more available than the capacity: no Format row, nothing used.
    facts.volume = Facts::Volume {std::nullopt, 1000, 5000};
    report = FileInfoReport::make(facts);
    EXPECT_EQ(labelsOf(report.sections.front()), (QStringList {"Kind", "Capacity", "Available", "Size", "Modified"}));
    // 1000 - 5000 would be -4000; the used size stops at zero instead.
    EXPECT_EQ(valueOf(report.sections.front(), "Size"), QStringLiteral("Zero KB used"));
}

TEST_F(InfoReport, FileSizeTexts)
{
    struct Case {
        int64_t logical;
        std::optional<int64_t> allocated;
        const char* text;
    };
    // Exactly 1 byte takes the singular, and an absent allocated size drops the part in brackets.
    // Disk sizes are rounded in units of 1000: 4096 gives 4 KB and 1236992 gives 1.2 MB.
    const Case cases[] = {
        {1, 4096, "1 byte (4 KB on disk)"},
        {0, 0, "0 bytes (Zero KB on disk)"},
        {1234567, std::nullopt, "1,234,567 bytes"},
        {1234567, 1236992, "1,234,567 bytes (1.2 MB on disk)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileInfoReport::fileSize(c.logical, c.allocated), QString::fromUtf8(c.text)) << c.text;

    Facts facts = reportFacts("/home/one.txt", false);
    facts.logicalSize = 1;
    facts.allocatedSize = 4096;
    auto report = FileInfoReport::make(facts);
    EXPECT_EQ(valueOf(report.sections.front(), "Size"), QStringLiteral("1 byte (4 KB on disk)"));
    EXPECT_EQ(report.headerSize, QStringLiteral("1 byte"));
    EXPECT_TRUE(report.measures.empty());

    // The allocated size is still 4096, yet the Size row and the header size both go, because they
    // depend on the logical size. An empty path list keeps its Where row, with an empty value.
    facts.logicalSize.reset();
    facts.whereComponents.clear();
    report = FileInfoReport::make(facts);
    EXPECT_EQ(labelsOf(report.sections.front()), (QStringList {"Kind", "Where", "Modified"}));
    EXPECT_EQ(valueOf(report.sections.front(), "Where"), QString());
    EXPECT_FALSE(report.headerSize);
    facts.modified.reset();
    EXPECT_FALSE(FileInfoReport::make(facts).headerSubtitle);
}

TEST_F(InfoReport, SharingRows)
{
    Facts facts = reportFacts("/home/f.txt", false);
    // Without permission bits the only row is the one for the current user, which comes from
    // canRead and canWrite.
    EXPECT_EQ(FileInfoReport::sharing(facts), (std::vector<Row> {Row {"You can", "Read & Write"}}));

    // Read digit by digit: 6 gives the owner Read & Write, 4 gives the group Read only, 0 gives
    // everyone No Access. "You can" follows canWrite and not these bits, so it says Read only
    // although the owner may write.
    facts.permissions = 0640;
    facts.owner = myName();
    facts.group = QStringLiteral("staff");
    facts.canWrite = false;
    EXPECT_EQ(FileInfoReport::sharing(facts),
        (std::vector<Row> {{"You can", "Read only"}, {myName() + " (Me)", "Read & Write"}, {"staff", "Read only"},
            {"everyone", "No Access"}, {"Mode", "rw-r-----"}}));

    // Each 2 in 0222 is write without read, shown as a drop box. Without a group name the group's
    // row is left out, but the mode text keeps its three characters.
    facts.owner = QStringLiteral("someone-else-entirely");
    facts.group.reset();
    facts.permissions = 07222; // higher bits ignored in the mode text
    EXPECT_EQ(FileInfoReport::sharing(facts),
        (std::vector<Row> {{"You can", "Read only"}, {"someone-else-entirely", "Write only (Drop Box)"},
            {"everyone", "Write only (Drop Box)"}, {"Mode", "-w--w--w-"}}));
}

TEST_F(InfoReport, MoreInfoRows)
{
    Facts facts = reportFacts("/home/movie.mkv", false);
    EXPECT_FALSE(sectionNamed(FileInfoReport::make(facts), "More Info"));
    // A duration of 0 adds no row, and a section without rows is not made.
    facts.duration = 0;
    EXPECT_FALSE(sectionNamed(FileInfoReport::make(facts), "More Info"));

    facts.pixelSize = Facts::PixelSize {1920, 1080};
    facts.duration = 3600;
    facts.pages = 12;
    facts.whereFrom = {QStringLiteral("https://a.example/m"), QStringLiteral("https://a.example/")};
    facts.comment = QStringLiteral("<b>x</b>");
    facts.isExtensionHidden = true;
    auto report = FileInfoReport::make(facts);
    EXPECT_EQ(titlesOf(report), (QStringList {"General", "More Info", "Name & Extension", "Comments", "Sharing & Permissions"}));
    EXPECT_EQ(sectionNamed(report, "More Info")->rows,
        (std::vector<Row> {{"Dimensions", "1920 \u00D7 1080"}, {"Duration", "1:00:00"}, {"Pages", "12"},
            {"Where from", "https://a.example/m\nhttps://a.example/"}}));
    EXPECT_EQ(sectionNamed(report, "Comments")->rows, (std::vector<Row> {Row {QString(), "<b>x</b>"}}));
    EXPECT_EQ(sectionNamed(report, "Name & Extension")->rows,
        (std::vector<Row> {{"Name", "movie.mkv"}, {"Extension", "Hidden"}}));
    // Fractions are cut off, not rounded: 245.9 is 4 * 60 + 5 and gives 4:05. Hours appear from
    // 3600 seconds on and the minutes then take two digits, so 3725 = 3600 + 2 * 60 + 5 gives
    // 1:02:05.
    EXPECT_EQ(FileInfoReport::durationText(245.9), QStringLiteral("4:05"));
    EXPECT_EQ(FileInfoReport::durationText(3599), QStringLiteral("59:59"));
    EXPECT_EQ(FileInfoReport::durationText(3725), QStringLiteral("1:02:05"));
}

TEST_F(InfoReport, SeveralItems)
{
    TempDir dir;
    dir.write("a/one.txt", "1");
    dir.write("a/two.txt", "22");
    dir.mkdir("a/sub");
    dir.write("b/three.txt", "333");
    const auto url = [&](const char* name) { return FileURL::fromPath(dir / name); };
    const std::vector<FileURL> sameFolder {url("a/one.txt"), url("a/two.txt")};
    const auto report = FileInfoReport::make(sameFolder);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, QStringLiteral("2 Items"));
    EXPECT_EQ(titlesOf(*report), QStringList {"General"});
    EXPECT_EQ(labelsOf(report->sections.front()), (QStringList {"Kinds", "Size", "Where", "Modified"}));
    EXPECT_TRUE(valueOf(report->sections.front(), "Where").endsWith(QStringLiteral(" \u25B8 a")));
    // With several items even plain files are handed on for measuring, in the order given, whereas
    // a single file has nothing to measure.
    EXPECT_EQ(report->measures, sameFolder);
    EXPECT_FALSE(report->isLocked);
    EXPECT_FALSE(report->defaultApp);
    EXPECT_FALSE(report->headerSize);
    EXPECT_TRUE(report->tags.isEmpty());

    // The two items of folder a are kept apart in the list: each folder counts once wherever its
    // items stand, so the answer is 2 and not 3.
    const auto spread = FileInfoReport::make(std::vector<FileURL> {url("a/one.txt"), url("b/three.txt"), url("a/two.txt")});
    EXPECT_EQ(valueOf(spread->sections.front(), "Where"), QStringLiteral("2 folders"));

    const auto folders = FileInfoReport::make(std::vector<FileURL> {url("a/sub"), url("b")});
    EXPECT_FALSE(labelsOf(folders->sections.front()).contains(QStringLiteral("Kinds")));

    // An empty selection gives no report, so the result has to be tested before it is used.
    EXPECT_FALSE(FileInfoReport::make(std::vector<FileURL> {}));

    // A list of one gives the single-item report, titled with the name and not with a count.
    const auto single = FileInfoReport::make(std::vector<FileURL> {url("a/one.txt")});
    EXPECT_EQ(single->isLocked, false);
    EXPECT_EQ(single->title, QStringLiteral("one.txt"));
}

// 512 fills one chunk exactly, 513 leaves a second chunk with a single item, and 1100 makes 512 +
// 512 + 76.
TEST_F(InfoReport, EveryItemOfALargeSelectionIsRead)
{
    // Items are read in chunks of 512: the sizes around one chunk and across several.
    for (const int count : {512, 513, 1100}) {
        SCOPED_TRACE(count);
        TempDir dir;
        std::vector<FileURL> urls;
        for (int index = 0; index < count; ++index)
            urls.push_back(FileURL::fromPath(dir.write("many/note" + std::to_string(index) + ".txt", "x")));
        const auto report = FileInfoReport::make(urls);
        ASSERT_TRUE(report);
        const QString counted = CountFormatter::string(count);
        EXPECT_EQ(report->title, counted + QStringLiteral(" Items"));
        EXPECT_EQ(report->headerSubtitle, counted + QStringLiteral(" files"));
        const FileInfoReport::Section& general = report->sections.front();
        const QString kinds = valueOf(general, QStringLiteral("Kinds"));
        // One kind, of every item: none left unread as another.
        EXPECT_TRUE(kinds.startsWith(counted + QLatin1Char(' '))) << kinds.toStdString();
        EXPECT_FALSE(kinds.contains(QStringLiteral(", "))) << kinds.toStdString();
        EXPECT_TRUE(valueOf(general, QStringLiteral("Where")).endsWith(QStringLiteral(" \u25B8 many")))
            << valueOf(general, QStringLiteral("Where")).toStdString();
        EXPECT_EQ(report->measures, urls);
    }
}

} // namespace
