/*
 * Builds FileURL values from byte paths, turns them into file URL text and parses that text back.
 * A path is raw bytes plus a directory flag, and both must survive the trip whatever bytes the
 * name holds. Other cases pin down how names split into parts, how dots are resolved and what
 * counts as an ancestor, working on path text alone. The last test makes a real file to show that
 * the parsed path still opens it.
 */
#include "platform/foundation/FileURL.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/TempDir.h"

using qs::FileURL;

TEST(FileURL, TextFormRoundTripsEveryKindOfName)
{
    // "50%25" already looks like an escape, so the percent sign itself has to be escaped;
    // otherwise it would come back as "50%".
    const std::vector<std::string> names = {
        "plain", "with space", "100%", "50%25", "a#b", "what?", "line\nbreak", "~tilde",
        "..", ".", "caf\xc3\xa9", "bad\xff\xfe", "\x01\x7f", "semi;colon=x", "back\\slash",
        "quote\"d", "ümlaut", "+plus&amp", "[brackets]", "{braces}", "tab\there",
    };
    for (const std::string& name : names) {
        for (bool isDirectory : {false, true}) {
            const FileURL url = FileURL::fromPath("/tmp/" + name, isDirectory);
            const std::string text = url.absoluteString();
            SCOPED_TRACE(text);
            EXPECT_EQ(text.rfind("file:///tmp/", 0), 0u);
            for (char c : text.substr(7))
                EXPECT_TRUE(c > 0x20 && c < 0x7f && c != '#' && c != '?' && c != ' ');
            const auto parsed = FileURL::fromAbsoluteString(text);
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->path(), "/tmp/" + name);
            EXPECT_EQ(parsed->hasDirectoryPath(), isDirectory);
            EXPECT_EQ(*parsed, url);
        }
    }
}

TEST(FileURL, DirectoryTextEndsInSlashAndPathDoesNot)
{
    // With no flag given, the trailing slash marks the path as a directory; the doubled slash
    // collapses.
    const FileURL url = FileURL::fromPath(std::string("/a//b/c/"));
    EXPECT_EQ(url.path(), "/a/b/c");
    EXPECT_TRUE(url.hasDirectoryPath());
    EXPECT_EQ(url.absoluteString(), "file:///a/b/c/");
    EXPECT_EQ(FileURL::fromPath(std::string("/")).absoluteString(), "file:///");
    // The directory flag is part of equality, so equal paths can be unequal URLs.
    EXPECT_NE(FileURL::fromPath(std::string("/a/b"), true), FileURL::fromPath(std::string("/a/b"), false));
}

TEST(FileURL, ParsingRefusesOtherSchemesHostsAndBadEscapes)
{
    // The escapes fail for different reasons: no digits, one digit, digits that are not hex, and a
    // zero byte, which would end a C string early.
    for (const std::string text : {"http://x/a", "file://server/a", "file:///a%", "file:///a%4", "file:///a%zz",
                                   "file:///a%00b", "file:"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FileURL::fromAbsoluteString(text).has_value());
    }
    EXPECT_EQ(FileURL::fromAbsoluteString(std::string("file://localhost/a%20b"))->path(), "/a b");
}

TEST(FileURL, NamePartsFollowTheUsualRules)
{
    struct Case {
        std::string path, last, extension, parent;
    };
    // A leading dot does not start an extension, a trailing dot leaves it empty, and only the last
    // dot counts. The root is its own parent.
    const std::vector<Case> cases = {
        {"/", "/", "", "/"},
        {"/a", "a", "", "/"},
        {"/a/photo.jpeg", "photo.jpeg", "jpeg", "/a"},
        {"/a/.bashrc", ".bashrc", "", "/a"},
        {"/a/archive.tar.gz", "archive.tar.gz", "gz", "/a"},
        {"/a/trailing.", "trailing.", "", "/a"},
        {"/a/.hidden.txt", ".hidden.txt", "txt", "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileURL url = FileURL::fromPath(c.path);
        EXPECT_EQ(url.lastPathComponent(), c.last);
        EXPECT_EQ(url.pathExtension(), c.extension);
        EXPECT_EQ(url.deletingLastPathComponent().path(), c.parent);
    }
    EXPECT_EQ(FileURL::fromPath(std::string("/a/b.txt")).deletingPathExtension().path(), "/a/b");
    EXPECT_EQ(FileURL::fromPath(std::string("/a")).appendingPathComponent(std::string("b c")).path(), "/a/b c");
    EXPECT_EQ(FileURL::fromPath(std::string("/")).appendingPathComponent(std::string("x")).path(), "/x");
    const std::vector<std::string> expected = {"/", "a", "b"};
    EXPECT_EQ(FileURL::fromPath(std::string("/a/b")).pathComponents(), expected);
}

TEST(FileURL, StandardizingResolvesDotsAndStopsAtTheRoot)
{
    // In "/a/../../b" the first ".." removes "a", the second has nothing left to remove at the
    // root, and "b" gives "/b". Names such as "..." and "..c" are ordinary.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/./b/../c", "/a/c"}, {"/..", "/"}, {"/a/../../b", "/b"}, {"/a/b/..", "/a"}, {"/a/...", "/a/..."},
        {"/a/.", "/a"}, {"/.", "/"}, {"/a/.b/..c", "/a/.b/..c"}, {"/a/b", "/a/b"}, {"/", "/"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(FileURL::fromPath(path).standardized().path(), expected) << path;
}

TEST(FileURL, AncestryIsByWholeComponents)
{
    // "/x/a" is a text prefix of "/x/ab" too, so comparing characters alone would give the wrong
    // answer.
    const FileURL a = FileURL::fromPath(std::string("/x/a"));
    EXPECT_TRUE(a.isAncestorOf(FileURL::fromPath(std::string("/x/a/b"))));
    EXPECT_FALSE(a.isAncestorOf(FileURL::fromPath(std::string("/x/ab"))));
    EXPECT_FALSE(a.isAncestorOf(a));
    EXPECT_TRUE(FileURL::fromPath(std::string("/")).isAncestorOf(a));
}

TEST(FileURL, InvalidUtf8NamesOpenTheSameFileAgain)
{
    qs::test::TempDir dir;
    const std::string name = "caf\xe9-\xff.txt";
    dir.write(name, "x");
    const FileURL url = dir.url().appendingPathComponent(name);
    const auto back = FileURL::fromAbsoluteString(url.absoluteString());
    ASSERT_TRUE(back);
    struct stat st {};
    // A zero result needs every byte of the name unchanged, since lstat looks up exactly these
    // bytes.
    EXPECT_EQ(::lstat(back->c_str(), &st), 0);
    EXPECT_EQ(back->resolvingSymlinks().lastPathComponent(), name);
}
