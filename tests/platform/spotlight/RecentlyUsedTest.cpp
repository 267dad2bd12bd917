/*
 * Checks the reader of the desktop's list of recently used files and the queries that take their
 * last-used dates from it. Small helpers build the list as XML text; the parsing tests feed it in
 * directly, while the last test writes it to the default path, replacing what is there, and
 * queries the home folder. That test then rewrites the list and queries again, so an answer kept
 * from the first run would show.
 */
#include "platform/spotlight/MetadataQuery.h"
#include "platform/spotlight/MetadataQueryParser.h"
#include "platform/spotlight/RecentlyUsed.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qs {
namespace {

constexpr double may1st2024 = 736214400.0; // 2024-05-01T00:00:00Z since 2001

// The address goes in as given, so callers percent-encode it themselves. The added and modified
// stamps are fixed at the start of 2024, older than the other dates used here, so that the visited
// or the application's stamp decides. Without an application stamp the info element is left out.
QByteArray bookmark(const std::string& href, const char* visited, const char* appModified = nullptr)
{
    QByteArray text = "<bookmark href=\"" + QByteArray::fromStdString(href) + "\" added=\"2024-01-01T00:00:00Z\" modified=\"2024-01-01T00:00:00Z\" visited=\""
        + visited + "\">";
    if (appModified)
        text += QByteArray("<info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>"
                           "<bookmark:application name=\"Editor\" exec=\"editor %u\" modified=\"")
            + appModified + "\" count=\"2\"/></bookmark:applications></metadata></info>";
    return text + "</bookmark>";
}

// The root declares the bookmark prefix that the application elements use; without it a
// namespace-aware reader would report an error there.
QByteArray xbel(const QByteArray& bookmarks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">"
        + bookmarks + "</xbel>";
}

TEST(RecentlyUsed, ReadsLocalFilesWithTheirLatestStampAsBytes)
{
    // Four bookmarks give three entries, as the web address is dropped. %E9 becomes the single
    // byte E9, and for notes.md the application's stamp of 1 May wins over the visit of 1 April.
    const QByteArray text = xbel(bookmark("file:///home/me/caf%E9.txt", "2024-05-01T00:00:00.123456Z")
        + bookmark("https://example.com/page", "2024-05-02T00:00:00Z")
        + bookmark("file:///home/me/notes.md", "2024-04-01T00:00:00Z", "2024-05-01T00:00:10Z")
        + bookmark("file:///home/me/undated", "not a date"));
    const std::vector<RecentlyUsedEntry> entries = RecentlyUsed::parse(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, "/home/me/caf\xe9.txt");
    ASSERT_TRUE(entries[0].lastUsed);
    // The tolerance accepts a fraction kept whole as well as one cut to milliseconds: 0.123456 and
    // 0.123 differ by less than 0.0005.
    EXPECT_NEAR(*entries[0].lastUsed, may1st2024 + 0.123, 0.001);
    EXPECT_EQ(entries[1].path, "/home/me/notes.md");
    EXPECT_NEAR(*entries[1].lastUsed, may1st2024 + 10, 0.001);
    // The undated bookmark keeps its added and modified stamps.
    EXPECT_TRUE(entries[2].lastUsed);
}

TEST(RecentlyUsed, MalformedOrHostileFilesGiveWhatWasReadOrNothing)
{
    // The cut falls inside the opening xbel tag, before the first bookmark; all that is asked is
    // that parsing does not throw.
    const QByteArray cut = xbel(bookmark("file:///a", "2024-05-01T00:00:00Z")).left(120);
    EXPECT_NO_THROW(RecentlyUsed::parse(cut));
    EXPECT_TRUE(RecentlyUsed::parse("not xml at all").empty());
    test::TempDir temp;
    ::mkfifo((temp / "fifo.xbel").c_str(), 0644);
    EXPECT_FALSE(RecentlyUsed::read(temp / "fifo.xbel")); // a FIFO is refused at once, never waited on
    EXPECT_FALSE(RecentlyUsed::read(temp / "missing.xbel"));
}

TEST(RecentlyUsed, RecentsComeFromTheListWithoutAWalkAndFollowItsChanges)
{
    // Made inside the home folder because the query's scope is the home folder.
    test::TempDir temp(QDir::homePath().toStdString());
    const std::string report = temp.write("report.txt", "x");
    const std::string photo = temp.write("photo.png", "x");
    const std::string tool = temp.write("tool.bin", "x"); // data, not content
    temp.write("unlisted.txt", "x");
    const std::string hidden = temp.write(".cache/thumb.png", "x");
    // Replaces the whole list. The file closes as the lambda returns, so the text is on disk
    // before the next query reads it.
    const auto writeList = [&](const QByteArray& bookmarks) {
        QFile file(QString::fromStdString(RecentlyUsed::defaultPath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xbel(bookmarks));
    };
    // The last three carry the latest stamps but must not appear: one is not of a content type,
    // one lies in a hidden folder, and one does not exist.
    writeList(bookmark("file://" + report, "2024-05-01T00:00:00Z") + bookmark("file://" + photo, "2024-05-03T00:00:00Z")
        + bookmark("file://" + tool, "2024-05-04T00:00:00Z") + bookmark("file://" + hidden, "2024-05-04T00:00:00Z")
        + bookmark("file://" + temp.path() + "/gone.txt", "2024-05-04T00:00:00Z"));
    const MetadataPredicate recents = *MetadataQueryParser::parse(QStringLiteral(
        "(kMDItemLastUsedDate = \"*\") && ((kMDItemContentTypeTree = public.content) || (kMDItemContentTypeTree = public.archive))"));
    // Keeps the order of the results and gives -1 for a missing date, which equals none of the
    // expected ones.
    const auto found = [&] {
        std::vector<std::pair<std::string, double>> paths;
        for (const MetadataResult& result : MetadataQuery::run({recents, {MetadataScope::home()}, std::nullopt}, CancellationToken::none()))
            paths.emplace_back(result.path->path(), result.lastUsedDate.value_or(-1));
        return paths;
    };
    // The report of 1 May comes before the photo of 3 May, which is not the order of their names.
    // The unlisted file is absent although it exists.
    EXPECT_EQ(found(), (std::vector<std::pair<std::string, double>> {{report, may1st2024}, {photo, may1st2024 + 2 * 86400}}));

    writeList(bookmark("file://" + report, "2024-05-05T00:00:00Z"));
    // The photo is still on disk but has left the list, so it is no longer found, and the report
    // has its new date, four days after the first.
    EXPECT_EQ(found(), (std::vector<std::pair<std::string, double>> {{report, may1st2024 + 4 * 86400}}));
}

} // namespace
} // namespace qs
