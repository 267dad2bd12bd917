/*
 * Checks how a typed path is completed, how a leading tilde is expanded and how the text of a path
 * field becomes a file URL. The completion tests work on a real folder tree: a text and a range
 * give a request with folder, fragment and lead-in, and the folder's entries that match the
 * fragment come back as proposals. The later tests need no tree and compare only the resulting
 * paths, passing remembered texts along so that a shown text can lead back to its exact bytes.
 * Several tests read HOME from the environment and expect it to be set.
 */
#include "model/SystemApplications.h"
#include "platform/foundation/TildeExpansion.h"
#include "support/TempDir.h"
#include "views/PathCompletion.h"
#include "views/PathField.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qs {
namespace {

using PathCompletion::Range;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A folder of 60 entries: folders "f1".."f12", files "file1".."file45", "Apple", "apricot",
// ".abacus" (hidden); 5 more folder-like entries come from a link to a folder.
class PathCompletionTest : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture for each test, so a test may add its own entries to the
    // tree without disturbing the others. Under "big", 13 folder-like entries and 47 visible files
    // make 60 candidates, enough to exceed the limit of fifty.
    PathCompletionTest()
    {
        for (int n = 1; n <= 12; ++n)
            temp.mkdir("big/f" + std::to_string(n));
        for (int n = 1; n <= 45; ++n)
            temp.write("big/file" + std::to_string(n));
        temp.write("big/Apple");
        temp.write("big/apricot");
        temp.write("big/.abacus");
        std::filesystem::create_directory_symlink(temp / "big/f1", temp / "big/linkToFolder");
    }
    // Has no trailing slash: tests append "/" themselves, which puts the first character of the
    // last component at big().size() + 1.
    QString big() const { return q(temp / "big"); }

    test::TempDir temp;
};

TEST_F(PathCompletionTest, ASlashListsTheVisibleEntriesFoldersFirstInNumericOrderAtMostFifty)
{
    const QString text = big() + "/";
    // A range is a location and a length. Here it is empty and sits just behind the slash, so the
    // fragment is empty and matches every visible name.
    const QStringList proposals = PathCompletion::completions(text, {text.size(), 0});
    ASSERT_EQ(proposals.size(), PathCompletion::proposalLimit);
    // Twelve folders and the link to a folder come first, f2 before f10.
    EXPECT_EQ(proposals.mid(0, 13),
        QStringList({"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "linkToFolder"}));
    // Folders fill indexes 0 to 12, so files start at 13; with the limit of fifty, 37 of the 47
    // visible files still fit.
    EXPECT_EQ(proposals.mid(13, 4), QStringList({"Apple", "apricot", "file1", "file2"}));
    EXPECT_FALSE(proposals.contains(".abacus"));
}

// A folder read in several chunks, each sorted apart and then merged, proposes its names in
// one numeric order: folders first, equal names in the listing's order.
TEST_F(PathCompletionTest, AFolderOfManyNamesIsProposedInOneOrder)
{
    for (int n = 0; n < 5000; ++n)
        temp.write("many/n" + std::to_string(n));
    // Matches the fragment "n49" too, and must come first because it is a folder, although its
    // number is higher than those of the files.
    temp.mkdir("many/n4999 folder");
    const QString text = q(temp / "many") + "/n49";
    QStringList expected {"n4999 folder", "n49"};
    for (int n = 490; n <= 499; ++n)
        expected.push_back("n" + QString::number(n));
    // Fills the list up to the limit: after the folder, "n49" and the ten names n490 to n499,
    // there is room for 38 more, n4900 to n4937.
    for (int n = 4900; expected.size() < PathCompletion::proposalLimit; ++n)
        expected.push_back("n" + QString::number(n));
    EXPECT_EQ(PathCompletion::completions(text, {text.size(), 0}), expected);
}

TEST_F(PathCompletionTest, FragmentsMatchNamesCaseInsensitivelyAtTheirStart)
{
    struct Case {
        QString typed;
        QStringList expected;
    };
    // "/.ab" shows that a hidden name is proposed once the fragment itself begins with the dot,
    // and "/ple" that a match in the middle of "Apple" does not count.
    const Case cases[] = {
        {"/AP", {"Apple", "apricot"}},
        {"/file4", {"file4", "file40", "file41", "file42", "file43", "file44", "file45"}},
        {"/.ab", {".abacus"}},
        {"/ple", {}},
        {"/nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString text = big() + c.typed;
        const Range range = PathCompletion::rangeForUserCompletion(text, text.size());
        EXPECT_EQ(PathCompletion::completions(text, range), c.expected);
    }
}

TEST_F(PathCompletionTest, TextsWithoutASlashOrRangesOutsideTheTextProposeNothing)
{
    EXPECT_TRUE(PathCompletion::completions("big", {0, 3}).isEmpty());
    EXPECT_TRUE(PathCompletion::completions("~", {0, 1}).isEmpty());
    EXPECT_TRUE(PathCompletion::completions("", {0, 0}).isEmpty());
    const QString text = big() + "/A";
    // A location equal to the size is valid, as the tests with an empty range at the end show; one
    // beyond it is not. The next range starts inside the text but runs four characters past its
    // end.
    EXPECT_TRUE(PathCompletion::completions(text, {text.size() + 1, 0}).isEmpty());
    EXPECT_TRUE(PathCompletion::completions(text, {text.size() - 1, 5}).isEmpty());
    EXPECT_TRUE(PathCompletion::completions(text, {-1, 1}).isEmpty());
    EXPECT_TRUE(PathCompletion::completions(q(temp / "missing/"), {qsizetype((temp / "missing/").size()), 0}).isEmpty());
}

TEST_F(PathCompletionTest, TheCaretInsideTheTextCompletesOnlyTheComponentBeforeIt)
{
    // "<big>/ap|ple/more": the range runs from the slash to the caret.
    const QString text = big() + "/apXYZ/more";
    // Three characters past the folder, the slash and "ap", so "XYZ/more" lies behind the caret
    // and has no influence on the fragment.
    const qsizetype caret = big().size() + 3;
    const Range range = PathCompletion::rangeForUserCompletion(text, caret);
    EXPECT_EQ(range.location, big().size() + 1);
    EXPECT_EQ(range.length, 2);
    EXPECT_EQ(PathCompletion::completions(text, range), QStringList({"Apple", "apricot"}));
    // A caret past the end is clamped to it.
    EXPECT_EQ(PathCompletion::rangeForUserCompletion("/a/b", 99).location, 3);
}

TEST_F(PathCompletionTest, ARangeShorterThanTheFragmentKeepsNoLeadInAndALongerOneKeepsItsStart)
{
    // The fragment reaches back to the last slash, wherever the range starts. Were it only the "r"
    // of the range, nothing would match, since no name in the folder begins with that letter.
    const QString text = big() + "/apr";
    // Only "r" is replaced although the fragment is "apr": nothing of the word is kept.
    EXPECT_EQ(PathCompletion::completions(text, {text.size() - 1, 1}), QStringList({"apricot"}));
    // The whole "<big>/apr" as the word: the lead-in is the text before the fragment.
    const PathCompletion::Request asked = *PathCompletion::request(text, {0, text.size()});
    EXPECT_EQ(asked.leadIn, big() + "/");
    EXPECT_EQ(asked.fragment, "apr");
}

TEST_F(PathCompletionTest, ATildeFolderIsTheHomeFolder)
{
    const char* home = std::getenv("HOME");
    // Must stop the test on null, because building a std::string from a null pointer is undefined.
    ASSERT_TRUE(home);
    // Writes into the real home folder; an existing folder is no error. The exact comparison below
    // also needs that no other visible entry there begins with "compl" in either case.
    std::filesystem::create_directories(std::string(home) + "/Completions");
    const QStringList proposals = PathCompletion::completions("~/Compl", {2, 5});
    EXPECT_EQ(proposals, QStringList({"Completions"}));
}

TEST_F(PathCompletionTest, ARelativePathListsItsFolderInsideTheShownFolder)
{
    const FileURL shown = FileURL::fromPath(temp.path(), true);
    EXPECT_EQ(PathCompletion::completions("big/AP", {4, 2}, shown), QStringList({"Apple", "apricot"}));
    EXPECT_EQ(PathCompletion::completions("./big/../big/ap", {13, 2}, shown), QStringList({"Apple", "apricot"}));
    // Without a shown folder a relative path names nothing.
    EXPECT_TRUE(PathCompletion::completions("big/AP", {4, 2}).isEmpty());
    // The request keeps the folder as typed; only folderPath, off the main thread, resolves it.
    EXPECT_EQ(PathCompletion::request("~root/x", {6, 1})->folder, "~root");
    EXPECT_EQ(PathCompletion::folderPath("big", shown), temp / "big");
    // An absolute folder ignores the shown one. With "/" as the shown folder, the join must not
    // double the slash.
    EXPECT_EQ(PathCompletion::folderPath("/etc", shown), "/etc");
    EXPECT_EQ(PathCompletion::folderPath("big", FileURL::fromPath(std::string("/"), true)), "/big");
}

TEST_F(PathCompletionTest, TheApplicationsOverlayIsMergedWithItsApplicationsAmongTheFolders)
{
    temp.mkdir("Applications/Mine.app");
    temp.write("Applications/notes.txt");
    temp.mkdir("System/Applications/Calculator.app");
    temp.mkdir("System/Applications/Mine.app");
    // Lays the system folder over "Applications". "Mine.app" exists in both and is proposed once,
    // and the bundles, being folders, precede "notes.txt".
    SystemApplications::setOverlaysForTesting(SystemApplications::OverlayTable {
        {temp / "Applications", {FileURL::fromPath(temp / "System/Applications", true)}}});
    const QString text = q(temp / "Applications/");
    EXPECT_EQ(PathCompletion::completions(text, {text.size(), 0}), QStringList({"Calculator.app", "Mine.app", "notes.txt"}));
    // The table is set through a static call and would outlast this test, so it is taken back
    // here. The check above is an EXPECT, which carries on after a failure and so still reaches
    // this line.
    SystemApplications::setOverlaysForTesting(std::nullopt);
}

TEST(TildeExpansionTest, ExpandsTheHomeFolderAndOtherAccountsOnly)
{
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(TildeExpansion::expandingTildeInPath(std::string("~")), home);
    EXPECT_EQ(TildeExpansion::expandingTildeInPath(std::string("~/x")), home + "/x");
    // Relies on the account "root" having /root as its home. An unknown account, as in the next
    // check, leaves the text unchanged.
    EXPECT_EQ(TildeExpansion::expandingTildeInPath(std::string("~root/x")), "/root/x");
    EXPECT_EQ(TildeExpansion::expandingTildeInPath(std::string("~nosuchaccount-4711/x")), "~nosuchaccount-4711/x");
    EXPECT_EQ(TildeExpansion::expandingTildeInPath(std::string("/a/~")), "/a/~");
    EXPECT_EQ(TildeExpansion::expandingTildeInPath(std::string("x~")), "x~");
    EXPECT_EQ(TildeExpansion::expandingTildeInPath(std::string("")), "");
}

TEST(PathFieldCommitTest, CommittedTextsTrimBlanksAndResolveInsideTheShownFolder)
{
    const std::string home = std::getenv("HOME");
    const FileURL base = FileURL::fromPath(std::string("/srv/shown"), true);
    struct Case {
        QString text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t ", std::nullopt},
        {"  /usr  ", "/usr"},
        {"~", home},
        {"~root/x", "/root/x"},
        {"Documents", "/srv/shown/Documents"},
        {"../other", "/srv/other"},
    };
    PathFieldTexts known;
    known.remember("/srv/shown", base.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<FileURL> url = PathField::committedURL(c.text, base, known);
        // Guards the dereference of c.expected below: past this point both values are present or
        // both are absent.
        ASSERT_EQ(url.has_value(), c.expected.has_value());
        if (url) {
            EXPECT_EQ(url->path(), *c.expected);
        }
    }
}

TEST(PathFieldCommitTest, AnUnchangedTextGoesToTheFolderTheFieldBeganAtByItsBytes)
{
    // The byte E9 followed by "-" is not valid UTF-8, so the displayed text alone cannot give the
    // path back; the remembered pair does. The "-" also ends the hex escape, which would swallow a
    // following hex digit.
    const FileURL odd = FileURL::fromPath(std::string("/tmp/caf\xE9-latin1"), true);
    const QString shown = odd.displayString();
    PathFieldTexts known;
    known.remember(shown, odd.path());
    const std::optional<FileURL> url = PathField::committedURL(shown + "  ", odd, known);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), odd.path());
}

TEST(PathFieldCommitTest, KnownTextsKeepTheirBlanksAndBytesAndWhatIsTypedAfterThemIsTrimmed)
{
    const FileURL base = FileURL::fromPath(std::string("/srv/shown"), true);
    const QString odd = FileURL::fromPath(std::string("/t/x\xff"), true).displayString();
    PathFieldTexts known;
    known.remember("/t/a ", "/t/a ");
    known.remember(odd, "/t/x\xff");
    struct Case {
        QString text;
        std::string expected;
    };
    // A known text counts when it is the whole text or is followed by a slash. So "/t/a /in" keeps
    // the blank inside the known part, while blanks after "/in" are dropped. With "y" directly
    // behind it, the displayed characters are taken literally as UTF-8 instead of the remembered
    // byte.
    const Case cases[] = {
        {"/t/a ", "/t/a "},
        {"/t/a /in", "/t/a /in"},
        {"/t/a", "/t/a"},                  // not the known text: taken as typed
        {"  /t/x  ", "/t/x"},              // nor this one: trimmed
        {odd, "/t/x\xff"},
        {odd + "/in ", "/t/x\xff/in"},       // blanks typed after a known text go
        {"/t/a /in \t", "/t/a /in"},
        {odd + "y", (odd + "y").toStdString()}, // continues no component of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<FileURL> url = PathField::committedURL(c.text, base, known);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path(), c.expected);
    }
}

TEST(PathFieldCommitTest, GoToFolderTakesTheTextAsTypedWithoutTrimming)
{
    const std::string home = std::getenv("HOME");
    const FileURL base = FileURL::fromPath(std::string("/srv/shown"), true);
    // Only the empty text gives no URL here. Three blanks name a folder inside the base, whereas
    // committedURL returns nothing for them.
    EXPECT_FALSE(PathField::typedURL("", base));
    EXPECT_EQ(PathField::typedURL("~/x", base)->path(), home + "/x");
    EXPECT_EQ(PathField::typedURL("   ", base)->path(), "/srv/shown/   ");
}

} // namespace
} // namespace qs
