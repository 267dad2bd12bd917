/*
 * Checks how favorites are loaded from and persisted to a defaults store, how user-dirs text
 * becomes folder URLs, and how a sidebar drop is decided. Each store test fills its own in-memory
 * store by hand or through persist, or leaves it empty, then compares what load returns and leaves
 * behind. A load can write: adding the media favorites also stores a flag, and later loads depend
 * on it.
 */
#include "platform/foundation/Defaults.h"
#include "search/SidebarDrop.h"
#include "search/SidebarFavorites.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <random>

namespace qs {
namespace {

const FileURL favoritesTestHome = FileURL::fromPath(std::string("/home/ann"), true);

// The path is stored as passed: load accepts a plain path as well as the file URL that persist
// writes.
DefaultsValue favoriteRecord(const char* name, const char* path, const char* symbol = "folder")
{
    return DefaultsDictionary {{QStringLiteral("name"), name}, {QStringLiteral("path"), path},
        {QStringLiteral("symbol"), symbol}};
}

std::vector<QString> favoriteNames(const std::vector<SidebarItem>& items)
{
    std::vector<QString> names;
    for (const SidebarItem& item : items)
        names.push_back(item.name);
    return names;
}

// Tests also pick entries by position, such as 1 for Desktop and 6 for Music, so the order
// matters.
const std::vector<QString> eightDefaults {QStringLiteral("Home"), QStringLiteral("Desktop"),
    QStringLiteral("Documents"), QStringLiteral("Downloads"), QStringLiteral("Pictures"), QStringLiteral("Movies"),
    QStringLiteral("Music"), QStringLiteral("Applications")};

TEST(SidebarFavoritesLoad, NoRecordGivesTheDefaultsAndWritesNothing)
{
    auto store = Defaults::inMemory();
    const auto items = SidebarFavorites::load(*store, favoritesTestHome, {});
    EXPECT_EQ(favoriteNames(items), eightDefaults);
    EXPECT_EQ(items[1].url.path(), "/home/ann/Desktop");
    // XDG_DATA_HOME must be set here, as std::string can't be built from the null that getenv
    // gives for an unset variable.
    EXPECT_EQ(items[7].url.path(), std::string(std::getenv("XDG_DATA_HOME")) + "/applications")
        << "the desktop's applications: Linux has no /Applications";
    EXPECT_FALSE(store->object(SidebarFavorites::favoritesKey));
    EXPECT_FALSE(store->object(SidebarFavorites::mediaAddedKey));
}

TEST(SidebarFavoritesLoad, MalformedRecordsGiveTheDefaults)
{
    auto store = Defaults::inMemory();
    DefaultsDictionary numberForString {{QStringLiteral("name"), 5}, {QStringLiteral("path"), "/x"},
        {QStringLiteral("symbol"), "folder"}};
    // One bad element discards the whole list, even with the valid A before it: first a field of
    // the wrong type, then an element that is no dictionary. The last value is no array at all.
    for (const DefaultsValue& record : {DefaultsValue(DefaultsArray {favoriteRecord("A", "/a"), numberForString}),
             DefaultsValue(DefaultsArray {favoriteRecord("A", "/a"), DefaultsValue("text")}),
             DefaultsValue("not an array")}) {
        store->set(SidebarFavorites::favoritesKey, record);
        EXPECT_EQ(favoriteNames(SidebarFavorites::load(*store, favoritesTestHome, {})), eightDefaults);
        EXPECT_EQ(store->object(SidebarFavorites::favoritesKey), record);
    }
}

TEST(SidebarFavoritesLoad, MediaFavoritesAreInsertedOnceAfterDownloads)
{
    auto store = Defaults::inMemory();
    DefaultsDictionary missingPath {{QStringLiteral("name"), "Lost"}, {QStringLiteral("symbol"), "folder"}};
    // Five records become six. Lost alone is dropped for its missing path, Pictures and Movies go
    // in behind Downloads, and Music is not added because My Music already has its path: the match
    // is by folder, not by name.
    store->set(SidebarFavorites::favoritesKey,
        DefaultsArray {favoriteRecord("Work", "/work"), favoriteRecord("Downloads", "/home/ann/Downloads"),
            favoriteRecord("My Music", "/home/ann/Music"), missingPath, favoriteRecord("Last", "/last")});
    const auto items = SidebarFavorites::load(*store, favoritesTestHome, {});
    EXPECT_EQ(favoriteNames(items),
        (std::vector<QString> {QStringLiteral("Work"), QStringLiteral("Downloads"), QStringLiteral("Pictures"),
            QStringLiteral("Movies"), QStringLiteral("My Music"), QStringLiteral("Last")}));
    EXPECT_EQ(store->boolValue(SidebarFavorites::mediaAddedKey), true);
    // Written back, the element without a path gone.
    EXPECT_EQ(store->arrayValue(SidebarFavorites::favoritesKey)->size(), 6u);
    EXPECT_EQ(SidebarFavorites::load(*store, favoritesTestHome, {}), items);
}

TEST(SidebarFavoritesLoad, EmptyArrayWithAndWithoutTheFlag)
{
    auto store = Defaults::inMemory();
    store->set(SidebarFavorites::favoritesKey, DefaultsArray {});
    EXPECT_EQ(favoriteNames(SidebarFavorites::load(*store, favoritesTestHome, {})),
        (std::vector<QString> {QStringLiteral("Pictures"), QStringLiteral("Movies"), QStringLiteral("Music")}));

    // The load above wrote its three additions back, so the list is emptied again. With the flag
    // set, it stays empty.
    store->set(SidebarFavorites::favoritesKey, DefaultsArray {});
    store->set(SidebarFavorites::mediaAddedKey, true);
    EXPECT_TRUE(SidebarFavorites::load(*store, favoritesTestHome, {}).empty());
}

TEST(SidebarFavoritesLoad, PersistWritesNamePathAndSymbolStringsWithThePathInPercentForm)
{
    auto store = Defaults::inMemory();
    SidebarFavorites::persist(*store, {{QStringLiteral("Src"), QStringLiteral("folder"),
                                          FileURL::fromPath(std::string("/home/ann/src"), true)}});
    EXPECT_EQ(store->object(SidebarFavorites::favoritesKey),
        DefaultsValue(DefaultsArray {favoriteRecord("Src", "file:///home/ann/src/")}));

    // Names that are not text, and names that look like percent escapes, keep their bytes.
    store->set(SidebarFavorites::mediaAddedKey, true);
    // The first path is not valid UTF-8. In the second, an unescaped %41 would come back as A and
    // # would start a fragment.
    const std::vector<SidebarItem> items {
        {QStringLiteral("Bytes"), QStringLiteral("folder"), FileURL::fromPath(std::string("/home/ann/caf\xe9 \xff"), true)},
        {QStringLiteral("Escapes"), QStringLiteral("folder"), FileURL::fromPath(std::string("/home/ann/100% %41 #1"), true)},
    };
    SidebarFavorites::persist(*store, items);
    const std::vector<SidebarItem> loaded = SidebarFavorites::load(*store, favoritesTestHome, {});
    // The flag set above keeps media favorites from being added to these two.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].url.path(), "/home/ann/caf\xe9 \xff");
    EXPECT_EQ(loaded[1].url.path(), "/home/ann/100% %41 #1");
}

TEST(SidebarUserDirs, ReadsOnlyHomeRelativeAndAbsoluteQuotedValues)
{
    // Two of the eight assignments survive. The download line shows that leading blanks, a
    // carriage return and a trailing slash are tolerated. Videos lacks quotes, Pictures starts
    // with neither a slash nor $HOME/, and in Documents $HOME only begins a longer name. Music,
    // Templates and Publicshare come down to the home folder itself.
    const std::string text = "# written by xdg-user-dirs-update\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                             "  XDG_DOWNLOAD_DIR=\"/data/dl/\"\r\n"
                             "XDG_MUSIC_DIR=\"$HOME/\"\n"
                             "XDG_VIDEOS_DIR=$HOME/Videos\n"
                             "XDG_PICTURES_DIR=\"$(rm -rf ~)\"\n"
                             "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n"
                             "XDG_TEMPLATES_DIR=\"//home//ann//\"\n"
                             "XDG_PUBLICSHARE_DIR=\"$HOME/./\"\n";
    const auto dirs = SidebarFavorites::parseUserDirs(text, favoritesTestHome);
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs.at(QStringLiteral("XDG_DESKTOP_DIR")).path(), "/home/ann/Schreibtisch");
    EXPECT_EQ(dirs.at(QStringLiteral("XDG_DOWNLOAD_DIR")).path(), "/data/dl");

    // An entry replaces the folder but not the title, so Desktop keeps its name while opening
    // Schreibtisch. The Music value was rejected, so that favorite falls back to its usual folder
    // under home.
    const auto items = SidebarFavorites::defaults(favoritesTestHome, dirs);
    EXPECT_EQ(items[1].name, QStringLiteral("Desktop"));
    EXPECT_EQ(items[1].url.path(), "/home/ann/Schreibtisch");
    EXPECT_EQ(items[3].url.path(), "/data/dl");
    EXPECT_EQ(items[6].url.path(), "/home/ann/Music");
}

TEST(SidebarUserDirs, SurvivesRandomAndMutatedInput)
{
    std::mt19937 random(20261216);
    const std::string seed = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"/m\"\n";
    for (int round = 0; round < 4000; ++round) {
        std::string text = seed;
        const int edits = int(random() % 12);
        for (int edit = 0; edit < edits; ++edit) {
            // The range includes the end position, where an insert appends but an erase or
            // overwrite has no byte to act on, hence the checks below. Adding 1 also avoids a
            // remainder by zero once the text is empty.
            const std::size_t at = random() % (text.size() + 1);
            const char byte = char(random() % 256);
            switch (random() % 3) {
            case 0:
                text.insert(at, 1, byte);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = byte;
                break;
            }
        }
        for (const auto& [key, url] : SidebarFavorites::parseUserDirs(text, favoritesTestHome)) {
            // Whatever the text, a returned path must be absolute and hold no NUL byte, which
            // would cut it short in a system call.
            ASSERT_FALSE(url.path().empty());
            ASSERT_EQ(url.path().front(), '/');
            ASSERT_EQ(url.path().find('\0'), std::string::npos);
        }
    }
}

TEST(SidebarDropDecisions, TableOfSourcesAndTargets)
{
    using Target = SidebarDropProposal::Target;
    using Op = SidebarDropDecision::Operation;
    // A drag from here moves to the proposed index, which must not be negative. A drag from
    // elsewhere copies and drops the index, so 2 on the title still gives -1. Without URLs, or
    // over another target, the result is a default-built decision.
    const struct {
        bool urls;
        bool fromHere;
        SidebarDropProposal proposal;
        SidebarDropDecision expected;
    } rows[] = {
        {true, true, {Target::favoritesTitle, 0}, {Op::move, 0}},
        {true, true, {Target::favoritesTitle, 5}, {Op::move, 5}},
        {true, true, {Target::favoriteRow, 3}, {Op::move, 3}},
        {true, true, {Target::favoriteRow, -1}, {}},
        {true, true, {Target::favoritesTitle, -1}, {}},
        {true, true, {Target::other, 0}, {}},
        {true, false, {Target::favoritesTitle, 2}, {Op::copy, -1}},
        {true, false, {Target::favoritesTitle, -1}, {Op::copy, -1}},
        {true, false, {Target::favoriteRow, 1}, {Op::copy, -1}},
        {true, false, {Target::other, -1}, {}},
        {false, false, {Target::favoritesTitle, -1}, {}},
    };
    int line = 0;
    for (const auto& row : rows)
        EXPECT_EQ(decideSidebarDrop(row.urls, row.fromHere, row.proposal), row.expected) << "row " << line++;
}

} // namespace
} // namespace qs
