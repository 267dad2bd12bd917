/*
 * Takes a batch rename through naming, planning, applying, undo and recovery, mostly on real
 * temporary folders, with failed calls and sudden stops injected through a replaceable file
 * system. newNames derives names from a rule, plan turns them into rows with their problems, and
 * apply parks the changing items under temporary names before it places them under the new ones.
 * Given a journal folder, apply writes the plan there first, and recoverInterrupted later finishes
 * or reverts what a stopped batch left. The test files hold their own original name as contents,
 * which shows where an item went. The fault positions rely on the order plan, parking, placing.
 */
#include "operations/BatchRename.h"
#include "operations/JournalFiles.h"
#include "operations/RenamePlanJournal.h"
#include "support/CrashHarness.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;
using namespace qs::BatchRename;

namespace {

// The ends of the range are used to show that numbering goes past 64 bits without wrapping and
// that a start number beyond them is refused.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// Only builds paths and never looks at the disk, so a made-up folder such as /f will do. The order
// of the names is kept because a Sequence numbers items by position.
std::vector<FileURL> urlsIn(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<FileURL> urls;
    for (const std::string& name : names)
        urls.push_back(FileURL::fromPath(folder + "/" + name));
    return urls;
}

// Every name in the folder with the contents of the file under it.
std::map<std::string, std::string> contentsByName(const TempDir& dir)
{
    std::map<std::string, std::string> contents;
    for (const auto& [name, isDir] : folderEntries(dir.path()))
        contents[name] = readFile(dir / name);
    return contents;
}

bool isTemporaryName(const std::string& name)
{
    // rfind with position 0 matches only at the start, which makes it a prefix test. The 36 is the
    // length of a UUID written without braces: 32 hex digits and 4 hyphens.
    return name.rfind(temporaryNamePrefix, 0) == 0 && name.size() == temporaryNamePrefix.size() + 36;
}

void writeFiles(const TempDir& dir, const std::vector<std::string>& names)
{
    // Emptying the folder first lets the crash tests call this between runs: items left under new
    // or temporary names must not leak into the next run. The listing is complete before the first
    // removal, so deleting inside the loop does not disturb it.
    for (const auto& [name, isDir] : folderEntries(dir.path()))
        std::filesystem::remove_all(dir / name);
    for (const std::string& name : names)
        dir.write(name, "contents of " + name);
}

} // namespace

// The digit count of a Sequence is a minimum width that includes the sign: -5 in four digits gives
// "-005", while 12345 in three stays whole. Without the extension flag a Suffix goes before the
// last dot, but a leading dot starts no extension, so ".profile" becomes ".profile-x". The last
// check has an empty base name, which leaves the separating space, and padding that stops at 256
// digits: 257 bytes together.
TEST(BatchRename, NewNamesForEveryRule)
{
    struct Case {
        std::vector<std::string> names;
        Rule rule;
        bool includeExtension;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"a.jpg", "b.jpg", "c.png"}, Sequence {"Photo", 1, 3}, false, {"Photo 001.jpg", "Photo 002.jpg", "Photo 003.png"}},
        {{"a.jpg", "b.jpg"}, Sequence {"Photo", 9, 0}, false, {"Photo 9.jpg", "Photo 10.jpg"}},
        {{"a", "b"}, Sequence {"", 1, 1}, false, {" 1", " 2"}},
        {{"a.txt"}, Sequence {"n", -5, 4}, false, {"n -005.txt"}},
        {{"a.txt"}, Sequence {"n", 12345, 3}, false, {"n 12345.txt"}}, // never cut
        // Start and position add up beyond 64 bits without wrapping.
        {{"a", "b", "c"}, Sequence {"n", int64Max, 1}, false,
            {"n 9223372036854775807", "n 9223372036854775808", "n 9223372036854775809"}},
        {{"a"}, Sequence {"n", int64Min, 1}, false, {"n -9223372036854775808"}},
        {{"report.txt"}, Prefix {"old-"}, true, {"old-report.txt"}},
        {{"report.txt"}, Suffix {"-old"}, false, {"report-old.txt"}},
        {{"report.txt"}, Suffix {"-old"}, true, {"report.txt-old"}},
        {{".profile", ".settings.json"}, Suffix {"-x"}, false, {".profile-x", ".settings-x.json"}},
        {{"Draft draft.txt"}, FindReplace {"DRAFT", "final", false}, false, {"final final.txt"}},
        {{"Draft draft.txt"}, FindReplace {"draft", "final", true}, false, {"Draft final.txt"}},
        {{"a.b.txt"}, FindReplace {".", "_", true}, false, {"a_b.txt"}},
        {{"a.txt"}, FindReplace {"", "x", false}, false, {"a.txt"}},
        {{"hello wORLD.TXT"}, ChangeCase {CaseStyle::capitalized}, false, {"Hello World.TXT"}},
        {{"hello wORLD.TXT"}, ChangeCase {CaseStyle::upper}, true, {"HELLO WORLD.TXT"}},
        {{"\xC3\x84RGER.txt"}, ChangeCase {CaseStyle::lower}, false, {"\xC3\xA4rger.txt"}},
        // Names that are not UTF-8 keep their bytes; only ASCII letters change case.
        {{"AB\xFF.txt"}, ChangeCase {CaseStyle::lower}, false, {"ab\xFF.txt"}},
        {{"AB\xFF.txt"}, FindReplace {"b", "c", false}, false, {"Ac\xFF.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        EXPECT_EQ(newNames(urlsIn("/f", c.names), c.rule, c.includeExtension), c.expected);
    }
    // An absurd digit count pads only as far as a file name can reach.
    EXPECT_EQ(newNames(urlsIn("/f", {"a"}), Sequence {"", 1, int64Max}, true).front().size(), 257u);
}

TEST(BatchRename, StartNumberText)
{
    // Text that is not entirely a whole number, or lies outside 64 bits, falls back to 1. That
    // includes a leading space and a doubled sign; one past either end of the range is refused
    // rather than clamped.
    const std::vector<std::pair<QString, std::int64_t>> cases = {
        {"9", 9}, {"+5", 5}, {"-2", -2}, {"", 1}, {"abc", 1}, {"5x", 1}, {" 5", 1}, {"+-5", 1}, {"-", 1},
        {"9223372036854775807", int64Max}, {"-9223372036854775808", int64Min},
        {"9223372036854775808", 1}, {"99999999999999999999999", 1}, {"-9223372036854775809", 1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(sequenceStart(text), expected) << text.toStdString();
}

TEST(BatchRename, PlanFindsProblemsAndProbesOnlyWhereNeeded)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        Rule rule;
        bool includeExtension;
        std::set<std::string> onDisk; // besides the sources
        std::vector<std::optional<Problem>> problems;
    };
    const std::optional<Problem> none;
    // In the exchange, "Photo 1.jpg" exists but belongs to a source that leaves it, so it is no
    // conflict. The case-only row lists Report.txt as present, the answer a file system that
    // ignores case would give, and still has no problem. Two new names that differ only in case
    // count as duplicates, and both rows are marked. When one of the two is an unchanged name,
    // only the row that would move onto it is marked.
    const std::vector<Case> cases = {
        {"exchange", {"Photo 2.jpg", "Photo 1.jpg"}, Sequence {"Photo", 1, 1}, false, {}, {none, none}},
        {"case only", {"report.txt"}, ChangeCase {CaseStyle::capitalized}, false, {"Report.txt"}, {none}},
        {"differ in case", {"a-x.txt", "A-X.txt"}, FindReplace {"-x", "", false}, false, {},
            {Problem::duplicate("a.txt"), Problem::duplicate("A.txt")}},
        {"unchanged name taken", {"a.txt", "A.txt"}, ChangeCase {CaseStyle::lower}, false, {},
            {none, Problem::duplicate("a.txt")}},
        {"slash", {"x.txt", "y.txt"}, FindReplace {"x", "/", true}, false, {}, {Problem::invalidName(), none}},
        {"empty", {"abc", "abd"}, FindReplace {"abc", "", true}, true, {}, {Problem::invalidName(), none}},
        {"dot", {"x"}, FindReplace {"x", "..", true}, true, {}, {Problem::invalidName()}},
        {"taken by a bystander", {"a.txt"}, Prefix {"new-"}, false, {"new-a.txt"}, {Problem::exists("new-a.txt")}},
        {"taken by a source moved away", {"a.txt", "new-a.txt"}, Prefix {"new-"}, false, {}, {none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> onDisk = c.onDisk;
        // The sources are on the disk as well. Without them the probe would call a name free that
        // another source still holds, and the exchange would prove nothing.
        onDisk.insert(c.names.begin(), c.names.end());
        std::vector<std::string> probed;
        // The callback stands in for the disk and records the names it is asked about, so the test
        // can check where plan looked as well as what it concluded.
        const Plan result = plan(urlsIn("/f", c.names), c.rule, c.includeExtension, [&](const FileURL& url) {
            probed.push_back(url.lastPathComponent());
            return onDisk.count(url.lastPathComponent()) > 0;
        });
        // Has to stop the test on a mismatch, because the loop below indexes the rows by the
        // position of the names.
        ASSERT_EQ(result.rows.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(result.rows[i].source.lastPathComponent(), c.names[i]);
            EXPECT_EQ(result.rows[i].problem, c.problems[i]) << "row " << i;
        }
        // Invalid, unchanged, duplicate and case-only rows never reach the disk.
        const bool mayProbe = std::string(c.what) == "exchange" || std::string(c.what) == "taken by a bystander"
            || std::string(c.what) == "taken by a source moved away";
        // The other cases may probe but are not required to. The streamed front() is evaluated
        // only when the expectation fails, so it is not reached with an empty vector.
        if (!mayProbe) {
            EXPECT_TRUE(probed.empty()) << probed.front();
        }
    }
}

TEST(BatchRename, AppliesExchangesAndCaseChangesAndUndoRestoresTheOldNames)
{
    TempDir dir;
    writeFiles(dir, {"Photo 2.jpg", "Photo 1.jpg", "c.jpg", "Photo 4.jpg", "report.txt", "other"});
    const auto before = contentsByName(dir);

    const Plan photos = plan(urlsIn(dir.path(), {"Photo 2.jpg", "Photo 1.jpg", "c.jpg", "Photo 4.jpg"}),
        Sequence {"Photo", 1, 1}, false);
    // "Photo 4.jpg" stands fourth and so keeps its name, which leaves three of the four rows to
    // move.
    ASSERT_EQ(photos.changingRows().size(), 3u);
    const Outcome outcome = apply(photos);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.join("").toStdString();
    EXPECT_FALSE(outcome.rolledBack);
    ASSERT_EQ(outcome.renamed.size(), 3u);
    EXPECT_EQ(outcome.renamed[0].first.lastPathComponent(), "Photo 2.jpg");
    EXPECT_EQ(outcome.renamed[0].second.lastPathComponent(), "Photo 1.jpg");
    EXPECT_EQ(outcome.renamed[2].second.lastPathComponent(), "Photo 3.jpg");
    // Not const because operator[] adds a missing name with empty contents. A lost file therefore
    // shows up as a contents mismatch and not as an exception.
    auto after = contentsByName(dir);
    EXPECT_EQ(after["Photo 1.jpg"], "contents of Photo 2.jpg");
    EXPECT_EQ(after["Photo 2.jpg"], "contents of Photo 1.jpg");
    EXPECT_EQ(after["Photo 3.jpg"], "contents of c.jpg");
    EXPECT_EQ(after["Photo 4.jpg"], "contents of Photo 4.jpg");
    EXPECT_EQ(after.size(), before.size());

    const Plan caseOnly = plan(urlsIn(dir.path(), {"report.txt"}), ChangeCase {CaseStyle::capitalized}, false);
    EXPECT_TRUE(apply(caseOnly).failures.empty());
    EXPECT_EQ(contentsByName(dir)["Report.txt"], "contents of report.txt");

    // Undo: each inverse plan is applied as it stands, without planning again.
    EXPECT_TRUE(apply(inversePlan(caseOnly)).failures.empty());
    // The inverse is an exchange again, with "Photo 3.jpg" going back to c.jpg. The unchanged
    // "Photo 4.jpg" is no move in either direction, hence three renamed items again.
    const Outcome undone = apply(inversePlan(photos));
    EXPECT_TRUE(undone.failures.empty()) << undone.failures.join("").toStdString();
    EXPECT_EQ(undone.renamed.size(), 3u);
    // Comparing the whole map covers the undone case change and the file called other too.
    EXPECT_EQ(contentsByName(dir), before);
}

TEST(BatchRename, PlansWithProblemsOrWithoutChangesTouchNothing)
{
    TempDir dir;
    writeFiles(dir, {"a-x.txt", "A-X.txt", "x.txt", "abc", "other.txt"});
    const TreeSnapshot before = snapshotTree(dir.path());
    struct Case {
        const char* what;
        Plan plan;
        QString line;
    };
    // The plans are made here, before a counting file system is installed, so the calls counted
    // below are those made while applying. No probe is passed, so the row marked exists finds
    // other.txt in the real folder.
    const std::vector<Case> cases = {
        {"collision", plan(urlsIn(dir.path(), {"a-x.txt", "A-X.txt"}), FindReplace {"-x", "", false}, false),
            "The plan has conflicts."},
        {"empty name", plan(urlsIn(dir.path(), {"abc", "x.txt"}), FindReplace {"abc", "", true}, true),
            "The plan has conflicts."},
        {"slash", plan(urlsIn(dir.path(), {"x.txt", "abc"}), FindReplace {"x", "a/b", true}, false),
            "The plan has conflicts."},
        {"exists", plan(urlsIn(dir.path(), {"x.txt"}), FindReplace {"x", "other", true}, false),
            "The plan has conflicts."},
        {"nothing changes", plan(urlsIn(dir.path(), {"x.txt", "abc"}), FindReplace {"", "z", false}, false),
            "Nothing would change."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the scope that installs it, so it is destroyed after that scope has
        // ended and is not left installed as a dead object.
        FaultyFileSystem counting;
        ScopedFileSystem installed(counting);
        const Outcome outcome = apply(c.plan);
        EXPECT_EQ(outcome.failures, QStringList {c.line});
        EXPECT_TRUE(outcome.renamed.empty());
        EXPECT_FALSE(outcome.rolledBack);
        // Checked before the snapshot, so that reading the folder for the comparison cannot add to
        // the count.
        EXPECT_EQ(counting.calls(), 0);
        EXPECT_EQ(snapshotTree(dir.path()), before);
    }
}

TEST(BatchRename, ANameTakenAfterPlanningRollsEverythingBack)
{
    TempDir dir;
    writeFiles(dir, {"b.txt", "a.txt", "c.txt"});
    // b and a exchange names through the sequence; c becomes "n 3.txt", which appears meanwhile.
    const Plan planned = plan(urlsIn(dir.path(), {"b.txt", "a.txt", "c.txt"}), FindReplace {"c", "n 3", true}, false);
    // The name has to be free at planning time. Otherwise apply would refuse the plan for its
    // conflict, and the roll back would not be reached.
    ASSERT_FALSE(planned.rows[2].problem);
    dir.write("n 3.txt", "intruder");
    // Taken after the intruder is written, so the comparison at the end also demands that the
    // intruder keeps its name and contents.
    const auto before = contentsByName(dir);

    const Outcome outcome = apply(planned);
    EXPECT_TRUE(outcome.rolledBack);
    EXPECT_TRUE(outcome.renamed.empty());
    EXPECT_EQ(outcome.failures,
        QStringList {QString::fromUtf8("Nothing was renamed: \u201Cn 3.txt\u201D appeared in the folder while renaming.")});
    EXPECT_EQ(contentsByName(dir), before);
}

TEST(BatchRename, AnyFailedMoveReturnsEveryItemToItsOldName)
{
    TempDir dir;
    TempDir journal;
    const std::vector<std::string> names = {"Photo 2.jpg", "Photo 1.jpg", "c.jpg", "d.jpg"};
    writeFiles(dir, names);
    const auto before = contentsByName(dir);
    const Plan planned = plan(urlsIn(dir.path(), names), Sequence {"Photo", 1, 1}, false);
    // The first rename puts the plan in place; then come parking and placing.
    const long renames = 1 + 2 * long(planned.changingRows().size());
    for (long n = 1; n <= renames; ++n) {
        SCOPED_TRACE("failing rename " + std::to_string(n));
        Outcome outcome;
        {
            FaultyFileSystem faulty;
            // Only the nth rename fails and later ones work again, which is what allows the roll
            // back to return the items.
            faulty.fail(FileCall::rename, int(n), EIO);
            ScopedFileSystem installed(faulty);
            outcome = apply(planned, FileURL::fromPath(journal.path(), true));
        }
        EXPECT_EQ(outcome.rolledBack, n > 1); // a plan that cannot be written moves nothing
        EXPECT_TRUE(outcome.renamed.empty());
        EXPECT_TRUE(outcome.notReturned.empty());
        EXPECT_EQ(outcome.failures, QStringList {QStringLiteral("Nothing was renamed: ") + QString::fromLocal8Bit(std::strerror(EIO))});
        // Has to end the test on a difference, because the next round applies the same plan to
        // this folder and needs the items at their old names.
        ASSERT_EQ(contentsByName(dir), before);
        EXPECT_TRUE(folderEntries(journal.path()).empty()); // settled, nothing left for a launch
    }
}

TEST(BatchRename, ARollBackThatFailsNamesWhereEachItemIsAndTheNextLaunchSettlesThem)
{
    TempDir dir;
    TempDir journal;
    const FileURL journalFolder = FileURL::fromPath(journal.path(), true);
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    writeFiles(dir, names);
    const Plan planned = plan(urlsIn(dir.path(), names), Prefix {"new-"}, true);

    // Rename 1 writes the plan, 2-4 park, 5 places a.txt; from the second placing on every
    // rename fails, so the roll back can return nothing.
    Outcome outcome;
    {
        FaultyFileSystem faulty;
        // The last argument keeps the failure going after the sixth rename, unlike the single
        // failure in the test above. With three items the sixth is the placing of b.txt.
        faulty.fail(FileCall::rename, 6, EIO, true);
        ScopedFileSystem installed(faulty);
        outcome = apply(planned, journalFolder);
    }
    // True although nothing went back: it says the batch was given up and a return was tried.
    // Where the items really are is told by notReturned, as pairs of old and present location.
    EXPECT_TRUE(outcome.rolledBack);
    ASSERT_EQ(outcome.notReturned.size(), 3u);
    EXPECT_EQ(outcome.notReturned[0], std::make_pair(FileURL::fromPath(dir / "a.txt"), FileURL::fromPath(dir / "new-a.txt")));
    // a.txt had already been placed and is stuck at its new name; b.txt and c.txt were only parked
    // and are stuck at temporary ones.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(outcome.notReturned[i].first, FileURL::fromPath(dir / names[i]));
        EXPECT_TRUE(isTemporaryName(outcome.notReturned[i].second.lastPathComponent()));
        EXPECT_TRUE(std::filesystem::exists(outcome.notReturned[i].second.path()));
    }
    // One line for the batch as a whole, followed by one for each of the three items left behind.
    ASSERT_EQ(outcome.failures.size(), 4);
    EXPECT_EQ(outcome.failures[0], QStringLiteral("Nothing was renamed: ") + QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(outcome.failures[1], QString::fromUtf8("\u201Ca.txt\u201D is left as \u201Cnew-a.txt\u201D in ")
        + QString::fromStdString(dir.path()) + ".");
    EXPECT_EQ(outcome.failures[2], QString::fromUtf8("\u201Cb.txt\u201D is left as \u201C")
        + QString::fromStdString(outcome.notReturned[1].second.lastPathComponent()) + QString::fromUtf8("\u201D in ")
        + QString::fromStdString(dir.path()) + ".");

    // The plan stayed for the launch, which finishes the batch: no item was at its old name.
    ASSERT_EQ(folderEntries(journal.path()).size(), 1u);
    const std::vector<Outcome> recovered = recoverInterrupted(journalFolder);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_FALSE(recovered[0].rolledBack);
    // Two and not three: a.txt had reached new-a.txt before the failure, so the launch had only
    // b.txt and c.txt left to move.
    EXPECT_EQ(recovered[0].renamed.size(), 2u);
    EXPECT_TRUE(recovered[0].failures.empty());
    auto after = contentsByName(dir);
    EXPECT_EQ(after, (std::map<std::string, std::string> {{"new-a.txt", "contents of a.txt"},
                         {"new-b.txt", "contents of b.txt"}, {"new-c.txt", "contents of c.txt"}}));
    EXPECT_TRUE(folderEntries(journal.path()).empty());
}

TEST(BatchRename, TheLaunchLeavesRunningAndUnreachableBatchesAlone)
{
    TempDir dir;
    TempDir journal;
    const FileURL journalFolder = FileURL::fromPath(journal.path(), true);
    // Built from the real prefix and a UUID of 36 characters, the form isTemporaryName expects.
    const std::string working = temporaryNamePrefix + "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    dir.write("a.txt", "contents of a.txt");
    const RenamePlanJournal::Record running {QUuid::createUuid(), 1,
        {{FileURL::fromPath(dir / "a.txt"), FileURL::fromPath(dir / working), FileURL::fromPath(dir / "b.txt"), 0}}};
    // The handle marks the plan as belonging to a batch that is still running. While it is held,
    // recoverInterrupted must not touch the plan or its parked item.
    RenamePlanJournal::Handle held = RenamePlanJournal::save(running, journalFolder);
    std::filesystem::rename(dir / "a.txt", dir / working); // parked by the running batch
    // The folder gone is never created, so none of the three places of this item can be reached,
    // as with a drive that is not plugged in.
    const RenamePlanJournal::Record onADriveAway {QUuid::createUuid(), 2,
        {{FileURL::fromPath(dir / "gone/x"), FileURL::fromPath(dir / ("gone/" + working)), FileURL::fromPath(dir / "gone/y"), 0}}};
    // Released at once, so that the missing folder is the only thing that keeps the launch from
    // settling this plan.
    RenamePlanJournal::save(onADriveAway, journalFolder).release();
    journal.write("." + JournalFiles::fileName(QUuid::createUuid()) + ".partial", "{\"id\":"); // writing cut short

    EXPECT_TRUE(recoverInterrupted(journalFolder).empty());
    EXPECT_TRUE(std::filesystem::exists(dir / working));
    EXPECT_EQ(folderEntries(journal.path()).size(), 2u); // the two plans; the remains are gone

    held.release(); // the batch's process is gone
    // With the handle gone the same plan is taken up. Its item is parked and no longer at its old
    // name, so the launch finishes the move to b.txt and does not return it to a.txt.
    const std::vector<Outcome> recovered = recoverInterrupted(journalFolder);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].renamed,
        (std::vector<std::pair<FileURL, FileURL>> {{FileURL::fromPath(dir / "a.txt"), FileURL::fromPath(dir / "b.txt")}}));
    EXPECT_EQ(contentsByName(dir), (std::map<std::string, std::string> {{"b.txt", "contents of a.txt"}}));
    // The plan for the missing drive has to survive this launch too, since it is the only record
    // of which temporary name belongs to which item.
    EXPECT_EQ(folderEntries(journal.path()), (std::map<std::string, bool> {{JournalFiles::fileName(onADriveAway.id), false}}));
}

namespace {

// After a stop anywhere: every original file is there exactly once, under its old name, its
// new name or a temporary name, and the bystanders are untouched.
void expectNothingLost(const TempDir& dir, const std::map<std::string, std::string>& before,
    const std::map<std::string, std::string>& newNameOf, const std::set<std::string>& bystanders)
{
    const auto now = contentsByName(dir);
    // A multiset, because a set would hide a file that is present twice.
    std::multiset<std::string> found;
    for (const auto& [name, contents] : now) {
        if (bystanders.count(name)) {
            EXPECT_EQ(contents, before.at(name)) << name;
            continue;
        }
        found.insert(contents);
        if (isTemporaryName(name))
            continue;
        // A renamed item sits under its old name or under the new name the plan gave it.
        const std::string original = contents.substr(std::string("contents of ").size());
        // The name is cut out of the contents: "contents of b.txt" gives b.txt. Any other name is
        // accepted only if it is the one the plan gave that item.
        EXPECT_TRUE(name == original || newNameOf.at(original) == name) << name << " holds " << original;
    }
    std::multiset<std::string> expected;
    for (const auto& [name, contents] : before)
        if (!bystanders.count(name))
            expected.insert(contents);
    EXPECT_EQ(found, expected);
}

} // namespace

namespace {

// After a launch's recovery, every item of the batch has either its old name or its new one,
// all of them alike, and no plan is left.
enum class Settled { allOld, allNew, mixed };

Settled settledState(const TempDir& dir, const std::map<std::string, std::string>& newNameOf)
{
    const auto now = contentsByName(dir);
    // Looks names up with find, so an absent name simply answers false. Checking the contents as
    // well matters for exchanges, where the old and the new names are the same set and only the
    // contents tell them apart.
    auto holds = [&](const std::string& name, const std::string& original) {
        const auto found = now.find(name);
        return found != now.end() && found->second == "contents of " + original;
    };
    bool allOld = true;
    bool allNew = true;
    for (const auto& [original, newName] : newNameOf) {
        allOld = allOld && holds(original, original);
        allNew = allNew && holds(newName, original);
    }
    // One item out of place clears a flag for good, so a batch that is half moved ends as mixed.
    // With an empty map both flags stay true and the answer is allOld.
    return allOld ? Settled::allOld : allNew ? Settled::allNew : Settled::mixed;
}

} // namespace

TEST(BatchRename, ABatchCutShortAnywhereIsSettledByTheNextLaunch)
{
    // Fifty items, most of them exchanging names in pairs (the sequence runs over them
    // backwards), the first with a name that is not UTF-8 (parked first, so the stops while
    // parking return it to its old name), and a bystander.
    TempDir dir;
    TempDir journal;
    const FileURL journalFolder = FileURL::fromPath(journal.path(), true);
    constexpr int count = 50;
    std::vector<std::string> names = {"caf\xE9.jpg"};
    // Adds "Photo 51.jpg" down to "Photo 3.jpg", 49 names, which makes 50 with the first. Photo i
    // gets the number 53 - i: 50 goes to 3 and 3 to 50, while 51 goes to the free 2. As 53 is odd,
    // no item keeps its number.
    for (int i = count + 1; i >= 3; --i)
        names.push_back("Photo " + std::to_string(i) + ".jpg");
    std::vector<std::string> all = names;
    all.push_back("Photo 52.jpg");
    writeFiles(dir, all);
    const auto before = contentsByName(dir);
    const Plan planned = plan(urlsIn(dir.path(), names), Sequence {"Photo", 1, 1}, false);
    ASSERT_EQ(planned.changingRows().size(), std::size_t(count));
    std::map<std::string, std::string> newNameOf;
    // Maps old names to planned names; both checks after a stop read it.
    for (const Row& row : planned.rows)
        newNameOf[row.source.lastPathComponent()] = row.newName;

    // One flush of the plan's file and one of its folder, whatever the size of the batch.
    FaultyFileSystem counting;
    {
        ScopedFileSystem installed(counting);
        ASSERT_TRUE(apply(planned, journalFolder).failures.empty());
    }
    EXPECT_EQ(counting.calls(FileCall::fsync), 2);
    EXPECT_EQ(settledState(dir, newNameOf), Settled::allNew);
    // The counting run really renamed the files, and the plan names the old locations as its
    // sources, so the folder has to be set back before the sweep.
    writeFiles(dir, all);

    std::set<Settled> seen;
    const auto result = runCrashSweep(
        [&] {
            // A batch that fails without being stopped must not pass for one that got through.
            if (!apply(planned, journalFolder).failures.empty())
                throw std::runtime_error("apply failed");
        },
        [&](long n, CrashOutcome outcome) {
            SCOPED_TRACE("stopped at change " + std::to_string(n));
            // Also runs after the batch that completed, where it must find nothing to do and leave
            // the new names alone.
            recoverInterrupted(journalFolder);
            expectNothingLost(dir, before, newNameOf, {"Photo 52.jpg"});
            for (const auto& [name, contents] : contentsByName(dir))
                EXPECT_FALSE(isTemporaryName(name)) << name << " holds " << contents;
            const Settled settled = settledState(dir, newNameOf);
            EXPECT_NE(settled, Settled::mixed);
            if (outcome == CrashOutcome::completed) {
                EXPECT_EQ(settled, Settled::allNew);
            }
            seen.insert(settled);
            for (const auto& [name, isDir] : folderEntries(journal.path()))
                ADD_FAILURE() << "left in the journal: " << name;
            // The next stop is tried on the same plan, so the items have to be back under their
            // old names whichever way this one was settled.
            writeFiles(dir, all);
        });
    EXPECT_TRUE(result.problem.empty()) << result.problem;
    // The sweep must end because a batch got through, not because it gave up earlier; otherwise
    // the later stops would be untested. Parking and placing alone are 100 changes, which is why
    // more than 100 runs are expected.
    EXPECT_EQ(result.last, CrashOutcome::completed);
    // Stops while parking are rolled back and stops while placing are finished.
    EXPECT_EQ(seen, (std::set<Settled> {Settled::allOld, Settled::allNew}));
    EXPECT_GT(result.runs, 2 * count);
}

namespace {

// Runs operation in a child that stops dead before its nth change of the disk; answers whether
// it was stopped (rather than getting through).
bool stoppedAt(long n, const std::function<void()>& operation)
{
    const pid_t child = ::fork();
    if (child == 0) {
        FaultyFileSystem fileSystem;
        fileSystem.crashAtChange(n);
        // Installed in the child only, so the parent keeps working with its own file system. The
        // child leaves through _exit, which runs no destructors; otherwise its copies of the
        // TempDir objects could clean up folders the parent still uses.
        FileSystem::install(&fileSystem);
        operation();
        ::_exit(0);
    }
    int status = 0;
    // waitpid can return -1 because a signal interrupted it, so it is asked again until the
    // child's status is in.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // The special exit status sets an injected stop apart from a normal end with 0. A child killed
    // by a signal does not count as stopped either.
    return WIFEXITED(status) && WEXITSTATUS(status) == FaultyFileSystem::crashExitStatus;
}

} // namespace

TEST(BatchRename, ALaunchCutShortIsSettledByTheNextOne)
{
    TempDir dir;
    TempDir journal;
    const FileURL journalFolder = FileURL::fromPath(journal.path(), true);
    // In reverse order, so the sequence exchanges 4 with 1 and 3 with 2, and none of the items
    // keeps its name.
    const std::vector<std::string> names = {"Photo 4.jpg", "Photo 3.jpg", "Photo 2.jpg", "Photo 1.jpg"};
    writeFiles(dir, names);
    const auto before = contentsByName(dir);
    const Plan planned = plan(urlsIn(dir.path(), names), Sequence {"Photo", 1, 1}, false);
    std::map<std::string, std::string> newNameOf;
    for (const Row& row : planned.rows)
        newNameOf[row.source.lastPathComponent()] = row.newName;
    const auto applying = [&] { apply(planned, journalFolder); };
    const auto recovering = [&] { recoverInterrupted(journalFolder); };

    long stops = 0;
    // Has no upper bound: n grows until the batch gets through without reaching its nth change,
    // and the break below ends the loop.
    for (long n = 1;; ++n) {
        writeFiles(dir, names);
        for (const auto& [name, isDir] : folderEntries(journal.path()))
            std::filesystem::remove(journal / name); // the plan the last launch was cut short on
        if (!stoppedAt(n, applying))
            break;
        // For one fixed stop of the batch, the sweep stops the recovery at one change after
        // another. The check then runs a second, undisturbed recovery, which must settle whatever
        // the first one left.
        const auto result = runCrashSweep(recovering, [&](long m, CrashOutcome) {
            SCOPED_TRACE("batch stopped at change " + std::to_string(n) + ", launch at " + std::to_string(m));
            recoverInterrupted(journalFolder);
            expectNothingLost(dir, before, newNameOf, {});
            EXPECT_NE(settledState(dir, newNameOf), Settled::mixed);
            EXPECT_TRUE(folderEntries(journal.path()).empty());
            ++stops;
            writeFiles(dir, names);
            // The recovery above has settled the batch, so the same interrupted state is built
            // again by stopping a fresh batch at the same change. It must really stop there, or
            // the next recovery would have nothing to work on.
            ASSERT_TRUE(stoppedAt(n, applying));
        });
        EXPECT_TRUE(result.problem.empty()) << result.problem;
    }
    // The counter is raised in the check, which therefore has to run in the test's own process and
    // not in a stopped child. It guards against loops that end early and test next to nothing.
    EXPECT_GT(stops, 20);
}

// The plan is written by hand with no problem set in its rows, so apply starts on it even though
// e.txt is already there when a run begins. Planning against the folder would mark that row and
// nothing would move.
TEST(BatchRename, CrashDuringRollBackLosesNothing)
{
    TempDir dir;
    const std::vector<std::string> names = {"b.txt", "a.txt", "c.txt", "d.txt"};
    writeFiles(dir, names);
    // a and b exchange names; d becomes e.txt, which a bystander takes after planning, so the
    // batch places two items, fails, and rolls back.
    const Plan planned = {{
        {FileURL::fromPath(dir / "b.txt"), "a.txt", std::nullopt},
        {FileURL::fromPath(dir / "a.txt"), "b.txt", std::nullopt},
        {FileURL::fromPath(dir / "d.txt"), "e.txt", std::nullopt},
        {FileURL::fromPath(dir / "c.txt"), "f.txt", std::nullopt},
    }};
    // The bystander is written after writeFiles, which empties the folder first and would delete
    // it.
    const auto setUp = [&] {
        writeFiles(dir, names);
        dir.write("e.txt", "bystander");
    };
    setUp();
    const auto before = contentsByName(dir);
    const std::map<std::string, std::string> newNameOf = {
        {"b.txt", "a.txt"}, {"a.txt", "b.txt"}, {"d.txt", "e.txt"}, {"c.txt", "f.txt"}};

    TempDir journal;
    const FileURL journalFolder = FileURL::fromPath(journal.path(), true);
    const auto result = runCrashSweep(
        [&] {
            // Here the roll back is the expected end, so a batch that gets through without one is
            // the error.
            if (!apply(planned, journalFolder).rolledBack)
                throw std::runtime_error("no roll back");
        },
        [&](long n, CrashOutcome) {
            SCOPED_TRACE("stopped at change " + std::to_string(n));
            // Checked before the recovery, while items may still sit under temporary names. The
            // state left by the stop itself must already hold each file exactly once.
            expectNothingLost(dir, before, newNameOf, {"e.txt"});
            // Finishing cannot get past the taken name either: the launch rolls back.
            recoverInterrupted(journalFolder);
            EXPECT_EQ(contentsByName(dir), before);
            EXPECT_TRUE(folderEntries(journal.path()).empty());
            setUp();
        });
    EXPECT_TRUE(result.problem.empty()) << result.problem;
    // The run that gets through comes on top of the stops: 5 + 4 + 2 + 2 + 2 + 2 + 1 = 18 changes
    // and one complete run make 19. The two placed items exchanged names, so each old name is held
    // by the other one; that is why they are parked again before they return, while d.txt and
    // c.txt go straight back from their temporary names.
    EXPECT_EQ(result.last, CrashOutcome::completed);
    // The plan's five changes, four parkings, two placings, two re-parkings, two returns, two
    // unparkings, the plan's removal.
    EXPECT_EQ(result.runs, 19);
}
