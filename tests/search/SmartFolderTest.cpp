/*
 * Checks how a smart folder gets from property list bytes to a query with places to search, and
 * back to a file on disk. The in-memory tests encode a dictionary with plist and pass the bytes to
 * parsed or failureOf, which call SmartFolder::parse with a callback that decides which folders
 * exist. The sample test derives its expected values from a JSON twin of each file, while the disk
 * tests work inside a TempDir. One test swaps the process-wide FileSystem and has to put it back
 * before its replacement goes out of scope. The last test feeds parse damaged samples from a
 * repeatable random sequence.
 */
#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyList.h"
#include "search/SmartFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qs {
namespace {

QByteArray plist(PlistDictionary dictionary, PropertyList::Format format = PropertyList::Format::Xml)
{
    const PlistValue value(std::move(dictionary));
    return format == PropertyList::Format::Xml ? PropertyList::writeXml(value) : PropertyList::writeBinary(value);
}

// The default callback reports every path as existing, so the resulting scopes depend on the bytes
// alone and not on the folders of the machine that runs the test. That is why "/from-criteria" can
// be expected as a scope further down.
SmartFolder parsed(const QByteArray& data, const SmartFolder::ExistenceTest& exists = [](const QString&) { return true; })
{
    return SmartFolder::parse(data, QStringLiteral("Sample"), exists);
}

// Turns the thrown failure into a value that can be compared. Only SmartFolder::Failure is caught,
// so another exception escapes and fails the calling test. If the data parses, ADD_FAILURE marks
// the test as failed and noQuery is returned just to have a value, so a caller that expects
// noQuery does not pass by accident.
SmartFolder::Failure failureOf(const QByteArray& data)
{
    try {
        parsed(data);
    } catch (const SmartFolder::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "parsed";
    return SmartFolder::Failure::noQuery();
}

TEST(SmartFolderFiles, EverySampleParsesAsItsDecodedValueSays)
{
    const QDir folder(QString::fromStdString(test::fixturePath("savedsearch")));
    const QStringList files = folder.entryList({QStringLiteral("*.savedSearch")}, QDir::Files, QDir::Name);
    // Without this check an empty or misplaced fixture folder would leave the loop with nothing to
    // do, and the test would pass.
    ASSERT_GE(files.size(), 8);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile sample(folder.filePath(file));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        // Cuts the 12 characters of ".savedSearch" and adds ".json", so "x.savedSearch" is
        // compared with "x.json" beside it.
        QFile decoded(folder.filePath(file.chopped(int(strlen(".savedSearch"))) + QStringLiteral(".json")));
        ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
        const QJsonObject value = QJsonDocument::fromJson(decoded.readAll()).object()[QStringLiteral("value")].toObject();
        const QJsonObject queryDictionary = value[QStringLiteral("RawQueryDict")].toObject();
        // The query inside RawQueryDict takes precedence, and the top-level one counts only when
        // that key is absent.
        const QString query = queryDictionary.contains(QStringLiteral("RawQuery")) ? queryDictionary[QStringLiteral("RawQuery")].toString()
                                                                                  : value[QStringLiteral("RawQuery")].toString();
        // The places in the samples: "/" exists, the other folders are another machine's.
        const SmartFolder folderParsed = SmartFolder::parse(sample.readAll(), QStringLiteral("Sample"),
            [](const QString& path) { return path == QLatin1String("/"); });
        EXPECT_EQ(folderParsed.rawQuery, query);
        EXPECT_FALSE(folderParsed.predicate().isAlwaysFalse());
        // Same precedence for the places: SearchScopes if the key is there, otherwise the paths
        // under SearchCriteria. If both are absent the value is undefined and toArray gives an
        // empty list, so the loop below adds nothing.
        const QJsonValue places = queryDictionary.contains(QStringLiteral("SearchScopes"))
            ? queryDictionary[QStringLiteral("SearchScopes")]
            : value[QStringLiteral("SearchCriteria")].toObject()[QStringLiteral("FXScopeArrayOfPaths")];
        // Rebuilds the expected result by the rules parse has to follow: the computer keyword and
        // "/" become scopes, and any other absolute path is missing because the callback accepts
        // only "/". Remaining texts are dropped.
        std::vector<SmartFolder::Scope> scopes;
        std::vector<QString> missing;
        for (const QJsonValue& place : places.toArray()) {
            const QString text = place.toString();
            if (text == QLatin1String("kMDQueryScopeComputer"))
                scopes.push_back(SmartFolder::Scope::computer());
            else if (text == QLatin1String("/"))
                scopes.push_back(SmartFolder::Scope::folder(FileURL::fromPath(std::string("/"), true)));
            else if (text.startsWith(QLatin1Char('/')))
                missing.push_back(text);
        }
        // Home is used only when nothing at all was named. A file whose single place is an absent
        // folder keeps empty scopes and one missing folder, so that it does not silently search
        // somewhere else.
        if (scopes.empty() && missing.empty())
            scopes.push_back(SmartFolder::Scope::home()); // "~/" is no place
        EXPECT_EQ(folderParsed.scopes, scopes);
        EXPECT_EQ(folderParsed.missingFolders, missing);
    }
}

TEST(SmartFolderFiles, HandMadeFiles)
{
    // A binary list with only a top-level query searches the home folder.
    const SmartFolder binary = parsed(plist({{QStringLiteral("RawQuery"), PlistValue("kMDItemFSName = \"a*\"")}}, PropertyList::Format::Binary));
    EXPECT_EQ(binary.scopes, std::vector<SmartFolder::Scope> {SmartFolder::Scope::home()});
    // The dictionary's scopes win over the criteria's paths, unless they are no list of strings.
    const PlistDictionary criteria {{QStringLiteral("FXScopeArrayOfPaths"), PlistValue(PlistArray {PlistValue("/from-criteria")})}};
    // Both lists are valid here, and only the home scope is expected: the lists are not merged.
    const SmartFolder both = parsed(plist({{QStringLiteral("RawQueryDict"),
                                               PlistValue(PlistDictionary {{QStringLiteral("RawQuery"), PlistValue("true")},
                                                   {QStringLiteral("SearchScopes"), PlistValue(PlistArray {PlistValue("kMDQueryScopeHome")})}})},
        {QStringLiteral("SearchCriteria"), PlistValue(criteria)}}));
    EXPECT_EQ(both.scopes, std::vector<SmartFolder::Scope> {SmartFolder::Scope::home()});
    // SearchScopes holds the number 3 instead of a string, so it is passed over and the criteria's
    // path is used.
    const SmartFolder fallback = parsed(plist({{QStringLiteral("RawQueryDict"),
                                                   PlistValue(PlistDictionary {{QStringLiteral("RawQuery"), PlistValue("true")},
                                                       {QStringLiteral("SearchScopes"), PlistValue(PlistArray {PlistValue(3)})}})},
        {QStringLiteral("SearchCriteria"), PlistValue(criteria)}}));
    EXPECT_EQ(fallback.scopes, std::vector<SmartFolder::Scope> {SmartFolder::Scope::folder(FileURL::fromPath(std::string("/from-criteria"), true))});
    // A tilde path or an unknown name is no place.
    const SmartFolder tilde = parsed(plist({{QStringLiteral("RawQuery"), PlistValue("true")},
        {QStringLiteral("SearchCriteria"), PlistValue(PlistDictionary {{QStringLiteral("FXScopeArrayOfPaths"),
                                               PlistValue(PlistArray {PlistValue("~/Documents"), PlistValue("kMDQueryScopeNowhere")})}})}}));
    // The callback would accept any path, yet neither entry reaches the scopes. With nothing left,
    // the home folder is searched.
    EXPECT_EQ(tilde.scopes, std::vector<SmartFolder::Scope> {SmartFolder::Scope::home()});
    // A leading blank stays in the query.
    EXPECT_EQ(parsed(plist({{QStringLiteral("RawQuery"), PlistValue(" true")}})).rawQuery, QStringLiteral(" true"));
    // Dates relative to the day, with units on their offsets, as other systems save them.
    const char* recent = "(InRange(kMDItemFSContentChangeDate,$time.today(-3d),$time.today(+1d))) && (_kMDItemGroupId = 8)";
    // rawQuery has to be the text as saved, not a form rebuilt from the parsed query.
    EXPECT_EQ(parsed(plist({{QStringLiteral("RawQuery"), PlistValue(recent)}})).rawQuery, QString::fromUtf8(recent));

    // Queries other tools write: wildcard attributes and options after the operator.
    for (const char* query : {"(** = \"invoice*\"cdw)", "(* = \"invoice*\"cdw)", "kMDItemAuthors ==[c] \"Steve\""}) {
        SCOPED_TRACE(query);
        // This also proves that the syntax is understood, since a query that cannot be read throws
        // unreadableQuery, as checked below.
        EXPECT_EQ(parsed(plist({{QStringLiteral("RawQuery"), PlistValue(query)}})).rawQuery, QString::fromUtf8(query));
    }

    // Whitespace alone counts as no query, although the leading blank above was kept: blanks
    // matter for the emptiness test but are not trimmed from the text.
    EXPECT_EQ(failureOf(plist({{QStringLiteral("RawQuery"), PlistValue(" \n\t ")}})), SmartFolder::Failure::noQuery());
    EXPECT_EQ(failureOf(plist({{QStringLiteral("Version"), PlistValue(1)}})), SmartFolder::Failure::noQuery());
    EXPECT_EQ(failureOf(plist({{QStringLiteral("RawQuery"), PlistValue("kMDItemFSName = (")}})),
        SmartFolder::Failure::unreadableQuery(QStringLiteral("kMDItemFSName = (")));
    // An array is a well-formed property list, but the top level has to be a dictionary, so the
    // failure is the same as for random bytes.
    EXPECT_EQ(failureOf(PropertyList::writeXml(PlistValue(PlistArray {PlistValue("RawQuery")}))), SmartFolder::Failure::notAPropertyList());
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. Three bytes plus the seven letters of "garbage" make 10.
    EXPECT_EQ(failureOf(QByteArray("\x00\x01\x02garbage", 10)), SmartFolder::Failure::notAPropertyList());
    EXPECT_EQ(SmartFolder::Failure::noQuery().detailText(), QStringLiteral("The file has no search query."));
}

TEST(SmartFolderFiles, WrittenSearchesReadBack)
{
    test::TempDir temp;
    const FileURL folder = FileURL::fromPath(temp.mkdir("Work"), true);
    // The text has quotes and a backslash so that the escaping shows: each gets a backslash in
    // front, and the stars that match any surrounding text are added outside the user's words.
    const SearchQuery everywhere {QStringLiteral("say \"hi\" \\ now"), SearchQuery::Criterion::name(), SearchQuery::Scope::everywhere()};
    EXPECT_EQ(SmartFolder::rawQueryFor(everywhere), QStringLiteral("kMDItemDisplayName = \"*say \\\"hi\\\" \\\\ now*\"cdw"));
    // Content searches get a star only at the end, so "tax" matches the beginning of a word,
    // unlike the name search above.
    const SearchQuery contents {QStringLiteral("tax"), SearchQuery::Criterion::contents(), SearchQuery::Scope::folder(folder)};
    EXPECT_EQ(SmartFolder::rawQueryFor(contents), QStringLiteral("kMDItemTextContent = \"tax*\"cdw"));
    // The typed text "im" does not appear in the query. Only the type identifier does, whole and
    // without a star.
    const SearchQuery kind {QStringLiteral("im"), SearchQuery::Criterion::kind(QStringLiteral("Images"), QStringLiteral("public.image")),
        SearchQuery::Scope::everywhere()};
    EXPECT_EQ(SmartFolder::rawQueryFor(kind), QStringLiteral("kMDItemContentTypeTree = \"public.image\"cd"));

    const SmartFolder readEverywhere = SmartFolder::parse(SmartFolder::data(everywhere), QStringLiteral("A"));
    EXPECT_EQ(readEverywhere.rawQuery, SmartFolder::rawQueryFor(everywhere));
    EXPECT_EQ(readEverywhere.scopes, std::vector<SmartFolder::Scope> {SmartFolder::Scope::computer()});
    const std::optional<PlistValue> written = PropertyList::read(SmartFolder::data(contents));
    // An assertion that stops the test, because the next statement dereferences the optional.
    ASSERT_TRUE(written);
    EXPECT_EQ(written->find(QStringLiteral("RawQueryDict"))->find(QStringLiteral("SearchScopes"))->get<PlistArray>()->front().toString(),
        QString::fromStdString(temp / "Work"));
    EXPECT_EQ(SmartFolder::parse(SmartFolder::data(contents), QStringLiteral("B")).scopes,
        std::vector<SmartFolder::Scope> {SmartFolder::Scope::folder(FileURL::fromPath(temp / "Work", true))});
    ::rmdir((temp / "Work").c_str());
    // No callback is passed, so parse looks at the disk. The same bytes that gave a scope a moment
    // ago now give a missing folder, and the home folder does not step in for it.
    const SmartFolder gone = SmartFolder::parse(SmartFolder::data(contents), QStringLiteral("B"));
    EXPECT_TRUE(gone.scopes.empty());
    EXPECT_EQ(gone.missingFolders, std::vector<QString> {QString::fromStdString(temp / "Work")});
}

TEST(SmartFolderFiles, FileNamesAreSafeAndFitTheNameLimit)
{
    // Slash and colon are each replaced by one hyphen, and the blank after the first colon stays.
    EXPECT_EQ(SmartFolder::fileName(QStringLiteral("Search: a/b:c")), QStringLiteral("Search- a-b-c.savedSearch"));
    // A name with nothing but whitespace falls back to a fixed one.
    EXPECT_EQ(SmartFolder::fileName(QStringLiteral("  \n ")), QStringLiteral("Saved Search.savedSearch"));
    EXPECT_EQ(SmartFolder::fileName(QString(150, QLatin1Char('x'))), QString(100, QLatin1Char('x')) + QStringLiteral(".savedSearch"));
    // 100 characters of three bytes each would pass 255 bytes: cut between characters.
    const QString wide = SmartFolder::fileName(QString(100, QChar(0x65E5)));
    EXPECT_LE(wide.toUtf8().size(), SmartFolder::maxFileNameBytes);
    EXPECT_TRUE(wide.endsWith(QStringLiteral(".savedSearch")));
    // U+65E5 takes three bytes in UTF-8. The suffix uses 12 of the 255 bytes, and 243 / 3 leaves
    // 81 characters, which fill the limit exactly. The name has just 100 characters, so it is the
    // byte limit that cuts it.
    EXPECT_EQ(wide, QString((255 - 12) / 3, QChar(0x65E5)) + QStringLiteral(".savedSearch"));
    // A character made of several code points is never split.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    QString flags;
    // One flag is two code points, four UTF-16 units and eight UTF-8 bytes. Forty of them come to
    // 320 bytes, so a cut has to happen.
    for (int i = 0; i < 40; ++i)
        flags += flag;
    const QString cut = SmartFolder::fileName(flags);
    // After the 12 units of the suffix are removed, the length has to be a multiple of four. A
    // remainder would mean that a flag was cut in half.
    EXPECT_EQ(cut.chopped(12).size() % flag.size(), 0);
}

TEST(SmartFolderFiles, InstalledFilesInNameOrderAndHostileFilesRefused)
{
    test::TempDir temp;
    // The content "x" is no property list, so listing must go by name alone. The lower-case
    // ".savedsearch" and the text file are left out, while the hidden file is kept.
    for (const char* name : {"b.savedSearch", "a.savedSearch", "B2.savedSearch", "B10.savedSearch", "c.savedsearch", "notes.txt", ".h.savedSearch"})
        temp.write(name, "x");
    std::vector<std::string> names;
    for (const FileURL& url : SmartFolder::installed(temp.url()))
        names.push_back(url.lastPathComponent());
    // Case is ignored and digits compare as numbers, so B2 comes before B10. Plain byte order
    // would put both of them, B10 first, ahead of "a".
    EXPECT_EQ(names, (std::vector<std::string> {".h.savedSearch", "a.savedSearch", "b.savedSearch", "B2.savedSearch", "B10.savedSearch"}));
    EXPECT_TRUE(SmartFolder::installed(FileURL::fromPath(temp / "missing", true)).empty());

    ::mkfifo((temp / "fifo.savedSearch").c_str(), 0644);
    // Opening a FIFO for reading normally blocks until a writer appears. The read has to throw
    // instead of hanging.
    EXPECT_THROW(SmartFolder::read(FileURL::fromPath(temp / "fifo.savedSearch")), Error);
    // One byte more than the limit, to test the boundary itself.
    temp.write("huge.savedSearch", std::string(size_t(SmartFolder::maxFileSize) + 1, ' '));
    EXPECT_THROW(SmartFolder::read(FileURL::fromPath(temp / "huge.savedSearch")), Error);
    temp.write("good.savedSearch", PropertyList::writeXml(PlistValue(PlistDictionary {{QStringLiteral("RawQuery"), PlistValue("true")}})).toStdString());
    EXPECT_EQ(SmartFolder::read(FileURL::fromPath(temp / "good.savedSearch")).name, QStringLiteral("good"));
    // A link is read as what it leads to: a regular file is, a FIFO is not.
    ASSERT_EQ(::symlink((temp / "good.savedSearch").c_str(), (temp / "linked.savedSearch").c_str()), 0);
    // The name comes from the link, not from the "good" file it leads to.
    EXPECT_EQ(SmartFolder::read(FileURL::fromPath(temp / "linked.savedSearch")).name, QStringLiteral("linked"));
    ASSERT_EQ(::symlink((temp / "fifo.savedSearch").c_str(), (temp / "to-fifo.savedSearch").c_str()), 0);
    EXPECT_THROW(SmartFolder::read(FileURL::fromPath(temp / "to-fifo.savedSearch")), Error);
}

TEST(SmartFolderFiles, SavingCreatesFoldersReplacesAndReportsFailures)
{
    test::TempDir temp;
    const FileURL target = FileURL::fromPath(temp / "Library/Saved Searches/x.savedSearch");
    // The two folders above the target do not exist yet in the fresh directory, so the first save
    // has to create them.
    SmartFolder::save(target, "one");
    EXPECT_EQ(test::readFile(target.path()), "one");
    SmartFolder::save(target, "two");
    EXPECT_EQ(test::readFile(target.path()), "two");

    test::FaultyFileSystem faulty;
    faulty.fail(FileCall::write, 1, ENOSPC);
    // The replacement is global and points to a local object. EXPECT_THROW does not leave the test
    // when it fails, so the reset to nullptr below is reached in either case.
    FileSystem::install(&faulty);
    EXPECT_THROW(SmartFolder::save(target, "three"), Error);
    FileSystem::install(nullptr);
    EXPECT_EQ(test::readFile(target.path()), "two");
    // Hidden files are counted too, so a temporary file left behind by the failed save would show
    // up. The one file allowed is the target.
    EXPECT_EQ(QDir(QString::fromStdString(temp / "Library/Saved Searches")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
} // namespace qs

namespace qs {
namespace {

TEST(SmartFolderFiles, DamagedSamplesFailCleanly)
{
    // Every sample cut short and with bytes flipped: each parses or fails with one of the
    // three failures, never anything else.
    const QDir folder(QString::fromStdString(test::fixturePath("savedsearch")));
    // A xorshift generator with a fixed start gives the same damage in each run, so a failing
    // round can be repeated. The state must not be zero, because shifts and exclusive-ors would
    // then keep it at zero.
    uint32_t state = 2463534242u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int parsedCount = 0;
    for (const QString& file : folder.entryList({QStringLiteral("*.savedSearch")}, QDir::Files, QDir::Name)) {
        QFile sample(folder.filePath(file));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        const QByteArray original = sample.readAll();
        for (int round = 0; round < 200; ++round) {
            // The modulus is size + 1, so for a 500-byte sample the length runs from 0 to 500:
            // both an empty file and an uncut one can occur.
            QByteArray damaged = original.left(qsizetype(next() % uint32_t(original.size() + 1)));
            // Overwrites up to three bytes, possibly the same one twice. Empty data is skipped, as
            // the position would need a modulus of zero.
            for (int flip = 0; flip < 3 && !damaged.isEmpty(); ++flip)
                damaged[qsizetype(next() % uint32_t(damaged.size()))] = char(next());
            try {
                // The callback denies every folder, so the outcome does not depend on this
                // machine's disk.
                const SmartFolder parsedFolder = SmartFolder::parse(damaged, QStringLiteral("Damaged"), [](const QString&) { return false; });
                (void)parsedFolder.predicate();
                ++parsedCount;
            } catch (const SmartFolder::Failure&) {
            }
        }
    }
    // The count is only reported. Any number of survivors passes, as another kind of exception
    // would already have ended the test.
    SUCCEED() << parsedCount << " damaged samples still parsed";
}

} // namespace
} // namespace qs
