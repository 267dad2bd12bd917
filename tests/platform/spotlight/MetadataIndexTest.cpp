/*
 * Checks an in-memory index of a folder tree against a plain metadata query over the same tree,
 * which serves as the reference for both content and order. The tests build a temporary tree,
 * start an index on it, wait until it is ready, then change the disk and search again at once.
 * Searches hand entries to a callback that may run on several threads, so callbacks that collect
 * or count guard their state. Later cases limit the number of watched folders, overflow the event
 * queue, and ask for sizes, dates and tags.
 */
#include "platform/files/InotifyService.h"
#include "platform/files/TagAttribute.h"
#include "platform/spotlight/MetadataIndex.h"
#include "platform/spotlight/MetadataQuery.h"
#include "platform/spotlight/MetadataQueryParser.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qs {
namespace {

// Collects what a visit reports, in the order reported, and fails the calling test if the index
// declines to answer. Callers compare the list as it stands, so the order matters as much as the
// content.
std::vector<std::string> indexedPaths(MetadataIndex& index, const std::string& folder)
{
    std::vector<std::string> paths;
    const bool answered = index.visit(folder, CancellationToken::none(), [&](const std::string& parent, std::string_view name, FileStatus::Type) {
        paths.push_back(parent + "/" + std::string(name));
        return true;
    });
    EXPECT_TRUE(answered);
    return paths;
}

// Gives the reference answer by running a query scoped to the folder, without handing it the index
// under test. The default predicate matches everything, and the order is kept, so a limit can be
// compared as a prefix.
std::vector<std::string> walkedPaths(const std::string& folder, const MetadataPredicate& predicate = MetadataPredicate::constant(true),
    std::optional<size_t> limit = std::nullopt)
{
    std::vector<std::string> paths;
    for (const MetadataResult& result :
        MetadataQuery::run({predicate, {MetadataScope::inFolder(FileURL::fromPath(folder, true))}, limit}, CancellationToken::none()))
        paths.push_back(result.path->path());
    return paths;
}

TEST(MetadataIndex, AnswersInTheWalksOrderAndFollowsChangesWithoutARebuild)
{
    test::TempDir temp;
    temp.write("b/one.txt", "");
    temp.write("a/two.txt", "");
    temp.write("a/deeper/three.txt", "");
    temp.write("Tool.app/Contents/x", "");
    temp.write(".hidden/four.txt", "");
    MetadataIndex index(temp.path());
    // Before it is started, the index answers false instead of reporting an empty tree, so a
    // caller can tell "cannot answer" from "nothing there".
    EXPECT_FALSE(index.visit(temp.path(), CancellationToken::none(), [](const std::string&, std::string_view, FileStatus::Type) { return true; }));
    index.start();
    index.waitUntilReady();
    // The seven are a, a/deeper, b, Tool.app and the three visible text files. The contents of
    // Tool.app and the hidden folder with its file are left out.
    EXPECT_EQ(index.entryCount(), 7u);
    EXPECT_EQ(indexedPaths(index, temp.path()), walkedPaths(temp.path()));
    // A folder's own entries come before those of its subfolders: deeper and two.txt first, then
    // deeper/three.txt.
    EXPECT_EQ(indexedPaths(index, temp / "a"), (std::vector<std::string> {temp / "a/deeper", temp / "a/two.txt", temp / "a/deeper/three.txt"}));
    // A hidden folder below the root and a folder outside it are both declined, though the first
    // exists on disk.
    EXPECT_FALSE(index.visit(temp / ".hidden", CancellationToken::none(), [](const std::string&, std::string_view, FileStatus::Type) { return true; }));
    EXPECT_FALSE(index.visit("/elsewhere", CancellationToken::none(), [](const std::string&, std::string_view, FileStatus::Type) { return true; }));

    // Made, renamed and deleted entries, a new folder with contents: the next visit sees them.
    temp.write("a/deeper/new.txt", "");
    ASSERT_EQ(std::rename((temp / "b/one.txt").c_str(), (temp / "b/renamed.txt").c_str()), 0);
    ASSERT_EQ(::unlink((temp / "a/two.txt").c_str()), 0);
    temp.write("c/d/e/five.txt", "");
    // Nothing waits between the changes and this visit, so the visit itself has to bring the index
    // up to date.
    const std::vector<std::string> after = indexedPaths(index, temp.path());
    EXPECT_EQ(after, walkedPaths(temp.path()));
    EXPECT_NE(std::find(after.begin(), after.end(), temp / "a/deeper/new.txt"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), temp / "b/renamed.txt"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), temp / "c/d/e/five.txt"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), temp / "a/two.txt"), after.end());
    // A folder replaced by a file of the same name.
    temp.write("a/deeper/three.txt", "");
    ASSERT_EQ(std::system(("rm -r '" + temp / "c" + "' && touch '" + temp / "c" + "'").c_str()), 0);
    EXPECT_EQ(indexedPaths(index, temp.path()), walkedPaths(temp.path()));
}

TEST(MetadataIndex, ASearchSpreadOverThreadsKeepsTheWalksOrderAndItsCap)
{
    test::TempDir temp;
    // Makes 2400 files in 40 folders spread over f0 to f6, which with the 47 folders is 2447
    // entries, well above the cap of 1000 used below.
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 60; ++file)
            temp.write("f" + std::to_string(folder % 7) + "/g" + std::to_string(folder) + "/item" + std::to_string(file), "");
    MetadataIndex index(temp.path());
    index.start();
    index.waitUntilReady();
    const auto everything = [](const std::string&, const MetadataIndex::Entry&) { return true; };
    const std::optional<std::vector<MetadataIndex::Match>> all = index.search(temp.path(), CancellationToken::none(), everything, std::nullopt);
    ASSERT_TRUE(all);
    std::vector<std::string> paths;
    for (const MetadataIndex::Match& match : *all)
        paths.push_back(match.path);
    EXPECT_EQ(paths, walkedPaths(temp.path()));
    // The capped result must be the first 1000 of the full order, not whichever 1000 matches the
    // threads come upon first.
    const std::optional<std::vector<MetadataIndex::Match>> capped = index.search(temp.path(), CancellationToken::none(), everything, 1000);
    ASSERT_EQ(capped->size(), 1000u);
    for (size_t i = 0; i < 1000; ++i)
        EXPECT_EQ(capped->at(i).path, paths[i]);
}

// An entry as a name search is told of it: its name's bytes and its name.
class IndexedName : public MetadataItem {
public:
    explicit IndexedName(std::string_view name) : name_(name) { }
    std::optional<std::string_view> nameBytes() override { return name_; }
    // Both name attributes give the same text. Other attributes have no value here, so only
    // predicates on names are meaningful with this item.
    std::optional<MetadataValues> values(MetadataAttribute attribute) override
    {
        if (attribute == MetadataAttribute::fsName || attribute == MetadataAttribute::displayName)
            return MetadataValues::text(QString::fromUtf8(name_.data(), qsizetype(name_.size())));
        return std::nullopt;
    }

private:
    // A view, not a copy: the item must not outlive the bytes it was made from. It is used as a
    // local inside the search callback.
    std::string_view name_;
};

// What a search through the index finds as queries run it (given the predicate's needle),
// and how many entries it tested.
struct IndexedNameSearch {
    std::vector<std::string> found;
    size_t tested = 0;
};

IndexedNameSearch searchNames(MetadataIndex& index, const std::string& root, const MetadataPredicate& predicate,
    std::optional<size_t> limit = std::nullopt, const CancellationToken& cancellation = CancellationToken::none())
{
    // Atomic because the callback may run on several threads at once.
    std::atomic<size_t> tested {0};
    // The needle lets the index pass over names before the callback is reached, so the counter
    // shows how many entries got through, while the predicate still decides which of them match.
    const auto found = index.search(root, cancellation, [&](const std::string&, const MetadataIndex::Entry& entry) {
        ++tested;
        IndexedName item(entry.name);
        return predicate.evaluate(item);
    }, limit, predicate.requiredNameNeedle());
    EXPECT_TRUE(found);
    IndexedNameSearch search;
    // After a failed expectation the test goes on, so a missing result is turned into an empty
    // list instead of being dereferenced.
    for (const MetadataIndex::Match& match : found.value_or(std::vector<MetadataIndex::Match> {}))
        search.found.push_back(match.path);
    search.tested = tested;
    return search;
}

// A name search tests only the names that may hold its term (ASCII names holding it and names
// beyond ASCII) and finds what the walk finds: in any case, with diacritics, not across two
// names side by side, in a folder whose names reach from one block of stored names into the
// next, in folders listed again after renames (their entries no longer one run), with a cap,
// and cancelled halfway.
TEST(MetadataIndex, ANameSearchTestsOnlyNamesThatMayHoldItsTermAndFindsWhatTheWalkFinds)
{
    test::TempDir temp;
    // The near misses aquo and kka would form the term if two stored names were read as one. The
    // literal for the name starting with a capital U umlaut is split, because the b and e that
    // follow would otherwise be read as more hexadecimal digits.
    for (const char* name : {"names/The quokka notes.txt", "names/QUOKKA.png", "names/qu\xC3\xB6kka.txt", "names/Qu\xC3\x96KKA-\xC3\x84.txt",
             "names/aquo", "names/kka", "names/quokk", "names/wombat.txt", "deep/er/quokka/inside.txt", "deep/\xC3\x9C" "ber.txt"})
        temp.write(name, "");
    // More than a megabyte of names in one folder: in its first half every seventh holds the
    // term, in its second half every ninety-seventh (a name holding it is sought near, then far).
    constexpr int longNames = 4500;
    size_t withTerm = 0;
    for (int i = 0; i < longNames; ++i) {
        // The first 2250 names give 322 holders (0, 7, up to 2247) and the rest give 23 (2328 up
        // to 4462), 345 in all.
        const bool holds = i < longNames / 2 ? i % 7 == 0 : i % 97 == 0;
        withTerm += holds ? 1 : 0;
        // Adding 10000 keeps the number at five digits, so the names sort in numeric order. The
        // longest is 240 + 5 + 6 = 251 bytes, within the usual limit of 255 bytes for a file name
        // on Linux.
        temp.write("long/" + std::string(240, 'a') + std::to_string(10000 + i) + (holds ? "Quokka" : ""), "");
    }
    InotifyService events;
    MetadataIndex index(temp.path(), std::nullopt, &events);
    index.start();
    index.waitUntilReady();
    events.waitUntilAdded();

    // The first flag ignores case and the second ignores diacritics. The third stays off in these
    // searches.
    const MetadataOptions plain {false, false, false};
    const MetadataOptions anyCase {true, false, false};
    const MetadataOptions loose {true, true, false};
    const auto named = [](const char* term, MetadataOptions options) {
        return MetadataPredicate::contains(MetadataAttribute::fsName, QString::fromUtf8(term), options);
    };
    struct Query {
        const char* label;
        MetadataPredicate predicate;
    };
    // Some of these cannot be answered by looking for the term's bytes alone: "uber" has to find a
    // name whose first letter is beyond ASCII, and a match for either term need not hold the
    // other.
    const std::vector<Query> queries {
        {"ASCII term, case and diacritics ignored", named("quokka", loose)},
        {"exact", named("quokka", plain)},
        {"case ignored", named("QUOKKA", anyCase)},
        {"a term beyond ASCII", named("qu\xC3\xB6kka", loose)},
        {"both terms", MetadataPredicate::all({named("quokka", loose), named("notes", anyCase)})},
        {"a short term", named("kka", plain)},
        {"an ASCII term in a name beyond ASCII", named("uber", loose)},
        {"either term", MetadataPredicate::any({named("quokka", plain), named("wombat", plain)})},
    };
    // Runs each query in full and with a cap of 5, comparing both with the walk. It is called once
    // on the fresh index and once after the tree has changed, so the same queries cover both
    // states.
    const auto searchAll = [&](const char* stage) {
        for (const Query& query : queries) {
            SCOPED_TRACE(std::string(stage) + ": " + query.label);
            const std::vector<std::string> walked = walkedPaths(temp.path(), query.predicate);
            EXPECT_EQ(searchNames(index, temp.path(), query.predicate).found, walked);
            EXPECT_EQ(searchNames(index, temp.path(), query.predicate, 5).found, walkedPaths(temp.path(), query.predicate, 5));
        }
    };
    searchAll("as crawled");
    const IndexedNameSearch loosely = searchNames(index, temp.path(), queries.front().predicate);
    // The five are the four spellings in names, in either case and with or without umlauts, and
    // the folder deep/er/quokka. With the 345 long names that makes 350 found and 351 tested.
    EXPECT_EQ(loosely.found.size(), 5u + withTerm);
    // The names beyond ASCII are tested too: both spellings of quokka with an umlaut, and Über.
    EXPECT_EQ(loosely.tested, loosely.found.size() + 1);

    ASSERT_EQ(std::rename((temp / "names/wombat.txt").c_str(), (temp / "names/zz quokka.txt").c_str()), 0);
    temp.write("names/Aa QUOKKA", "");
    temp.write("long/" + std::string(240, 'b') + "quokka", "");
    ASSERT_EQ(std::rename((temp / "deep/er").c_str(), (temp / "deep/er quokka").c_str()), 0);
    searchAll("after renames");
    // The four new matches are zz quokka.txt, Aa QUOKKA, the long name of b's and the renamed
    // folder "er quokka". The quokka folder inside it still counts once, under its new path.
    EXPECT_EQ(searchNames(index, temp.path(), queries.front().predicate).found.size(), loosely.found.size() + 4);

    // A cancelled search throws instead of returning an empty or partial list that could pass for
    // a full answer.
    CancellationToken cancellation;
    cancellation.cancel();
    EXPECT_THROW(searchNames(index, temp.path(), MetadataPredicate::constant(true), std::nullopt, cancellation), CancellationError)
        << "already cancelled";
    CancellationToken halfway;
    // The callback cancels at the first entry it is given and still reports a match, so the
    // exception has to come from the search noticing the token after it has begun.
    EXPECT_THROW(index.search(temp.path(), halfway, [&](const std::string&, const MetadataIndex::Entry&) {
        halfway.cancel();
        return true;
    }, std::nullopt, named("quokka", loose).requiredNameNeedle()), CancellationError);
}

// A tree of 21 folders: the root, d0..d3, and e0..e3 in each, with a file in every folder.
void writeWatchedTree(const test::TempDir& temp)
{
    for (int d = 0; d < 4; ++d) {
        temp.write("d" + std::to_string(d) + "/file.txt", "");
        for (int e = 0; e < 4; ++e)
            temp.write("d" + std::to_string(d) + "/e" + std::to_string(e) + "/file.txt", "");
    }
}

// The paths below the root the index finds whose tags hold the tag, or every path without one.
std::vector<std::string> indexSearch(MetadataIndex& index, const std::string& root, const QString& tag = {})
{
    std::vector<std::string> paths;
    const auto matches = [&](const std::string& folder, const MetadataIndex::Entry& entry) {
        if (tag.isEmpty())
            return true;
        // The stored tags are read only when the entry's attributes are known; otherwise the file
        // itself is asked, and a failed read counts as no tags.
        const QStringList tags = entry.attributesKnown ? QStringList(entry.tags->begin(), entry.tags->end())
                                                       : TagAttribute::read(folder + "/" + std::string(entry.name)).value_or(QStringList());
        return tags.contains(tag, Qt::CaseInsensitive);
    };
    const auto found = index.search(root, CancellationToken::none(), matches, std::nullopt);
    EXPECT_TRUE(found);
    for (const MetadataIndex::Match& match : found.value_or(std::vector<MetadataIndex::Match> {}))
        paths.push_back(match.path);
    return paths;
}

// Watched or not, past an event queue that overflowed, the next search sees what changed.
TEST(MetadataIndex, ChangesAreSeenByTheNextSearchWithAnyBudgetAndAfterAnOverflow)
{
    struct Case {
        const char* label;
        std::optional<size_t> budget;
        bool overflow;
    };
    for (const Case& check : {Case {"every folder watched", std::nullopt, false}, Case {"ten watches", 10, false},
             Case {"overflow", std::nullopt, true}, Case {"overflow with ten watches", 10, true}}) {
        SCOPED_TRACE(check.label);
        test::TempDir temp;
        writeWatchedTree(temp);
        InotifyService events; // declared first: it outlives the index's watches
        MetadataIndex index(temp.path(), check.budget, &events);
        index.start();
        index.waitUntilReady();
        events.waitUntilAdded();
        ASSERT_EQ(indexSearch(index, temp.path()), walkedPaths(temp.path()));

        // The budget is spent on the shallowest folders: a prefix of the walk's folders.
        const std::vector<std::string> watched = index.watchedFolders();
        // Rebuilds the expected watch order from the walk, with the root put first because the
        // walk does not report the folder it starts from.
        std::vector<std::string> folders {temp.path()};
        for (const std::string& path : walkedPaths(temp.path()))
            if (QFileInfo(QString::fromStdString(path)).isDir())
                folders.push_back(path);
        ASSERT_EQ(folders.size(), 21u);
        // With a budget of ten, the watches go to the root, d0 to d3, the four folders in d0, and
        // d1/e0. The others, such as d1/e2 and d2/e1, are unwatched, and changes there must be
        // found without events.
        const size_t expectedWatches = std::min<size_t>(check.budget.value_or(folders.size()), folders.size());
        EXPECT_EQ(watched, std::vector<std::string>(folders.begin(), folders.begin() + ptrdiff_t(expectedWatches)));

        if (check.overflow) {
            // More events than the kernel queues, with nothing reading them: the queue overflows,
            // and a subscriber of the interface hears so too.
            std::uint32_t heard = 0;
            InotifyWatch listener = events.watch(temp / "d0", [&](std::uint32_t mask) { heard |= mask; }, {});
            events.settle();
            const std::string churn = temp / "d0/churn";
            // Creating and deleting alternate because the kernel merges identical events that
            // follow each other. For a watch that hears both, 9000 rounds make at least 18000
            // events, more than the default queue limit of 16384.
            for (int i = 0; i < 9000; ++i) {
                ::close(::open(churn.c_str(), O_WRONLY | O_CREAT, 0644));
                ::unlink(churn.c_str());
            }
            // Lost with the overflow: a rename deep down and a new file at the top.
            ASSERT_EQ(std::rename((temp / "d3/e3/file.txt").c_str(), (temp / "d3/e3/moved.txt").c_str()), 0);
            temp.write("top.txt", "");
            events.readEvents();
            // The kernel reports an overflow for the queue as a whole and not for one watch, so
            // hearing it here shows that it is passed on to subscribers.
            EXPECT_TRUE(heard & IN_Q_OVERFLOW);
        }
        // These changes fall in both watched and unwatched folders when the budget is ten: d0 and
        // d1/e0 are watched, d1/e2 and d2/e1 are not.
        temp.write("d1/e2/new.txt", "");
        temp.write("d2/made/deeper/new.txt", "");
        ASSERT_EQ(std::rename((temp / "d0/file.txt").c_str(), (temp / "d0/renamed.txt").c_str()), 0);
        ASSERT_EQ(::unlink((temp / "d2/e1/file.txt").c_str()), 0);
        ASSERT_EQ(std::system(("rm -r '" + temp / "d1/e0" + "'").c_str()), 0);
        EXPECT_EQ(indexSearch(index, temp.path()), walkedPaths(temp.path()));
        // Folders made since are watched while the budget lasts.
        if (!check.budget) {
            const std::vector<std::string> now = index.watchedFolders();
            EXPECT_NE(std::find(now.begin(), now.end(), temp / "d2/made/deeper"), now.end());
        }
        // Without a budget 100 is just a generous ceiling: 21 folders, less d1/e0, plus made and
        // deeper, give 22.
        EXPECT_LE(index.watchedFolders().size(), check.budget.value_or(100));

        // A re-tag is seen by the next search.
        EXPECT_TRUE(indexSearch(index, temp.path(), QStringLiteral("urgent")).empty());
        // The tag is written as "Urgent" and sought in two other spellings. The empty result
        // before the write shows that the later match comes from it.
        ASSERT_EQ(TagAttribute::write(temp / "d3/e2/file.txt", {QStringLiteral("Urgent")}), 0);
        EXPECT_EQ(indexSearch(index, temp.path(), QStringLiteral("URGENT")), std::vector<std::string> {temp / "d3/e2/file.txt"});
    }
}

// Size, date and tag queries are answered from what the index holds, and a file's own change
// (which moves no folder's change time) is heard and seen by the next search.
TEST(MetadataIndex, SizeDateAndTagQueriesAnswerFromTheIndexAndSeeChanges)
{
    test::TempDir temp;
    const std::string small = temp.write("docs/small.txt", "abc");
    const std::string large = temp.write("docs/large.bin", std::string(5000, 'x'));
    ASSERT_EQ(TagAttribute::write(large, {QStringLiteral("Blue"), QStringLiteral("Work")}), 0);
    InotifyService events;
    MetadataIndex index(temp.path(), std::nullopt, &events);
    index.start();
    index.waitUntilReady();
    events.waitUntilAdded();

    // What the search is told of each file, with the predicate's answer over it.
    const auto told = [&](const MetadataPredicate& predicate) {
        // The map is keyed by path, so it comes out sorted whatever order the threads report in.
        // Entries are copied into it, because they are examined after the search has returned.
        std::map<std::string, std::pair<MetadataIndex::Entry, bool>> entries;
        std::mutex lock;
        index.search(temp.path(), CancellationToken::none(), [&](const std::string& folder, const MetadataIndex::Entry& entry) {
            // Read here, as from the index: the disk's answer is not asked for.
            struct OnlyStored : MetadataItem {
                const MetadataIndex::Entry& entry;
                explicit OnlyStored(const MetadataIndex::Entry& told) : entry(told) { }
                std::optional<MetadataValues> values(MetadataAttribute attribute) override
                {
                    switch (attribute) {
                    case MetadataAttribute::size: return MetadataValues::of(double(entry.size));
                    case MetadataAttribute::modificationDate: return MetadataValues::of(entry.modificationDate);
                    case MetadataAttribute::userTags: return MetadataValues {*entry.tags, std::nullopt};
                    // An attribute not served from the entry has no value, so a predicate that
                    // needs one cannot quietly be answered from the disk.
                    default: return std::nullopt;
                    }
                }
            } item(entry);
            const bool matched = predicate.evaluate(item);
            // The predicate is evaluated before the lock is taken, so the lock covers just the
            // insertion into the shared map.
            std::lock_guard guard(lock);
            entries.emplace(folder + "/" + std::string(entry.name), std::make_pair(entry, matched));
            return matched;
        }, std::nullopt);
        return entries;
    };
    const auto matching = [&](const QString& query) {
        std::vector<std::string> paths;
        for (const auto& [path, answer] : told(*MetadataQueryParser::parse(query, QDateTime::currentDateTime())))
            if (answer.second)
                paths.push_back(path);
        return paths;
    };
    const auto walked = [&](const QString& query) {
        std::vector<std::string> paths;
        for (const MetadataResult& result : MetadataQuery::run(
                 {*MetadataQueryParser::parse(query, QDateTime::currentDateTime()), {MetadataScope::inFolder(FileURL::fromPath(temp.path(), true))}, std::nullopt},
                 CancellationToken::none()))
            paths.push_back(result.path->path());
        // Sorted to line up with the other helper, whose paths come from a map. The order of the
        // walk is not what this test compares.
        std::sort(paths.begin(), paths.end());
        return paths;
    };

    const auto stored = told(MetadataPredicate::constant(true));
    // The three are the docs folder and its two files.
    ASSERT_EQ(stored.size(), 3u);
    const MetadataIndex::Entry& largeEntry = stored.at(large).first;
    ASSERT_TRUE(largeEntry.attributesKnown);
    EXPECT_EQ(largeEntry.size, 5000);
    EXPECT_EQ(*largeEntry.tags, (std::vector<QString> {QStringLiteral("Blue"), QStringLiteral("Work")}));
    // Stored dates count seconds from the start of 2001, while Qt counts from 1970, hence the
    // offset. The stored value is rounded down because Qt's figure has whole seconds.
    EXPECT_EQ(QFileInfo(QString::fromStdString(large)).lastModified().toSecsSinceEpoch() - int64_t(secondsFromUnixEpochTo2001),
        int64_t(std::floor(largeEntry.modificationDate)));
    EXPECT_TRUE(stored.at(small).first.tags->empty());

    struct Query {
        QString text;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    // Matches what was modified within the last hour. The docs folder is expected too, since
    // creating the files has just changed its own date.
    const QString recent = QStringLiteral("kMDItemFSContentChangeDate >= $time.now(-3600)");
    const std::vector<Query> queries {
        {QStringLiteral("kMDItemFSSize == 5000"), {large}, {large, small}},
        {QStringLiteral("kMDItemUserTags == \"work\"c"), {large}, {small}},
        {recent, {temp / "docs", large, small}, {temp / "docs", large, small}},
    };
    for (const Query& query : queries) {
        SCOPED_TRACE(query.text.toStdString());
        std::vector<std::string> expected = query.before;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(matching(query.text), expected);
        EXPECT_EQ(walked(query.text), expected);
    }

    // A file grows, a tag moves, a date is set back: each is heard, none adds or removes a name.
    temp.write("docs/small.txt", std::string(5000, 'y'));
    ASSERT_EQ(TagAttribute::write(small, {QStringLiteral("WORK")}), 0);
    ASSERT_EQ(TagAttribute::write(large, {}), 0);
    ASSERT_EQ(std::system(("touch -d '2001-02-03 04:05:06' '" + large + "'").c_str()), 0);
    const std::vector<Query> afterChange {
        {QStringLiteral("kMDItemFSSize == 5000"), {}, {large, small}},
        {QStringLiteral("kMDItemUserTags == \"work\"c"), {}, {small}},
        {recent, {}, {temp / "docs", small}},
    };
    for (const Query& query : afterChange) {
        SCOPED_TRACE(query.text.toStdString());
        std::vector<std::string> expected = query.after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(matching(query.text), expected);
        EXPECT_EQ(walked(query.text), expected);
    }
    // The changed file's attributes must be held again after the searches, not left marked as
    // unknown.
    EXPECT_TRUE(told(MetadataPredicate::constant(true)).at(small).first.attributesKnown);
}

TEST(MetadataIndex, SearchesOfTheHomeFolderSeeNewFilesAndTags)
{
    MetadataIndex& index = MetadataIndex::shared();
    index.start();
    index.waitUntilReady();
    // The folder is made in the home folder after the shared index is ready, so its contents were
    // not part of the first crawl and have to arrive as changes.
    test::TempDir inHome(QDir::homePath().toStdString());
    const std::string report = inHome.write("Quarter/q1 report.txt", "");
    const auto found = [&](const MetadataPredicate& predicate) {
        std::vector<std::string> paths;
        for (const MetadataResult& result : MetadataQuery::run({predicate, {MetadataScope::home()}, std::nullopt}, CancellationToken::none()))
            paths.push_back(result.path->path());
        return paths;
    };
    const MetadataPredicate byName = MetadataPredicate::contains(MetadataAttribute::fsName, QStringLiteral("REPORT"), {true, true, false});
    // The result must equal this one path, so the test relies on no other searchable entry in the
    // home folder having the term in its name. The tag search below relies on the same for its
    // tag.
    EXPECT_EQ(found(byName), std::vector<std::string> {report});
    const MetadataPredicate tagged = MetadataPredicate::equals(MetadataAttribute::userTags, QStringLiteral("urgent"), {true, false, false});
    EXPECT_TRUE(found(tagged).empty());
    ASSERT_EQ(TagAttribute::write(report, {QStringLiteral("Urgent")}), 0);
    EXPECT_EQ(found(tagged), std::vector<std::string> {report});
}

} // namespace
} // namespace qs
