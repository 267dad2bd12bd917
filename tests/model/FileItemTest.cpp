/*
 * Checks how a record is built from a file URL and what it reports: kind, size, dates, tags,
 * comment, bundle version, cloud state and display name. Most tests build real files in a
 * temporary folder and compare the records with them, while the comment and cloud tests put
 * scripted providers in place of the system. The listing tests hand many URLs or a whole folder to
 * the listing functions and check order, filtering of staging folders, cancellation and agreement
 * with records made one by one. Some tests replace process-wide state, namely the iCloud home, the
 * cloud provider and the file system, and put it back before they end.
 */
#include "model/FileItem.h"
#include "model/FileTags.h"
#include "model/ICloudDrive.h"
#include "platform/files/CloudProvider.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileStatus.h"
#include "platform/files/LongPath.h"
#include "platform/files/TagAttribute.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Tasks.h"

#include "support/DeepTree.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <cerrno>
#include <unistd.h>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace qs;

namespace {

// The directory flag defaults to false, and many callers leave it so even for folders. Those tests
// therefore also show that a record takes its folder trait from the disk and not from the URL's
// hint.
FileURL urlOf(const std::string& path, bool isDirectory = false)
{
    return FileURL::fromPath(path, isDirectory);
}

// Keeps the order of the records, so comparing the result with a literal list checks sorting as
// well as content.
std::vector<QString> namesOf(const std::vector<FileItem>& items)
{
    std::vector<QString> names;
    for (const auto& item : items)
        names.push_back(item.name);
    return names;
}

} // namespace

// Covers the four basic shapes of a record: a file, a folder, a folder that counts as a package,
// and a path with nothing behind it.
TEST(FileItem, RecordOfFileFolderAndUnreadableItem)
{
    test::TempDir dir;
    dir.write("notes.txt", "hello");
    dir.mkdir("Folder");
    dir.mkdir("Tool.app");

    const FileItem file(urlOf(dir / "notes.txt"));
    EXPECT_EQ(file.name, "notes.txt");
    EXPECT_FALSE(file.isDirectory);
    // "hello" is five bytes long, and the size is the length of the content in bytes.
    EXPECT_EQ(file.size, 5);
    EXPECT_TRUE(file.modificationDate);
    EXPECT_TRUE(file.lastOpenedDate);
    EXPECT_FALSE(file.addedDate); // Linux keeps no "added to folder" date
    EXPECT_FALSE(file.lastUsedDate);
    // "Document" is the fallback kind that the missing file gets below, so a readable text file
    // must come out with something more specific.
    EXPECT_NE(file.kind, "Document");

    const FileItem folder(urlOf(dir / "Folder"));
    EXPECT_TRUE(folder.isDirectory);
    EXPECT_FALSE(folder.isPackage);
    // Folders carry no size at all, which differs from a size of zero.
    EXPECT_FALSE(folder.size);
    EXPECT_EQ(folder.kind, "Folder");

    // A package is still a directory. The two flags are independent, so code that wants plain
    // folders has to test both.
    const FileItem package(urlOf(dir / "Tool.app"));
    EXPECT_TRUE(package.isDirectory);
    EXPECT_TRUE(package.isPackage);

    // Building a record for a path that does not exist must not fail. The name still comes from
    // the URL, and the facts that need the disk stay absent or false.
    const FileItem missing(urlOf(dir / "gone.txt"));
    EXPECT_EQ(missing.name, "gone.txt");
    EXPECT_FALSE(missing.isDirectory);
    EXPECT_FALSE(missing.isPackage);
    EXPECT_FALSE(missing.size);
    EXPECT_FALSE(missing.modificationDate);
    EXPECT_FALSE(missing.creationDate);
    EXPECT_TRUE(missing.tagNames.isEmpty());
    EXPECT_FALSE(missing.tagColor);
    EXPECT_EQ(missing.kind, "Document");
}

TEST(FileItem, PipesSocketsAndDevicesHaveTheirKindsAndNoSize)
{
    test::TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The zeroed structure together with the bound of size minus one in the copy below keeps the
    // socket path terminated by a null byte.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // Binding is what creates the socket's entry in the folder. Nothing connects to it, so the
    // test never needs to listen.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::pair<std::string, QString> cases[] = {
        {fifo, QStringLiteral("pipe")}, {socketPath, QStringLiteral("socket")}, {"/dev/null", QStringLiteral("character device")}};
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        const FileItem item {FileURL::fromPath(path)};
        EXPECT_EQ(item.kind, kind);
        // An absent size is required here, not zero: such nodes have no content length to show.
        EXPECT_FALSE(item.size.has_value());
        EXPECT_FALSE(item.isDirectory);
    }
    ::close(listener);
}

// The two records differ in size, 1 byte against 6, yet compare equal. Code that must notice a
// changed file cannot rely on equality and has to compare the fields.
TEST(FileItem, EqualityIsTheUrlAlone)
{
    test::TempDir dir;
    const std::string path = dir.write("grows", "a");
    const FileItem before(urlOf(path));
    dir.write("grows", "abcdef");
    const FileItem after(urlOf(path));
    EXPECT_NE(before.size, after.size);
    EXPECT_EQ(before, after);
    EXPECT_NE(before, FileItem(urlOf(dir / "other")));
}

// A link to a folder acts as a folder, and a link to a package as a package, while links to files
// or to nothing stay plain items.
TEST(FileItem, LinksTakeTheTraitsOfAFolderTargetOnly)
{
    test::TempDir dir;
    dir.mkdir("target");
    dir.mkdir("Bundle.app");
    dir.write("file.txt");
    struct Case {
        const char* link;
        const char* target;
        bool isDirectory;
        bool isPackage;
    };
    const Case cases[] = {
        {"to-folder", "target", true, false},
        {"to-app", "Bundle.app", true, true},
        {"to-file", "file.txt", false, false},
        {"to-nowhere", "missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The link text is relative, so it resolves against the folder that holds the link. That
        // is why the bare target names in the table are enough.
        ASSERT_EQ(::symlink(c.target, (dir / c.link).c_str()), 0);
        const FileItem item(urlOf(dir / c.link));
        EXPECT_EQ(item.isDirectory, c.isDirectory);
        EXPECT_EQ(item.isPackage, c.isPackage);
        // The kind fallback and the kind itself look at the link, never at its target.
        EXPECT_NE(item.kind, "Folder");
    }
}

// The Documents folder directly inside an app's iCloud container takes the last part of the
// container's name, so "iCloud~com~example~Notes" shows as "Notes".
TEST(FileItem, AppContainerDocumentsIsNamedAfterItsApp)
{
    test::TempDir home;
    // This override is shared by the whole process and has to be in place before the records are
    // made, since their names depend on where the home folder is.
    ICloudDrive::setHomeForTesting(home.url());
    const std::string containers = home / "Library/Mobile Documents";
    home.mkdir("Library/Mobile Documents/iCloud~com~example~Notes/Documents");
    home.mkdir("Library/Mobile Documents/com~apple~CloudDocs/Documents");
    home.mkdir("Library/Mobile Documents/iCloud~com~example~Notes/Documents/Documents");
    home.mkdir("Elsewhere/Documents");

    EXPECT_EQ(FileItem(urlOf(containers + "/iCloud~com~example~Notes/Documents", true)).name, "Notes");
    // The CloudDocs container is the exception: its Documents folder keeps its own name.
    EXPECT_EQ(FileItem(urlOf(containers + "/com~apple~CloudDocs/Documents")).name, "Documents");
    // One level deeper the rule no longer applies. Only the Documents folder right under the
    // container is renamed, not another of the same name inside it.
    EXPECT_EQ(FileItem(urlOf(containers + "/iCloud~com~example~Notes/Documents/Documents")).name, "Documents");
    EXPECT_EQ(FileItem(urlOf(home / "Elsewhere/Documents")).name, "Documents");
    // Removes the override, so that later tests do not work with a home that belonged to this
    // test's temporary folder.
    ICloudDrive::setHomeForTesting(std::nullopt);
}

TEST(FileItem, TagNamesAndPrimaryColourFromTheAttribute)
{
    test::TempDir dir;
    const std::string path = dir.write("tagged");
    // The attribute holds the names as one comma-separated string, which the record splits into a
    // list in the stored order.
    ASSERT_EQ(writeExtendedAttribute(path, "user.xdg.tags", "blue,Work"), 0);
    const FileItem item(urlOf(path));
    EXPECT_EQ(item.tagNames, (QStringList {"blue", "Work"}));
    ASSERT_TRUE(item.tagColor);
    // Index 4 is the entry that "blue" matches, although the attribute spells the name in lower
    // case.
    EXPECT_EQ(*item.tagColor, FileTags::colors()[4].second);
}

// A colour comes from the first tag or not at all. A colour name further back is not searched for,
// so "Work, Red" has none.
TEST(FileTags, PrimaryColourLooksAtTheFirstNameOnly)
{
    const auto& colors = FileTags::colors();
    // The checks on the count and on both ends fix the order of the table, because the cases below
    // refer to colours by index.
    ASSERT_EQ(colors.size(), 7u);
    EXPECT_EQ(colors[0].first, "Red");
    EXPECT_EQ(colors[6].first, "Gray");
    struct Case {
        std::optional<QStringList> tags;
        std::optional<size_t> colorIndex;
    };
    // "GRAY" finds entry 6, so case is ignored, while "Redish" finds nothing, so the whole name
    // has to match and not just its beginning. An absent list and an empty one both give no
    // colour.
    const Case cases[] = {
        {QStringList {"blue"}, 4},
        {QStringList {"GRAY", "Red"}, 6},
        {QStringList {"Work", "Red"}, std::nullopt},
        {QStringList {}, std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringList {"Redish"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto color = FileTags::primaryColor(c.tags);
        SCOPED_TRACE(c.tags ? c.tags->join(",").toStdString() : "absent");
        ASSERT_EQ(color.has_value(), c.colorIndex.has_value());
        if (color) {
            EXPECT_EQ(*color, colors[*c.colorIndex].second);
        }
    }
}

// The staging mark counts only at the start of the name. Two of the files contain the same text
// further on and must stay in the listing.
TEST(FileItem, ListingLeavesOutStagingFoldersOnlyByPrefix)
{
    test::TempDir dir;
    dir.mkdir(".quillstack-operation-4F1C2A");
    dir.write("report.txt");
    dir.write("copy of .quillstack-operation-1");
    dir.write("x.quillstack-operation-2");
    dir.mkdir("Folder");
    std::vector<FileURL> urls;
    for (const char* name : {".quillstack-operation-4F1C2A", "report.txt", "copy of .quillstack-operation-1",
             "x.quillstack-operation-2", "Folder"})
        urls.push_back(dir.url().appendingPathComponent(std::string(name)));
    const auto records = FileItem::makeCancellableListing(urls, CancellationToken::none());
    // The URLs went in with the folder last. It comes out first, ahead of the files, which follow
    // sorted by name.
    EXPECT_EQ(namesOf(records), (std::vector<QString> {"Folder", "copy of .quillstack-operation-1", "report.txt",
                                    "x.quillstack-operation-2"}));
}

TEST(FileItem, CancelledListingThrowsBeforeAnyRecordAndReturnsNothing)
{
    test::TempDir dir;
    std::vector<FileURL> urls;
    // With chunks of 256, 600 URLs make three: 256, 256 and 88. The poll counts in this test
    // depend on that, so changing either number means working them out again.
    for (int i = 0; i < 600; ++i)
        urls.push_back(urlOf(dir.write("f" + std::to_string(i))));

    const CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(FileItem::makeCancellableListing(urls, cancelled), CancellationError);
    // Even an empty list throws. There is no chunk to poll for, so the check at the end has to
    // notice the cancellation.
    EXPECT_THROW(FileItem::makeCancellableListing({}, cancelled), CancellationError);

    // Cancelled between two polls: the listing still fails as a whole.
    std::atomic<int> polls {0};
    // The first two polls answer no and the third answers yes, which stops the listing with part
    // of its work already done.
    const CancellationToken midway([&] { return ++polls > 2; });
    EXPECT_THROW(FileItem::makeCancellableListing(urls, midway), CancellationError);
    // Cancelled after the last poll of the walk: the final check catches it.
    std::atomic<int> finalPolls {0};
    const CancellationToken atTheEnd([&] { return ++finalPolls > 3; }); // 3 chunks of 256, then the end
    EXPECT_THROW(FileItem::makeCancellableListing(urls, atTheEnd), CancellationError);
    // Three polls for the chunks and one at the end make exactly four. A higher count would mean
    // that the listing polls again after it has seen the cancellation.
    EXPECT_EQ(finalPolls.load(), 4);
}

TEST(FileItem, ListingInABackgroundTaskFollowsThatTasksCancellation)
{
    test::TempDir dir;
    // Both files exist before the task starts, so the last check can list the same URLs
    // successfully.
    const std::vector<FileURL> urls = {urlOf(dir.write("a")), urlOf(dir.write("b"))};
    Tasks tasks(1);
    std::atomic<int> outcome {0}; // 1 listed, 2 cancelled
    std::atomic<bool> started {false};
    const TaskHandle handle = tasks.run([&](const CancellationToken& token) {
        started = true;
        // Waits until the cancellation has arrived, so the listing surely begins in a cancelled
        // task and the outcome does not depend on timing.
        while (!token.isCancelled())
            std::this_thread::yield();
        try {
            // No token is passed on purpose: the listing has to find the token of the task it runs
            // in by itself.
            FileItem::makeCancellableListing(urls);
            outcome = 1;
        } catch (const CancellationError&) {
            outcome = 2;
        }
    });
    // Cancelled while it runs: a task cancelled before it starts is never run at all.
    while (!started)
        std::this_thread::yield();
    handle.cancel();
    // The task writes to local variables of this test by reference, so it must have finished
    // before the outcome is read and before those variables go away.
    tasks.waitForDone();
    EXPECT_EQ(outcome.load(), 2);
    // Outside a task nothing cancels the listing.
    EXPECT_EQ(FileItem::makeCancellableListing(urls).size(), 2u);
}

// Works on enough entries to be split among threads, and checks that the pieces come together in
// one sorted list with nothing lost, doubled or mixed up.
TEST(FileItem, LargeListingIsSortedFoldersFirstAndComplete)
{
    test::TempDir dir;
    std::vector<FileURL> urls;
    // Counting down hands the URLs over in reverse, so a listing that merely kept the input order
    // would fail.
    for (int i = 2999; i >= 0; --i) {
        const std::string name = "item" + std::to_string(i);
        // One entry in ten is a folder, which gives 300 folders and 2,700 files. The indexes
        // checked below rest on this split.
        if (i % 10 == 0)
            dir.mkdir(name);
        else
            dir.write(name);
        urls.push_back(dir.url().appendingPathComponent(name));
        // Staging folders here and there, in chunks read by different threads: each leaves a
        // gap that must not shift a name onto another record.
        if (i % 701 == 0) {
            // Multiples of 701 below 3,000 are 0, 701, 1402, 2103 and 2804, so five staging
            // folders are mixed in and 3,005 URLs go into the listing.
            const std::string staging = ".quillstack-operation-" + std::to_string(i);
            dir.mkdir(staging);
            urls.push_back(dir.url().appendingPathComponent(staging, true));
        }
    }
    const auto records = FileItem::makeCancellableListing(urls, CancellationToken::none());
    // The five staging folders are gone and the 3,000 real entries remain.
    ASSERT_EQ(records.size(), 3000u);
    EXPECT_EQ(records[0].name, "item0");
    // Numbers within names sort by value: among the folders item10 comes right after item0, and
    // item2990 closes the group at index 299.
    EXPECT_EQ(records[1].name, "item10");
    EXPECT_EQ(records[299].name, "item2990");
    // The files begin at index 300, right after the last folder. item2 follows item1 directly,
    // where a plain character sort would put item11 before it.
    EXPECT_EQ(records[300].name, "item1");
    EXPECT_EQ(records[301].name, "item2");
    EXPECT_EQ(records.back().name, "item2999");
    // Every record once, with its own facts: the records are moved into their places, never copied.
    std::set<QString> names;
    for (size_t i = 0; i < records.size(); ++i) {
        names.insert(records[i].name);
        EXPECT_EQ(records[i].isDirectory, i < 300) << i;
        // Compares two fields of the same record. If sorting had paired a name with another
        // entry's data, the URL would no longer agree with it.
        EXPECT_EQ(records[i].url.lastPathComponent(), records[i].name.toStdString()) << i;
    }
    EXPECT_EQ(names.size(), records.size());
}

TEST(FileItem, AFolderListedWhileItIsReadGivesTheRecordsOfItsURLs)
{
    // Enough entries that the records are made on several threads while the directory is
    // still being read.
    test::TempDir dir;
    // Every seventh entry is a folder, and file sizes run from 0 to 49 bytes, so records swapped
    // between entries are likely to show in the comparison below.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "entry " + std::to_string(i);
        if (i % 7 == 0)
            dir.mkdir(name);
        else
            dir.write(name, std::string(size_t(i % 50), 'x'));
    }
    dir.mkdir(".quillstack-operation-AB12");
    dir.write(".hidden");

    std::vector<FileURL> staging;
    // Staging folders do not appear among the records but are handed back through the last
    // argument, so the caller can still learn of them.
    const auto records = FileItem::makeCancellableListing(dir.url(), HiddenFiles::include, CancellationToken::none(), &staging);
    // The reference result takes the other route: it reads the folder completely first and then
    // makes records from the finished list of URLs.
    const auto expected = FileItem::makeCancellableListing(contentsOfDirectory(dir.url(), HiddenFiles::include), CancellationToken::none());
    // 3,000 numbered entries plus ".hidden" make 3,001. The staging folder is not counted.
    ASSERT_EQ(records.size(), 3001u);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].url, expected[i].url) << i;
        EXPECT_EQ(records[i].size, expected[i].size) << i;
        EXPECT_EQ(records[i].isDirectory, expected[i].isDirectory) << i;
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
    }
    EXPECT_EQ(records.front().name, "entry 0");
    ASSERT_EQ(staging.size(), 1u);
    EXPECT_EQ(staging.front().lastPathComponent(), ".quillstack-operation-AB12");
    // Skipping hidden files drops ".hidden" too, which leaves the 3,000 numbered entries.
    EXPECT_EQ(FileItem::makeCancellableListing(dir.url(), HiddenFiles::skip, CancellationToken::none()).size(), 3000u);

    // A folder that cannot be read fails as its reading does; a cancelled one throws and
    // returns nothing, however far the reading got.
    EXPECT_THROW(FileItem::makeCancellableListing(dir.url().appendingPathComponent(std::string("missing"), true),
                     HiddenFiles::skip, CancellationToken::none()),
        Error);
    // With 0 the first poll already cancels. The larger values let the work get further, so the
    // exception has to come through at several stages. The counter is atomic because polls may
    // come from more than one thread.
    for (int pollsBeforeCancelling : {0, 1, 5, 11}) {
        std::atomic<int> polls {0};
        const CancellationToken cancelling([&] { return ++polls > pollsBeforeCancelling; });
        EXPECT_THROW(FileItem::makeCancellableListing(dir.url(), HiddenFiles::skip, cancelling), CancellationError)
            << pollsBeforeCancelling;
    }
}

TEST(FileItem, AFolderListingReadsTagsAndFactsOfEachEntryByItsName)
{
    // A listing examines its entries through the open folder; each record must say what a
    // record made from the entry's whole path says. A link's tags are its own, never its
    // target's; a folder deeper than one path can name is listed too; and where the kernel
    // cannot read an attribute relative to a folder, the tags are read by path instead.
    test::TempDir temp;
    const test::DeepTree deep {temp.path(), 40, 120};
    // Holds a comma, a space, a valid two-byte character and a lone byte that is not UTF-8, so a
    // name altered on its way to the attribute read would miss its file.
    const std::string odd = "odd, name \xc3\xb1 \xff";
    // The order matters for reading the table: "link" points at "plain", which has tags, so a read
    // that followed the link would give it Red and Work instead of none.
    const std::vector<std::pair<std::string, QStringList>> entries = {
        {"plain", {"Red", "Work"}},
        {odd, {"blue"}},
        {"link", {}},
        {"untagged", {}},
        {"sub", {"Green"}},
    };
    for (const std::string& folder : {temp.mkdir("shallow"), deep.path()}) {
        SCOPED_TRACE(folder.size());
        for (const auto& [name, tags] : entries) {
            const std::string path = folder + "/" + name;
            // Creating entries goes through a folder descriptor and a relative name, because the
            // whole path of the deep folder is too long for a single call.
            if (name == "sub")
                ASSERT_EQ(LongPath::at(path, [](int dirFd, const char* relative) { return ::mkdirat(dirFd, relative, 0755); }), 0);
            else if (name == "link")
                ASSERT_EQ(LongPath::at(path, [](int dirFd, const char* relative) { return ::symlinkat("plain", dirFd, relative); }), 0);
            else {
                const int fd = LongPath::at(path, [](int dirFd, const char* relative) {
                    return ::openat(dirFd, relative, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                });
                ASSERT_GE(fd, 0);
                ::close(fd);
            }
            // Untagged entries get no attribute at all, so the listing also meets the case where
            // there is nothing to read.
            if (!tags.isEmpty()) {
                ASSERT_EQ(TagAttribute::write(path, tags), 0);
            }
        }
        const FileURL folderURL = FileURL::fromPath(folder, true);
        const auto check = [&](const std::vector<FileItem>& records) {
            ASSERT_EQ(records.size(), entries.size());
            for (const FileItem& record : records) {
                // Looks the entry up by the raw bytes in the URL. The display name is no use for
                // this, since it cannot be relied on to hold a byte that is not UTF-8.
                const auto entry = std::find_if(entries.begin(), entries.end(),
                    [&](const auto& e) { return e.first == record.url.lastPathComponent(); });
                ASSERT_NE(entry, entries.end()) << record.url.path();
                SCOPED_TRACE(entry->first);
                EXPECT_EQ(record.tagNames, entry->second);
                // Builds the same record a second time from the whole path and uses it as the
                // reference for the remaining fields.
                const FileItem byPath(record.url);
                EXPECT_EQ(record.tagNames, byPath.tagNames);
                EXPECT_EQ(record.isDirectory, byPath.isDirectory);
                EXPECT_EQ(record.size, byPath.size);
                EXPECT_EQ(record.modificationDate, byPath.modificationDate);
                EXPECT_EQ(record.kind, byPath.kind);
            }
        };
        {
            test::FaultyFileSystem fs;
            const test::ScopedFileSystem installed(fs);
            check(FileItem::makeCancellableListing(folderURL, HiddenFiles::skip, CancellationToken::none()));
            // By this point the check has also built five records from whole paths, and the count
            // is still five. Reads by path are therefore not part of this number, which covers
            // just the reads relative to the folder.
            EXPECT_EQ(fs.calls(FileCall::getxattr), long(entries.size())); // one read per entry, by name
        }
        // Both refusals must lead to the same tags as the normal run, and the count of one shows
        // that the listing does not try the refused call again for the other entries.
        for (const int refusal : {ENOSYS, EPERM}) {
            // A kernel without the call, or a sandbox that refuses it, says so once; the rest
            // of the reads go by path.
            test::FaultyFileSystem fs;
            fs.fail(FileCall::getxattr, 1, refusal, true);
            const test::ScopedFileSystem installed(fs);
            check(FileItem::makeCancellableListing(folderURL, HiddenFiles::skip, CancellationToken::none()));
            EXPECT_EQ(fs.calls(FileCall::getxattr), 1) << refusal;
        }
    }
}

// Three of the names are not valid UTF-8. The URL must keep their exact bytes, or the file could
// not be found again from its record.
TEST(FileItem, NamesThatAreNotUtf8OpenTheSameFilesAgain)
{
    test::TempDir dir;
    const std::vector<std::string> names = {"caf\xe9", "bad\xff\xfe", "mixed-\xc3\xa9-\x80", "ok"};
    // Each file contains its own name, so reading it back proves that the URL leads to the right
    // file and not merely to some file.
    for (const auto& name : names)
        dir.write(name, name);
    const auto records = FileItem::makeCancellableListing(
        contentsOfDirectory(dir.url(), HiddenFiles::include), CancellationToken::none());
    ASSERT_EQ(records.size(), names.size());
    for (const FileItem& record : records) {
        SCOPED_TRACE(record.url.path());
        const auto status = readFileStatus(record.url.path(), FollowLinks::no);
        ASSERT_TRUE(status);
        EXPECT_EQ(test::readFile(record.url.path()), record.url.lastPathComponent());
        EXPECT_EQ(record.size, int64_t(record.url.lastPathComponent().size()));
        // Goes through the text form of the URL and back. The bytes that are not UTF-8 have to
        // survive this as well, which the status read below confirms.
        const auto reparsed = FileURL::fromAbsoluteString(record.url.absoluteString());
        ASSERT_TRUE(reparsed);
        EXPECT_TRUE(readFileStatus(reparsed->path(), FollowLinks::no));
        EXPECT_FALSE(record.name.isEmpty());
    }
}

// The last argument chooses the order: false keeps the one given, as a list of recent items needs,
// and true sorts with folders first.
TEST(FileItem, MakeListingKeepsOrderAndLastUsedDates)
{
    test::TempDir dir;
    const FileURL b = urlOf(dir.write("b"));
    const FileURL a = urlOf(dir.write("a"));
    const FileURL folder = urlOf(dir.mkdir("z-folder"), true);
    const std::unordered_map<FileURL, double> dates = {{b, 500.0}, {folder, 100.0}};

    const auto recents = FileItem::makeListing({b, a, folder}, dates, false);
    EXPECT_EQ(namesOf(recents), (std::vector<QString> {"b", "a", "z-folder"}));
    EXPECT_EQ(recents[0].lastUsedDate, 500.0);
    // A URL without an entry in the map gets no date, rather than zero.
    EXPECT_FALSE(recents[1].lastUsedDate);
    EXPECT_EQ(recents[2].lastUsedDate, 100.0);

    const auto search = FileItem::makeListing({b, a, folder}, {}, true);
    EXPECT_EQ(namesOf(search), (std::vector<QString> {"z-folder", "a", "b"}));
    for (const auto& item : search)
        EXPECT_FALSE(item.lastUsedDate);

    // Search results are not staging-filtered.
    const FileURL staging = urlOf(dir.mkdir(".quillstack-operation-1"), true);
    EXPECT_EQ(FileItem::makeListing({staging}, {}, true).size(), 1u);
}

namespace {

// Answers the comment attribute with a chosen size and content.
class ScriptedAttributes final : public ExtendedAttributeReader {
public:
    // Set apart from the content, so a test can announce more bytes than a read then delivers.
    ssize_t reportedSize = 0;
    QByteArray content;
    int sizeError = 0;
    // Stays true once any call has asked to follow links, so one check at the end covers both the
    // size and the read. It is mutable because the overridden methods are const.
    mutable bool askedToFollow = false;

    // Answers as the system call would: -1 with errno set on failure, otherwise the announced
    // size, whatever the content holds.
    ssize_t size(const std::string&, const std::string& name, bool followLinks) const override
    {
        lastName = name;
        askedToFollow = askedToFollow || followLinks;
        if (sizeError) {
            errno = sizeError;
            return -1;
        }
        return reportedSize;
    }
    ssize_t read(const std::string&, const std::string&, char* buffer, size_t capacity, bool followLinks) const override
    {
        askedToFollow = askedToFollow || followLinks;
        // Never copies more than the buffer holds or the content has. When the content is shorter
        // than announced, the result is a short read.
        const size_t count = std::min(capacity, size_t(content.size()));
        std::copy_n(content.constData(), count, buffer);
        return ssize_t(count);
    }
    mutable std::string lastName;
};

} // namespace

TEST(FileItem, CommentSizeBoundsAndShortReads)
{
    // No such file is needed, because the scripted reader ignores the path and answers by itself.
    const FileURL url = FileURL::fromPath(std::string("/nowhere/file"));
    struct Case {
        const char* label;
        ssize_t size;
        QByteArray content;
        int error;
    };
    // One mebibyte is 0x100000 bytes, one more than the largest size accepted. In the last case 40
    // bytes are announced and 20 arrive, and the incomplete value must be dropped.
    const Case cases[] = {
        {"empty attribute", 0, {}, 0},
        {"missing attribute", -1, {}, ENODATA},
        {"one mebibyte", 0x100000, QByteArray(0x100000, 'x'), 0},
        {"short read", 40, QByteArray(20, 'x'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedAttributes attributes;
        attributes.reportedSize = c.size;
        attributes.content = c.content;
        attributes.sizeError = c.error;
        EXPECT_FALSE(FileItem::finderComment(url, attributes));
        if (c.size > 0) {
            EXPECT_EQ(attributes.lastName, "user.com.apple.metadata:kMDItemFinderComment");
        }
    }
}

namespace {

// A binary list holding one string, exactly 1,048,575 bytes long: the largest accepted.
QByteArray largestComment()
{
    // A first guess that leaves 64 bytes for what the list adds around the text. The loop then
    // corrects it by the exact difference.
    qsizetype length = 0xFFFFF - 64;
    QByteArray data = PropertyList::writeBinary(PlistValue(QString(length, QChar('y'))));
    // If a list came out 14 bytes short, 14 more characters would be added and the size checked
    // again. This settles because each "y" takes one byte; a character that took two would
    // overshoot.
    while (data.size() != 0xFFFFF) {
        length += 0xFFFFF - data.size();
        data = PropertyList::writeBinary(PlistValue(QString(length, QChar('y'))));
    }
    return data;
}

qsizetype largestCommentOverhead()
{
    const QByteArray empty = PropertyList::writeBinary(PlistValue(QString(0xFFFFF - 64, QChar('y'))));
    // What remains after subtracting the characters is the size of the list's own structure. The
    // test below uses it to work out how many characters the largest comment has.
    return empty.size() - (0xFFFFF - 64);
}

} // namespace

TEST(FileItem, CommentIsANonEmptyStringPropertyList)
{
    const FileURL url = FileURL::fromPath(std::string("/nowhere/file"));
    struct Case {
        const char* label;
        QByteArray data;
        std::optional<QString> comment;
    };
    // The largest case is one byte below the refused mebibyte and must come back whole. A number,
    // an empty string and data that is no property list all count as having no comment.
    const Case cases[] = {
        {"binary string", PropertyList::writeBinary(PlistValue(QString("Quarterly figures"))), "Quarterly figures"},
        {"xml string", PropertyList::writeXml(PlistValue(QString("xml note"))), "xml note"},
        {"largest size", largestComment(), QString(largestComment().size() - largestCommentOverhead(), QChar('y'))},
        {"number", PropertyList::writeBinary(PlistValue(42)), std::nullopt},
        {"empty string", PropertyList::writeBinary(PlistValue(QString())), std::nullopt},
        {"garbage", QByteArray("not a list"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedAttributes attributes;
        attributes.reportedSize = c.data.size();
        attributes.content = c.data;
        EXPECT_EQ(FileItem::finderComment(url, attributes), c.comment);
        // The reader must be asked about the item itself: for a link, following would return the
        // comment of its target.
        EXPECT_FALSE(attributes.askedToFollow);
    }
}

TEST(FileItem, CommentFromARealAttributeOnlyForTheItemItself)
{
    test::TempDir dir;
    const std::string file = dir.write("note");
    ASSERT_EQ(writeExtendedAttribute(file, "user.com.apple.metadata:kMDItemFinderComment",
                  PropertyList::writeBinary(PlistValue(QString("from disk")))),
        0);
    EXPECT_EQ(FileItem::finderComment(urlOf(file)), "from disk");
    ASSERT_EQ(::symlink("note", (dir / "link").c_str()), 0);
    // The target has a comment but the link has none of its own, so the result is empty.
    EXPECT_FALSE(FileItem::finderComment(urlOf(dir / "link")));
}

TEST(FileItem, VersionOnlyForPackages)
{
    test::TempDir dir;
    auto infoList = [](PlistDictionary entries) { return PropertyList::writeXml(PlistValue(std::move(entries))); };
    const QByteArray both = infoList({{"CFBundleShortVersionString", PlistValue("2.1")}, {"CFBundleVersion", PlistValue("210")}});
    const QByteArray buildOnly = infoList({{"CFBundleVersion", PlistValue("77")}});
    // The short version is a number here, not a string, so it is passed over and the build version
    // "3.0b" is used instead.
    const QByteArray numeric = infoList({{"CFBundleShortVersionString", PlistValue(3)}, {"CFBundleVersion", PlistValue("3.0b")}});
    dir.write("Full.app/Contents/Info.plist", both.toStdString());
    dir.write("Build.bundle/Contents/Info.plist", buildOnly.toStdString());
    dir.write("Numeric.plugin/Contents/Info.plist", numeric.toStdString());
    dir.write("Broken.app/Contents/Info.plist", "nonsense");
    dir.mkdir("Empty.framework");
    // The property list is valid, but the folder's name has no package extension, so it must not
    // be looked at.
    dir.write("Plain/Contents/Info.plist", both.toStdString());
    // The reverse case: the extension fits, but this is a regular file and so cannot be a package.
    dir.write("file.app", both.toStdString());

    struct Case {
        const char* name;
        std::optional<QString> version;
    };
    // The short version wins when both are present, and the build version stands in when it is
    // missing. A broken or absent property list gives no version and no failure.
    const Case cases[] = {
        {"Full.app", "2.1"},
        {"Build.bundle", "77"},
        {"Numeric.plugin", "3.0b"},
        {"Broken.app", std::nullopt},
        {"Empty.framework", std::nullopt},
        {"Plain", std::nullopt},
        {"file.app", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileItem(urlOf(dir / c.name)).version(), c.version);
    }
}

namespace {

// Every cloud state on demand.
class FakeCloud final : public CloudProvider {
public:
    // Left unset, this stands for a state that could not be read, which is distinct from a
    // definite false.
    std::optional<bool> ubiquitous;
    std::optional<ItemStatus> status;
    std::optional<PersonNameComponents> owner;
    std::optional<PersonNameComponents> editor;

    std::optional<bool> isUbiquitousItem(const FileURL&) const override { return ubiquitous; }
    std::optional<ItemStatus> itemStatus(const FileURL&) const override { return status; }
    std::optional<PersonNameComponents> sharedItemOwner(const FileURL&) const override { return owner; }
    std::optional<PersonNameComponents> sharedItemMostRecentEditor(const FileURL&) const override { return editor; }
};

// Installs a provider for the length of a scope. Just the address is passed on, so the provider
// has to outlive this object. The destructor sets null and not the provider from before, so two of
// these should not be nested.
struct InstalledCloud {
    explicit InstalledCloud(const CloudProvider& provider) { CloudProvider::setCurrent(&provider); }
    ~InstalledCloud() { CloudProvider::setCurrent(nullptr); }
};

} // namespace

TEST(FileItem, CloudStateFromTheProvider)
{
    const FileURL url = FileURL::fromPath(std::string("/cloud/file"));
    EXPECT_EQ(FileItem::cloudState(url), CloudState::notInCloud); // nothing is in the cloud on Linux

    using Status = CloudProvider::DownloadingStatus;
    using Item = CloudProvider::ItemStatus;
    struct Case {
        const char* label;
        std::optional<bool> ubiquitous;
        std::optional<Item> status;
        CloudState expected;
    };
    // The cases follow the order of the decision: an item must be known to be in the cloud and
    // have a readable status, then a running download outranks the rest, then missing content
    // means cloud only. What remains is downloaded if its upload is known to be complete, and
    // otherwise has local changes.
    const Case cases[] = {
        {"not ubiquitous", false, Item {Status::current, false, true}, CloudState::notInCloud},
        {"unreadable", std::nullopt, Item {}, CloudState::notInCloud},
        {"status unreadable", true, std::nullopt, CloudState::notInCloud},
        {"downloading wins", true, Item {Status::notDownloaded, true, true}, CloudState::downloading},
        {"cloud only", true, Item {Status::notDownloaded, false, true}, CloudState::cloudOnly},
        {"downloaded", true, Item {Status::current, false, true}, CloudState::downloaded},
        {"no status, uploaded", true, Item {std::nullopt, std::nullopt, true}, CloudState::downloaded},
        {"local changes", true, Item {Status::downloaded, false, false}, CloudState::localChanges},
        {"upload unknown", true, Item {Status::current, false, std::nullopt}, CloudState::localChanges},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the guard that installs it, so it is destroyed after the guard has taken
        // it out again.
        FakeCloud cloud;
        cloud.ubiquitous = c.ubiquitous;
        cloud.status = c.status;
        InstalledCloud installed(cloud);
        EXPECT_EQ(FileItem::cloudState(url), c.expected);
    }
}

TEST(FileItem, PersonNamesFormattedOrAbsent)
{
    const FileURL url = FileURL::fromPath(std::string("/cloud/shared"));
    // Asked before any provider is installed, so there is no owner to name.
    EXPECT_FALSE(FileItem::personName(url, FileItem::PersonKey::shareOwner));
    FakeCloud cloud;
    // The empty parts must leave no trace: the result has one space between the two names and none
    // at the ends.
    cloud.owner = PersonNameComponents {"Ada", "", "Lovelace", ""};
    cloud.editor = PersonNameComponents {};
    InstalledCloud installed(cloud);
    EXPECT_EQ(FileItem::personName(url, FileItem::PersonKey::shareOwner), "Ada Lovelace");
    // An editor is present but all its parts are empty. That counts as no name, not as an empty
    // one.
    EXPECT_FALSE(FileItem::personName(url, FileItem::PersonKey::shareMostRecentEditor));
}

TEST(FileItem, IsMediaByExtensionOnly)
{
    test::TempDir dir;
    // The content is plain text, so a check that looked inside the file would say no. The paths
    // below do not exist, which shows that the disk is not needed.
    const std::string fakeImage = dir.write("picture.png", "not really an image");
    EXPECT_TRUE(FileItem::isMedia(urlOf(fakeImage)));
    EXPECT_TRUE(FileItem::isMedia(urlOf("/missing/clip.mp4")));
    EXPECT_FALSE(FileItem::isMedia(urlOf("/missing/notes.txt")));
    EXPECT_FALSE(FileItem::isMedia(urlOf("/missing/noextension")));
}
