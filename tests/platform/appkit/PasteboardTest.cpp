/*
 * Turns file URLs into uri-list bytes and back, and puts them on a fake pasteboard and on the
 * system clipboard, to check that names survive as exact bytes. One set of awkward URLs runs
 * through writing, reading, drag data and both pasteboards, and has to compare equal at the far
 * end. Hand-written lists then check what reading accepts, what it drops and how it resolves
 * paths. The pasteboard tests run their steps in order on one object, so a later write also shows
 * whether the earlier contents are gone.
 */
#include "platform/appkit/Pasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qs {
namespace {

// Names that a text conversion anywhere on the way would spoil.
std::vector<FileURL> awkwardURLs()
{
    // The byte 0xFF cannot occur in UTF-8, so decoding the first name to text and encoding it
    // again would change it. A bare newline would split a list line, and %, # and ? have meanings
    // of their own in a URL, so they have to be escaped.
    return {
        FileURL::fromPath(std::string("/tmp/bad \xff\xfe name")),
        FileURL::fromPath(std::string("/tmp/line\nbreak")),
        FileURL::fromPath(std::string("/tmp/100% done #2 ?.txt")),
        FileURL::fromPath(std::string("/tmp/r\xc3\xa9sum\xc3\xa9 (copy)")),
        FileURL::fromPath(std::string("/tmp/a folder"), true),
        FileURL::fromPath(std::string("/")),
    };
}

TEST(UriList, EveryNameComesBackByteForByte)
{
    const std::vector<FileURL> urls = awkwardURLs();
    const QByteArray list = UriList::write(urls);
    // The last URL has its line end too, so six URLs give six.
    EXPECT_EQ(list.count("\r\n"), qsizetype(urls.size())) << "one line per URL, the newline escaped";
    QByteArray expected; // each line exactly the URL's own text: drags and copies match
    for (const FileURL& url : urls)
        expected += QByteArray::fromStdString(url.absoluteString()) + "\r\n";
    EXPECT_EQ(list, expected);
    EXPECT_EQ(UriList::read(list), urls);
}

TEST(UriList, KeepsOnlyFileURLsOfThisMachine)
{
    struct Case {
        const char* line;
        std::optional<std::string> path; // nothing: dropped
    };
    // Scheme and host match without regard to case, and an absent, empty or localhost host means
    // this machine. The path /tmp/x/../a%20b comes out as "/tmp/a b", while a lone %E9 stays one
    // byte though it is no UTF-8. A bare ? or # drops the line, but %3F and %23 are part of the
    // name. Incomplete or non-hex escapes drop the line, and so does %00, since a path cannot hold
    // a NUL.
    const Case cases[] = {
        {"file:///tmp/a", "/tmp/a"},
        {"file://localhost/tmp/a", "/tmp/a"},
        {"FILE://LocalHost/tmp/a", "/tmp/a"},
        {"file:/tmp/a", "/tmp/a"},
        {"file:///tmp/x/../a%20b", "/tmp/a b"},
        {"file:///tmp/%E9t%C3%A9", "/tmp/\xe9t\xc3\xa9"},
        {"file://server/tmp/a", std::nullopt},
        {"smb://server/share/a", std::nullopt},
        {"https://example.com/a", std::nullopt},
        {"/tmp/a", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:tmp/a", std::nullopt},
        {"file:///tmp/a#b", std::nullopt},
        {"file:///tmp/a?b", std::nullopt},
        {"file:///tmp/a%zz", std::nullopt},
        {"file:///tmp/a%2", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/a%3Fb%23c", "/tmp/a?b#c"},
        {"file:///tmp/a%", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<FileURL> urls = UriList::read(QByteArray(c.line));
        if (!c.path) {
            EXPECT_TRUE(urls.empty());
            continue;
        }
        // Stops here on a wrong count, because the next line indexes the first element.
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0].path(), *c.path);
    }
}

TEST(UriList, PathsComeOutAsResolvingTheirDotSegmentsLeavesThem)
{
    // Each line's URL is the one its decoded path gives once standardised, whether or not the
    // path has anything to resolve.
    const char* const paths[] = {"/tmp/a", "/tmp//a", "/tmp/a/", "/tmp/./a", "/tmp/a/.", "/tmp/a/..", "/tmp/x/../../..",
        "/..", "/", "//", "/tmp/.hidden", "/tmp/..a", "/tmp/a..", "/tmp/a.b/", "/tmp/%2E%2E/a", "/tmp/a%2F..%2Fb",
        "/tmp/%2e/a"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const std::vector<FileURL> urls = UriList::read(QByteArray("file://") + path);
        ASSERT_EQ(urls.size(), 1u);
        // Decoding comes before resolving: /tmp/%2E%2E/a is /tmp/../a by then, so escaped dots and
        // slashes act like plain ones. The result can be dereferenced unchecked because the
        // escapes in the paths above are well formed.
        const std::string decoded = *percentDecode(path);
        FileURL expected = FileURL::fromPath(decoded).standardized();
        // Paths such as /.. climb to the root, which reading gives as a directory, so the expected
        // URL has to be one as well.
        if (expected.isRoot())
            expected = expected.asDirectory();
        EXPECT_EQ(urls[0], expected);
        EXPECT_EQ(urls[0].hasDirectoryPath(), expected.hasDirectoryPath());
    }
}

TEST(UriList, DragDataHandsTheListBackAsWritten)
{
    const std::vector<FileURL> urls = awkwardURLs();
    const std::unique_ptr<QMimeData> data = UriList::mimeData(urls);
    EXPECT_TRUE(data->hasFormat(UriList::mimeType));
    // Compares the whole list of formats: a second one, such as plain text, would fail here.
    EXPECT_EQ(data->formats(), QStringList {UriList::mimeType});
    EXPECT_EQ(data->data(UriList::mimeType), UriList::write(urls));
    EXPECT_EQ(UriList::read(data->data(UriList::mimeType)), urls);
}

TEST(UriList, SkipsCommentsAndEmptyLinesAndTakesEitherLineEnd)
{
    QByteArray list("# copied by another program\r\n"
                    "file:///tmp/one\r\n"
                    "\r\n"
                    "https://example.com/\n"
                    "file:///tmp/two\n"
                    "#file:///tmp/commented\n"
                    "file:///tmp/three/\r\n"
                    "file:///tmp/four");
    list.append('\0'); // some senders end their data with a NUL
    // The comments, the empty line and the web address leave no entry, and the order is kept. The
    // slash after "three" makes a directory URL. The NUL must not become part of /tmp/four, whose
    // line has no end of its own.
    const std::vector<FileURL> expected = {
        FileURL::fromPath(std::string("/tmp/one")),
        FileURL::fromPath(std::string("/tmp/two")),
        FileURL::fromPath(std::string("/tmp/three"), true),
        FileURL::fromPath(std::string("/tmp/four")),
    };
    EXPECT_EQ(UriList::read(list), expected);
}

TEST(Pasteboard, HoldsEitherFileURLsOrText)
{
    FakePasteboard pasteboard;
    EXPECT_FALSE(pasteboard.hasFileURLs());
    EXPECT_FALSE(pasteboard.string());

    pasteboard.writeFileURLs(awkwardURLs());
    EXPECT_TRUE(pasteboard.hasFileURLs());
    EXPECT_EQ(pasteboard.fileURLs(), awkwardURLs());
    EXPECT_EQ(pasteboard.data(UriList::mimeType), UriList::write(awkwardURLs()));
    EXPECT_FALSE(pasteboard.string()) << "file URLs are not offered as text";

    // The text looks like two paths, yet it must not be taken for file URLs.
    pasteboard.writeString(QStringLiteral("/tmp/a\n/tmp/b"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("/tmp/a\n/tmp/b"));
    EXPECT_FALSE(pasteboard.hasFileURLs()) << "writing replaces what was there";

    pasteboard.clearContents();
    EXPECT_FALSE(pasteboard.string());
}

TEST(Pasteboard, AnotherProgramsListWithoutLocalFilesHasNoFileURLs)
{
    FakePasteboard pasteboard;
    // The format is present but neither entry is a file on this machine, so the answer has to
    // depend on the entries and not on the format alone.
    pasteboard.setData(UriList::mimeType, "https://example.com/a\r\nfile://elsewhere/tmp/b\r\n");
    EXPECT_FALSE(pasteboard.hasFileURLs());
    EXPECT_TRUE(pasteboard.fileURLs().empty());
}

TEST(Pasteboard, TheSystemClipboardCarriesTheSameBytes)
{
    Pasteboard& general = Pasteboard::general();
    general.writeFileURLs(awkwardURLs());
    EXPECT_EQ(general.fileURLs(), awkwardURLs());
    general.writeString(QStringLiteral("plain"));
    EXPECT_EQ(general.string(), QStringLiteral("plain"));
    EXPECT_FALSE(general.hasFileURLs());
    // The clipboard is shared beyond this test, so nothing is left on it.
    general.clearContents();
}

} // namespace
} // namespace qs
