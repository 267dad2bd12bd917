#include "info/FileInfoReport.h"

#include "model/ICloudDrive.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/MediaFacts.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

using namespace qs;
using qs::test::TempDir;

namespace {

// Extended attributes by name, the same for every path; a missing name fails with ENODATA.
class FactsAttributes final : public ExtendedAttributeReader {
public:
    std::map<std::string, QByteArray> values;

    ssize_t size(const std::string&, const std::string& name, bool) const override
    {
        const auto found = values.find(name);
        if (found == values.end()) {
            errno = ENODATA;
            return -1;
        }
        return ssize_t(found->second.size());
    }
    ssize_t read(const std::string& path, const std::string& name, char* buffer, size_t capacity, bool follow) const override
    {
        const ssize_t length = size(path, name, follow);
        if (length < 0)
            return -1;
        const size_t count = std::min(capacity, size_t(length));
        std::copy_n(values.at(name).constData(), count, buffer);
        return ssize_t(count);
    }
};

// A mountinfo line; blanks in the mount point are escaped as the kernel writes them.
std::string mountLine(int id, const std::string& mountPoint, const std::string& type)
{
    std::string escaped;
    for (char c : mountPoint)
        escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    return std::to_string(id) + " 1 8:1 / " + escaped + " rw,relatime shared:1 - " + type + " /dev/sda1 rw\n";
}

struct FactsFixture {
    TempDir dir;
    FactsAttributes attributes;
    std::string table = mountLine(20, "/", "ext4");
    int lockReads = 0;
    int applicationQueries = 0;
    bool readable = true;
    bool writable = false;

    FileInfoReport::Facts::Sources sources()
    {
        FileInfoReport::Facts::Sources sources;
        sources.attributes = &attributes;
        sources.mountTable = [this] { return std::optional<std::string>(table); };
        sources.access = [this](const std::string&, int mode) { return mode == R_OK ? readable : writable; };
        sources.lockFlag = [this](const std::string&) {
            ++lockReads;
            return std::optional<bool>(true);
        };
        sources.defaultApplication = [this](const FileURL&) {
            ++applicationQueries;
            return std::optional<FileInfoReport::Facts::Application>(
                FileInfoReport::Facts::Application {FileURL::fromPath(std::string("/usr/share/applications/viewer.desktop")),
                    QStringLiteral("Viewer"), QStringLiteral("viewer")});
        };
        sources.lastOpened = [](const std::string&) { return std::optional<double>(); };
        return sources;
    }
    FileInfoReport::Facts read(const std::string& path) { return FileInfoReport::Facts::read(FileURL::fromPath(path), sources()); }
};

} // namespace

TEST(ItemFacts, PlainFolderHasNoSizesNoApplicationAndNoVolume)
{
    FactsFixture fixture;
    const auto facts = fixture.read(fixture.dir.mkdir("Plain"));
    EXPECT_TRUE(facts.isFolder);
    EXPECT_FALSE(facts.isPackage);
    EXPECT_EQ(facts.kind, QStringLiteral("Folder"));
    EXPECT_FALSE(facts.logicalSize);
    EXPECT_FALSE(facts.allocatedSize);
    EXPECT_FALSE(facts.defaultApp);
    EXPECT_EQ(fixture.applicationQueries, 0);
    EXPECT_FALSE(facts.volume);
    EXPECT_TRUE(facts.isLocked); // asked of folders
    EXPECT_EQ(facts.owner, QStringLiteral("root"));
    EXPECT_TRUE(facts.permissions);
    EXPECT_TRUE(facts.canRead);
    EXPECT_FALSE(facts.canWrite);
    EXPECT_TRUE(facts.modified);
}

TEST(ItemFacts, PackageHasItsVersionAndApplication)
{
    FactsFixture fixture;
    PlistDictionary info;
    info.emplace_back(QStringLiteral("CFBundleShortVersionString"), PlistValue(QStringLiteral("2.1")));
    fixture.dir.write("Tool.app/Contents/Info.plist", PropertyList::writeXml(PlistValue(info)).toStdString());
    const auto facts = fixture.read(fixture.dir / "Tool.app");
    EXPECT_TRUE(facts.isFolder);
    EXPECT_TRUE(facts.isPackage);
    EXPECT_FALSE(facts.logicalSize);
    EXPECT_EQ(facts.version, QStringLiteral("2.1"));
    ASSERT_TRUE(facts.defaultApp);
    EXPECT_EQ(facts.defaultApp->name, QStringLiteral("Viewer"));

    // A bundle whose version is no text has none.
    PlistDictionary numeric;
    numeric.emplace_back(QStringLiteral("CFBundleShortVersionString"), PlistValue(3));
    fixture.dir.write("Other.app/Contents/Info.plist", PropertyList::writeXml(PlistValue(numeric)).toStdString());
    EXPECT_FALSE(fixture.read(fixture.dir / "Other.app").version);
}

TEST(ItemFacts, FileHasSizesAttributesAndNoVolume)
{
    FactsFixture fixture;
    fixture.attributes.values["user.xdg.tags"] = "Red, Work";
    fixture.attributes.values["user.com.apple.metadata:kMDItemFinderComment"]
        = PropertyList::writeBinary(PlistValue(QStringLiteral("Keep this")));
    const auto facts = fixture.read(fixture.dir.write("notes.txt", "hello"));
    EXPECT_FALSE(facts.isFolder);
    EXPECT_EQ(facts.fileName, QStringLiteral("notes.txt"));
    EXPECT_EQ(facts.logicalSize, 5);
    ASSERT_TRUE(facts.allocatedSize);
    EXPECT_EQ(facts.tags, (QStringList {QStringLiteral("Red"), QStringLiteral("Work")}));
    EXPECT_EQ(facts.comment, QStringLiteral("Keep this"));
    EXPECT_FALSE(facts.volume);
    EXPECT_FALSE(facts.pixelSize);
    EXPECT_TRUE(facts.defaultApp);
    EXPECT_TRUE(facts.permissions);
}

// A WAV file of mono 16-bit samples at 8,000 per second, lasting the given seconds.
std::string waveFile(double seconds)
{
    const auto little = [](uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i)
            text += char((value >> (8 * i)) & 0xff);
        return text;
    };
    const uint32_t rate = 8000;
    const auto dataBytes = uint32_t(seconds * rate) * 2;
    return "RIFF" + little(36 + dataBytes, 4) + "WAVE" + "fmt " + little(16, 4) + little(1, 2) + little(1, 2)
        + little(rate, 4) + little(rate * 2, 4) + little(2, 2) + little(16, 2) + "data" + little(dataBytes, 4)
        + std::string(dataBytes, '\0');
}

// A PDF of the given number of empty pages, with an exact cross-reference table.
std::string pagesPdf(int pages)
{
    std::string kids;
    for (int page = 0; page < pages; ++page)
        kids += std::to_string(3 + page) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"};
    for (int page = 0; page < pages; ++page)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(table) + "\n%%EOF\n";
}

TEST(ItemFacts, PlayLengthsAndPageCountsAreReadByTheHelperAndShownUnderMoreInfo)
{
    const std::filesystem::path helper
        = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/quillery-media-facts";
    ASSERT_TRUE(std::filesystem::exists(helper));
    MediaFacts::setHelperPath(QString::fromStdString(helper.string()));
    FactsFixture fixture;
    FileInfoReport::Facts::Sources sources = fixture.sources();
    sources.mediaDuration = MediaFacts::duration;
    sources.pdfPages = MediaFacts::pageCount;
    const std::string pdf = pagesPdf(2);
    const struct {
        const char* name;
        std::string contents;
        std::optional<QString> duration; // the row's text
        std::optional<QString> pages;
    } rows[] = {
        {"tone.wav", waveFile(2.5), QStringLiteral("0:02"), std::nullopt},
        {"long.wav", waveFile(75), QStringLiteral("1:15"), std::nullopt},
        {"two.pdf", pdf, std::nullopt, QStringLiteral("2")},
        {"cut.pdf", pdf.substr(0, pdf.size() / 3), std::nullopt, std::nullopt},
        {"noise.wav", "not a sound at all", std::nullopt, std::nullopt},
        {"empty.mp3", "", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FileInfoReport::Facts facts
            = FileInfoReport::Facts::read(FileURL::fromPath(fixture.dir.write(row.name, row.contents)), sources);
        std::map<QString, QString> more;
        for (const FileInfoReport::Section& section : FileInfoReport::make(facts).sections)
            if (section.title == QLatin1String("More Info"))
                for (const FileInfoReport::Row& shown : section.rows)
                    more[shown.label] = shown.value;
        EXPECT_EQ(more.count(QStringLiteral("Duration")) ? std::optional(more[QStringLiteral("Duration")]) : std::nullopt, row.duration);
        EXPECT_EQ(more.count(QStringLiteral("Pages")) ? std::optional(more[QStringLiteral("Pages")]) : std::nullopt, row.pages);
    }
    // A FIFO named like a sound is never handed over.
    const std::string fifo = fixture.dir / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileInfoReport::Facts::read(FileURL::fromPath(fifo), sources).duration);
    MediaFacts::setHelperPath(QString());
}

TEST(ItemFacts, FifoIsDescribedAtOnceWithoutReadingItsContent)
{
    FactsFixture fixture;
    const std::string fifo = fixture.dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto facts = fixture.read(fifo);
    EXPECT_FALSE(facts.isFolder);
    EXPECT_FALSE(facts.pixelSize);
    EXPECT_EQ(fixture.lockReads, 0);
    EXPECT_FALSE(facts.isLocked);
    EXPECT_EQ(facts.permissions, 0600);
}

TEST(ItemFacts, AttributeDecodingKeepsOnlyValuesOfTheExpectedType)
{
    struct Case {
        const char* what;
        std::map<std::string, QByteArray> values;
        std::optional<QString> comment;
        QStringList whereFrom;
    };
    const QByteArray froms = PropertyList::writeBinary(
        PlistValue(PlistArray {PlistValue(QStringLiteral("https://example.org/a.zip")), PlistValue(QStringLiteral("https://example.org/"))}));
    const std::vector<Case> cases = {
        {"empty comment", {{"user.com.apple.metadata:kMDItemFinderComment", PropertyList::writeBinary(PlistValue(QString()))}}, {}, {}},
        {"comment of another type", {{"user.com.apple.metadata:kMDItemFinderComment", PropertyList::writeBinary(PlistValue(7))}}, {}, {}},
        {"where-from list", {{"user.com.apple.metadata:kMDItemWhereFroms", froms}}, {},
            {QStringLiteral("https://example.org/a.zip"), QStringLiteral("https://example.org/")}},
        {"where-from of the wrong type",
            {{"user.com.apple.metadata:kMDItemWhereFroms", PropertyList::writeBinary(PlistValue(QStringLiteral("x")))}}, {}, {}},
        {"where-from list holding a number",
            {{"user.com.apple.metadata:kMDItemWhereFroms", PropertyList::writeBinary(PlistValue(PlistArray {PlistValue(1)}))}}, {}, {}},
        {"origin first", {{"user.xdg.origin.url", "https://a.example/f"}, {"user.xdg.referrer.url", "https://b.example/"},
                             {"user.com.apple.metadata:kMDItemWhereFroms", froms}},
            {}, {QStringLiteral("https://a.example/f")}},
        {"referrer when no origin", {{"user.xdg.origin.url", ""}, {"user.xdg.referrer.url", "https://b.example/"}}, {},
            {QStringLiteral("https://b.example/")}},
        {"garbage", {{"user.com.apple.metadata:kMDItemFinderComment", "\xff\x00garbage"}}, {}, {}},
    };
    for (const Case& c : cases) {
        FactsFixture fixture;
        fixture.attributes.values = c.values;
        const auto facts = fixture.read(fixture.dir.write("f.bin", "x"));
        EXPECT_EQ(facts.comment, c.comment) << c.what;
        EXPECT_EQ(facts.whereFrom, c.whereFrom) << c.what;
    }
}

TEST(ItemFacts, PixelSizeNeedsBothWidthAndHeight)
{
    FactsFixture fixture;
    const auto picture = fixture.read(fixture.dir.write("p.ppm", std::string("P6\n3 2\n255\n") + std::string(18, '\x10')));
    ASSERT_TRUE(picture.pixelSize);
    EXPECT_EQ(picture.pixelSize->width, 3);
    EXPECT_EQ(picture.pixelSize->height, 2);
    EXPECT_FALSE(fixture.read(fixture.dir.write("flat.ppm", "P6\n5 0\n255\n")).pixelSize);
}

TEST(ItemFacts, VolumeRootAndWhereComponents)
{
    FactsFixture fixture;
    const std::string volume = fixture.dir.mkdir("Media Disk");
    fixture.table += mountLine(30, volume, "vfat");
    const auto root = fixture.read(volume);
    ASSERT_TRUE(root.volume);
    EXPECT_EQ(root.volume->format, QStringLiteral("vfat"));
    EXPECT_GT(root.volume->capacity, 0);

    const auto inside = fixture.read(fixture.dir.write("Media Disk/a/b.txt", "x"));
    EXPECT_EQ(inside.whereComponents, (QStringList {QStringLiteral("Media Disk"), QStringLiteral("a")}));
    EXPECT_EQ(fixture.read(fixture.dir.write("Media Disk/c.txt", "x")).whereComponents,
        QStringList {QStringLiteral("Media Disk")});

    // Without the mount table the walk ends at "/".
    FileInfoReport::Facts::Sources noTable = fixture.sources();
    noTable.mountTable = [] { return std::optional<std::string>(); };
    const auto walked = FileInfoReport::Facts::read(FileURL::fromPath(volume + "/c.txt"), noTable);
    EXPECT_EQ(walked.whereComponents.front(), QStringLiteral("Computer"));
    EXPECT_EQ(walked.whereComponents.back(), QStringLiteral("Media Disk"));
    EXPECT_FALSE(FileInfoReport::Facts::read(FileURL::fromPath(volume, true), noTable).volume);

    EXPECT_EQ(FileInfoReport::Facts::whereComponentsOf(FileURL::fromPath(std::string("/"), true), {}, "Data"),
        QStringList {QStringLiteral("Data")});
    EXPECT_EQ(FileInfoReport::Facts::whereComponentsOf(FileURL::fromPath(std::string("/etc")), {}, "Data"),
        QStringList {QStringLiteral("Data")});
}

TEST(ItemFacts, AppContainerDocumentsIsNamedAfterItsApplication)
{
    TempDir home;
    ICloudDrive::setHomeForTesting(home.url());
    home.write("Library/Mobile Documents/iCloud~com~example~Notes/Documents/Plans/todo.txt", "x");
    const QStringList names = FileInfoReport::Facts::whereComponentsOf(
        FileURL::fromPath(home / "Library/Mobile Documents/iCloud~com~example~Notes/Documents/Plans/todo.txt"), {},
        RootVolumeName::fallback);
    ICloudDrive::setHomeForTesting(std::nullopt);
    ASSERT_GE(names.size(), 4);
    EXPECT_EQ(names.last(), QStringLiteral("Plans"));
    EXPECT_EQ(names[names.size() - 2], QStringLiteral("Notes"));
    EXPECT_EQ(names[names.size() - 3], QStringLiteral("iCloud~com~example~Notes"));
}

TEST(ItemFacts, ReadVolumeFallbacks)
{
    TempDir dir;
    const std::string table = mountLine(20, "/", "ext4") + mountLine(21, dir.path(), "tmpfs")
        + mountLine(22, "/no/such/mount", "nfs") + mountLine(23, dir.path(), "xfs");
    const auto onTop = FileInfoReport::Facts::readVolume(dir.url(), table);
    ASSERT_TRUE(onTop);
    EXPECT_EQ(onTop->format, QStringLiteral("xfs")); // the later mount hides the earlier
    EXPECT_LE(onTop->available, onTop->capacity);
    EXPECT_FALSE(FileInfoReport::Facts::readVolume(FileURL::fromPath(std::string("/no/such/mount"), true), table));
    EXPECT_FALSE(FileInfoReport::Facts::readVolume(FileURL::fromPath(dir.mkdir("sub")), table));
    EXPECT_FALSE(FileInfoReport::Facts::readVolume(dir.url(), ""));
}

TEST(ItemFacts, RecordsOfOneItemAtOneTimeAreEqual)
{
    FactsFixture fixture;
    const std::string path = fixture.dir.write("same.txt", "x");
    auto first = fixture.read(path);
    auto second = first;
    second.tags = QStringList {QStringLiteral("Blue")};
    second.comment = QStringLiteral("other");
    second.logicalSize = 99;
    EXPECT_EQ(first, second);
    second.modified = *first.modified + 1;
    EXPECT_FALSE(first == second);
}
