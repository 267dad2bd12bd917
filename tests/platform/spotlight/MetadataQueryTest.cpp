/*
 * Runs metadata queries over real folders made for each test and checks which items the walk
 * returns, in what order, and how a cap, an unreadable folder or a cancelled token affects it. One
 * helper sorts the names it finds, so a test can list them without knowing the walk's order; the
 * other keeps paths in the order they came. The tree shared by the fixture's tests mixes ordinary
 * files with hidden entries, packages, a link and a FIFO that the walk has to treat specially.
 */
#include "platform/files/TagAttribute.h"
#include "platform/spotlight/MetadataQuery.h"
#include "platform/spotlight/MetadataQueryParser.h"
#include "platform/spotlight/RecentlyUsed.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qs {
namespace {

std::vector<std::string> namesFound(const QString& query, const std::vector<MetadataScope>& scopes,
    std::optional<size_t> limit = std::nullopt)
{
    const std::optional<MetadataPredicate> predicate = MetadataQueryParser::parse(query);
    EXPECT_TRUE(predicate) << query.toStdString();
    std::vector<std::string> names;
    for (const MetadataResult& result : MetadataQuery::run({*predicate, scopes, limit}, CancellationToken::none()))
        names.push_back(result.path->lastPathComponent());
    // Sorting goes by bytes, so capitals come before small letters and expected lists have to be
    // written that way: "Résumé.txt" stands before "pipe.txt".
    std::sort(names.begin(), names.end());
    return names;
}

// Leaves the results in the order of the walk, which the test of the cap relies on.
std::vector<std::string> pathsFound(const MetadataPredicate& predicate, const std::vector<MetadataScope>& scopes,
    std::optional<size_t> limit = std::nullopt)
{
    std::vector<std::string> paths;
    for (const MetadataResult& result : MetadataQuery::run({predicate, scopes, limit}, CancellationToken::none()))
        paths.push_back(result.path->path());
    return paths;
}

using Names = std::vector<std::string>;

class MetadataQueryTree : public ::testing::Test {
protected:
    // The link made at the end points to the folder that holds it, so a walk that followed it
    // would go round in circles. The FIFO has a text file's name, but an ordinary open for reading
    // would wait for a writer that never comes.
    MetadataQueryTree()
    {
        temp.write("Résumé.txt", "curriculum");
        temp.write("notes/plan.txt", "the Needle is here");
        // Holds the searched word too, but as an image it must not turn up in a search of text.
        temp.write("notes/picture.png", "needle inside image bytes");
        temp.write("notes/script.py", "print('hi')");
        temp.write("notes/Deep/holiday.JPG", "");
        temp.write("notes/Deep/tune.mp3", "");
        // The word inside a package, which the walk reports as one item and does not enter.
        temp.write("Tool.app/Contents/Info.plist", "needle");
        temp.write("launcher.desktop", "[Desktop Entry]");
        temp.write("archive.zip", "");
        // Hidden entries, one a file and one a folder with a plainly named file inside, carry the
        // word as well and must stay out.
        temp.write(".secret.txt", "needle");
        temp.write(".hidden/inside.txt", "needle");
        ::symlink(".", (temp / "loop").c_str());
        ::mkfifo((temp / "pipe.txt").c_str(), 0644);
    }
    std::vector<MetadataScope> scope() const { return {MetadataScope::inFolder(temp.url())}; }
    // Each test gets a fixture object of its own and with it a fresh tree, so tags written by one
    // test do not reach another.
    test::TempDir temp;
};

TEST_F(MetadataQueryTree, NamesMatchIgnoringCaseAndDiacriticsAndHiddenEntriesStayOut)
{
    EXPECT_EQ(namesFound(QStringLiteral("kMDItemFSName = \"*resume*\"cd"), scope()), Names {"Résumé.txt"});
    // Without the d flag é and e differ, so the same pattern finds nothing.
    EXPECT_EQ(namesFound(QStringLiteral("kMDItemFSName = \"*resume*\"c"), scope()), Names {});
    // The FIFO is found by its name like any other item; only its contents are left alone.
    EXPECT_EQ(namesFound(QStringLiteral("kMDItemFSName = \"*.txt\""), scope()), (Names {"Résumé.txt", "pipe.txt", "plan.txt"}));
    // The link is an item, never a way in: the walk ends and finds each file once.
    EXPECT_EQ(namesFound(QStringLiteral("kMDItemFSName = \"plan.txt\" || kMDItemFSName = \"loop\""), scope()),
        (Names {"loop", "plan.txt"}));
}

TEST_F(MetadataQueryTree, ContentsAreReadFromTextFilesOnlyAndAFifoNeverBlocks)
{
    // Five files of the tree hold the word; the image, the package's list and the two hidden files
    // drop out, which leaves plan.txt.
    EXPECT_EQ(namesFound(QStringLiteral("kMDItemTextContent = \"*needle*\"cd"), scope()), Names {"plan.txt"});
    const MetadataPredicate contains = MetadataPredicate::contains(MetadataAttribute::textContent, QStringLiteral("NEEDLE"), {true, true, false});
    EXPECT_EQ(pathsFound(contains, scope()), std::vector<std::string> {temp / "notes/plan.txt"});
}

TEST_F(MetadataQueryTree, KindsFollowTheTypeTree)
{
    struct Case {
        const char* type;
        Names expected;
    };
    // Kinds are judged by extension in any case, as holiday.JPG shows, and a wider type takes in
    // narrower ones: script.py counts as text. Neither the package nor the link to a folder counts
    // as a folder.
    const Case cases[] = {
        {"public.image", {"holiday.JPG", "picture.png"}},
        {"public.text", {"Résumé.txt", "plan.txt", "script.py"}}, // the FIFO is no text file
        {"public.audio", {"tune.mp3"}},
        {"public.folder", {"Deep", "notes"}},
        {"com.apple.application", {"Tool.app", "launcher.desktop"}},
        {"public.archive", {"archive.zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(namesFound(QStringLiteral("kMDItemContentTypeTree = \"%1\"").arg(QString::fromUtf8(c.type)), scope()), c.expected);
    }
    // A package is one item: nothing inside it is found.
    EXPECT_EQ(namesFound(QStringLiteral("kMDItemFSName = \"Info.plist\""), scope()), Names {});
}

TEST_F(MetadataQueryTree, TagsMatchInAnyCase)
{
    // Stops here if the tags could not be stored, since the search below would then fail for
    // another reason.
    ASSERT_EQ(TagAttribute::write(temp / "notes/plan.txt", {QStringLiteral("Work"), QStringLiteral("Red")}), 0);
    const MetadataPredicate tagged = MetadataPredicate::equals(MetadataAttribute::userTags, QStringLiteral("WORK"), {true, false, false});
    EXPECT_EQ(pathsFound(tagged, scope()), std::vector<std::string> {temp / "notes/plan.txt"});
}

TEST_F(MetadataQueryTree, AFolderThatCannotBeReadIsPassedOver)
{
    test::FaultyFileSystem faulty;
    // The walk opens the scope first, then its folders in name order: "Tool.app" is never
    // entered, so the second folder opened is "notes".
    faulty.fail(FileCall::open, 2, EACCES);
    // The replacement applies to the whole process and points to a local object, so it has to be
    // taken out again before the test returns; nothing between the two calls may leave early.
    FileSystem::install(&faulty);
    const Names found = namesFound(QStringLiteral("kMDItemFSName = \"*\""), scope());
    FileSystem::install(nullptr);
    // Shows that the failure really happened; otherwise plan.txt could be missing for some other
    // cause.
    EXPECT_EQ(faulty.injected(), 1);
    // The unreadable folder is still an item itself. Its contents are missing, and the walk goes
    // on to what lies beside it.
    EXPECT_NE(std::find(found.begin(), found.end(), "notes"), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), "plan.txt"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "archive.zip"), found.end());
}

TEST(MetadataQuery, WildcardAttributesAndBracketedOptionsAsOtherToolsWriteThem)
{
    test::TempDir temp;
    temp.write("Invoice March.pdf", "%PDF");
    temp.write("notes.txt", "the INVOICES are due");
    temp.write("tagged.dat", "");
    // The only file of this size, so a search for the number 12 in any attribute finds it alone.
    temp.write("plain.txt", "nothing here"); // 12 bytes
    ASSERT_EQ(TagAttribute::write(temp / "tagged.dat", {QStringLiteral("Invoice")}), 0);
    const std::vector<MetadataScope> scope {MetadataScope::inFolder(temp.url())};
    // Without w the pattern has to start where the value starts, so notes.txt, whose text begins
    // with "the", needs w to be found. The != row gives exactly the files that the = row with the
    // same flags leaves out. "** = 12" finds nothing because the size is not among the values that
    // "**" looks at.
    const struct {
        const char* query;
        Names expected;
    } rows[] = {
        // "**": the name, the tags or the text.
        {"(** = \"invoice*\"cdw)", {"Invoice March.pdf", "notes.txt", "tagged.dat"}},
        {"** = \"invoice*\"cd", {"Invoice March.pdf", "tagged.dat"}},
        {"** != \"invoice*\"cdw", {"plain.txt"}},
        {"** = 12", {}},
        // "*": any attribute, numbers too.
        {"(* = \"invoice*\"cdw)", {"Invoice March.pdf", "notes.txt", "tagged.dat"}},
        {"* = 12", {"plain.txt"}},
        // Options in brackets after the operator.
        {"kMDItemDisplayName ==[c] \"NOTES.TXT\"", {"notes.txt"}},
        {"kMDItemDisplayName == \"NOTES.TXT\"", {}},
        {"kMDItemDisplayName !=[c] \"*.TXT\"", {"Invoice March.pdf", "tagged.dat"}},
        {"kMDItemTextContent =[cw] \"due*\"", {"notes.txt"}},
        {"kMDItemAuthors ==[c] \"Steve\"", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(namesFound(QString::fromUtf8(row.query), scope), row.expected);
    }
    // No operator, one star too many, an unknown option letter, and an option bracket that is not
    // closed.
    for (const char* refused : {"** \"x\"", "*** = \"x\"", "kMDItemFSName ==[q] \"x\"", "kMDItemFSName ==[c \"x\""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(MetadataQueryParser::validate(QString::fromUtf8(refused)));
    }
}

TEST(MetadataQuery, ANameThatIsNotUtf8IsFoundAndKeepsItsBytes)
{
    test::TempDir temp;
    // The byte E9 followed by a space is not valid UTF-8, so decoding the name loses it. The
    // result has to carry the original bytes for its path to equal the one written.
    const std::string name = "caf\xe9 menu.txt";
    temp.write(name, "");
    const MetadataPredicate predicate = MetadataPredicate::contains(MetadataAttribute::fsName, QStringLiteral("menu"), {true, true, false});
    EXPECT_EQ(pathsFound(predicate, {MetadataScope::inFolder(temp.url())}), std::vector<std::string> {temp / name});
}

TEST(MetadataQuery, ACapKeepsTheFirstItemsOfTheFixedOrder)
{
    test::TempDir temp;
    // Three folders of 500 files each, so a cap of 1000 is more than one folder can fill and has
    // to hold across folders.
    for (int folder = 0; folder < 3; ++folder)
        for (int file = 0; file < 500; ++file)
            temp.write("f" + std::to_string(folder) + "/item" + std::to_string(file), "");
    // The pattern is given as the pieces around a star: "item" and then nothing, which means
    // "item*". The folders f0 to f2 do not match it, so exactly 1500 results remain.
    const MetadataPredicate files = MetadataPredicate::comparison(MetadataAttribute::fsName, MetadataPredicate::Operator::equal,
        MetadataPredicate::Value::ofText(MetadataPattern {{QStringLiteral("item"), QString()}}));
    const std::vector<MetadataScope> scopes {MetadataScope::inFolder(temp.url())};
    const std::vector<std::string> all = pathsFound(files, scopes);
    ASSERT_EQ(all.size(), 1500u);
    const std::vector<std::string> capped = pathsFound(files, scopes, 1000);
    // The cap must cut the uncapped list after 1000 entries, not pick whichever matches were found
    // first.
    EXPECT_EQ(capped, std::vector<std::string>(all.begin(), all.begin() + 1000));
    EXPECT_EQ(pathsFound(files, scopes), all); // the same order every time
}

TEST(MetadataQuery, ScopesOfNothingAndOfTheComputer)
{
    // The condition holds for everything, yet without a scope there is nothing to walk.
    EXPECT_TRUE(MetadataQuery::run({MetadataPredicate::constant(true), {}, std::nullopt}, CancellationToken::none()).empty());
    const std::vector<std::string> roots = MetadataQuery::roots(MetadataScope::computer());
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), "/");
    for (const char* pseudo : {"/proc", "/sys", "/dev"})
        EXPECT_EQ(std::find(roots.begin(), roots.end(), pseudo), roots.end()) << pseudo;
    EXPECT_EQ(MetadataQuery::roots(MetadataScope::home()), std::vector<std::string> {QDir::homePath().toStdString()});
}

TEST(MetadataQuery, ACancelledQueryStops)
{
    test::TempDir temp;
    temp.write("a/b.txt", "");
    CancellationToken token;
    // Cancelled before the run starts, so the query has to throw and not hand back a partial or
    // empty list.
    token.cancel();
    EXPECT_THROW(MetadataQuery::run({MetadataPredicate::constant(true), {MetadataScope::inFolder(temp.url())}, std::nullopt}, token),
        CancellationError);
}

} // namespace
} // namespace qs
