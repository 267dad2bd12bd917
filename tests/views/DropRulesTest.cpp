/*
 * Checks how a drop becomes a copy, a move or a refusal, and how the facts behind that choice are
 * gathered. DragVolumeAnswers says whether the dragged items share the destination's volume,
 * already lie in it, or contain it; DropRules::operation then combines the volume answer with the
 * keys and the actions the source allows. Device reads come in as a function, so the tests can
 * make up devices and count reads. The drag's sequence number separates one drag from the next:
 * volume answers are kept while it stays the same and read again when it changes.
 */
#include "views/DropRules.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace qs {
namespace {

// The paths are made without the directory flag, so a dragged folder such as Photos arrives
// looking like a plain file. The answers must not depend on that flag.
std::shared_ptr<const std::vector<FileURL>> droppedPaths(std::initializer_list<const char*> paths)
{
    auto urls = std::make_shared<std::vector<FileURL>>();
    for (const char* path : paths)
        urls->push_back(FileURL::fromPath(std::string(path)));
    return urls;
}

TEST(DropRules, CopyOrMoveFollowsTheKeysTheVolumeAndWhatTheSourceAllows)
{
    // Only the address is used, as a source that is not null and so stands for a drag from inside
    // the app. It points to an int, not a QObject, so it must never be dereferenced.
    static int inApp = 0;
    const QObject* const here = reinterpret_cast<const QObject*>(&inApp);
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    struct Case {
        const char* name;
        const QObject* source;
        Qt::DropActions allowed;
        Qt::KeyboardModifiers modifiers;
        bool sameVolume;
        DragOperation expected;
    };
    // Without keys the volume decides, and the allowed actions limit the outcome: a copy-only
    // source copies even on the same volume, and a move-only one moves despite Ctrl. Ctrl wins
    // when Shift is held too. An empty mask is accepted only from inside the app and only with a
    // key held; a source offering nothing but links is refused.
    const Case cases[] = {
        {"same volume moves", nullptr, both, {}, true, DragOperation::move},
        {"other volume copies", nullptr, both, {}, false, DragOperation::copy},
        {"Ctrl copies on the same volume", nullptr, both, Qt::ControlModifier, true, DragOperation::copy},
        {"Shift moves to another volume", nullptr, both, Qt::ShiftModifier, false, DragOperation::move},
        {"in-app empty mask with Shift moves", here, {}, Qt::ShiftModifier, false, DragOperation::move},
        {"in-app empty mask with Ctrl+Shift copies", here, {}, Qt::ShiftModifier | Qt::ControlModifier, true, DragOperation::copy},
        {"in-app empty mask without keys is refused", here, {}, {}, true, DragOperation::none},
        {"outside empty mask with Shift is refused", nullptr, {}, Qt::ShiftModifier, true, DragOperation::none},
        {"copy-only source copies on the same volume", nullptr, Qt::CopyAction, {}, true, DragOperation::copy},
        {"move-only source moves even with Ctrl", nullptr, Qt::MoveAction, Qt::ControlModifier, false, DragOperation::move},
        {"no-action source is refused", nullptr, Qt::LinkAction, {}, true, DragOperation::none},
    };
    for (const Case& c : cases) {
        DragInfo drag;
        drag.source = c.source;
        drag.allowed = c.allowed;
        drag.modifiers = c.modifiers;
        EXPECT_EQ(DropRules::operation(drag, c.sameVolume), c.expected) << c.name;
    }
}

TEST(DropRules, ItemsAlreadyInTheDestinationAreToldByTheirStandardisedFolder)
{
    const FileURL docs = FileURL::fromPath(std::string("/home/u/Docs"), true);
    EXPECT_TRUE(DropRules::allAlreadyIn(*droppedPaths({"/home/u/Docs/a", "/home/u/Docs/b"}), docs));
    // The path is standardised before its folder is taken: Docs/sub/../a becomes Docs/a, whose
    // folder is Docs. Docs/sub/a stays one level deeper and does not count.
    EXPECT_TRUE(DropRules::allAlreadyIn(*droppedPaths({"/home/u/Docs/sub/../a"}), docs));
    EXPECT_FALSE(DropRules::allAlreadyIn(*droppedPaths({"/home/u/Docs/a", "/home/u/Other/b"}), docs));
    EXPECT_FALSE(DropRules::allAlreadyIn(*droppedPaths({"/home/u/Docs/sub/a"}), docs));
    // An empty list counts as already there, since no item lies elsewhere.
    EXPECT_TRUE(DropRules::allAlreadyIn({}, docs));
}

// A disk of made-up devices that counts its reads.
struct CountedDevices {
    std::map<std::string, dev_t> devices;
    std::vector<std::string> reads;
    // The read function captures this, so the CountedDevices object must stay in place and outlive
    // the answers made from it. No scheduler is passed, so the reads are done by the time answer()
    // returns.
    DragVolumeAnswers answers()
    {
        return DragVolumeAnswers(
            [this](const std::string& path, bool) -> std::optional<dev_t> {
                // Recorded before the lookup, so failed reads show up in the count too.
                reads.push_back(path);
                const auto found = devices.find(path);
                // A path missing from the map acts like a failed read, which is how the tests make
                // an item unreadable.
                return found == devices.end() ? std::nullopt : std::optional<dev_t>(found->second);
            },
            [] { return std::unordered_set<std::string> {"/media/stick"}; });
    }
};

TEST(DragVolumeAnswers, EachDestinationCostsOneReadPerDragAndANewDragReadsAfresh)
{
    CountedDevices disk;
    disk.devices = {{"/home/u/Docs", 1}, {"/home/u/Other", 1}, {"/media/stick", 2}, {"/home/u", 1}};
    DragVolumeAnswers answers = disk.answers();
    DragInfo drag;
    drag.sequence = 1;
    auto urls = std::make_shared<std::vector<FileURL>>();
    for (int i = 0; i < 1000; ++i)
        urls->push_back(FileURL::fromPath("/home/u/Docs/file-" + std::to_string(i)));
    drag.urls = urls;

    const FileURL other = FileURL::fromPath(std::string("/home/u/Other"), true);
    const FileURL stick = FileURL::fromPath(std::string("/media/stick"), true);
    EXPECT_EQ(answers.answer(drag, other).sameVolume, true);
    // The thousand items share one folder: one read for them, one for the destination.
    EXPECT_EQ(disk.reads, (std::vector<std::string> {"/home/u/Docs", "/home/u/Other"}));
    // The stick adds a third read, for itself alone, because the device of the items' folder is
    // already known. The two repeated questions after it add none.
    EXPECT_EQ(answers.answer(drag, stick).sameVolume, false);
    EXPECT_EQ(answers.answer(drag, other).sameVolume, true);
    EXPECT_EQ(answers.answer(drag, stick).sameVolume, false);
    EXPECT_EQ(disk.reads.size(), 3u);

    // A new sequence discards what was kept: Docs and Other are both read again, taking the count
    // from 3 to 5. Other is now on device 2 and Docs on 1, so the answer turns to false.
    drag.sequence = 2;
    disk.devices["/home/u/Other"] = 2;
    EXPECT_EQ(answers.answer(drag, other).sameVolume, false);
    EXPECT_EQ(disk.reads.size(), 5u);
}

TEST(DragVolumeAnswers, MountPointsAreReadThemselvesAndUnreadableItemsDoNotCount)
{
    CountedDevices disk;
    disk.devices = {{"/media", 1}, {"/media/stick", 2}, {"/home/u", 1}};
    DragVolumeAnswers answers = disk.answers();
    DragInfo drag;
    drag.sequence = 7;
    // The stick is mounted on /media/stick: its device is not its folder's.
    drag.urls = droppedPaths({"/media/stick", "/gone/item"});
    // The stick is on device 2 and the destination on 1, which settles it as false. /gone has no
    // device and is left out.
    EXPECT_EQ(answers.answer(drag, FileURL::fromPath(std::string("/home/u"), true)).sameVolume, false);
    EXPECT_EQ(disk.reads, (std::vector<std::string> {"/media/stick", "/gone", "/home/u"}));

    drag.sequence = 8;
    drag.urls = droppedPaths({"/gone/item"});
    // With no readable item nothing speaks against the same volume, so the answer is true.
    EXPECT_EQ(answers.answer(drag, FileURL::fromPath(std::string("/home/u"), true)).sameVolume, true);

    // A mount point alone still has its folder: moved elsewhere it goes somewhere.
    drag.sequence = 9;
    drag.urls = droppedPaths({"/media/stick"});
    EXPECT_FALSE(answers.answer(drag, FileURL::fromPath(std::string("/home/u"), true)).allAlreadyIn);
    // The device of a mount point is read from the mount point itself, but its place is still its
    // parent folder, so dropping the stick on /media leaves it where it is.
    EXPECT_TRUE(answers.answer(drag, FileURL::fromPath(std::string("/media"), true)).allAlreadyIn);
}

TEST(DragVolumeAnswers, ADestinationInsideADraggedFolderIsToldApart)
{
    // The device map stays empty and every read fails, which shows that insideDragged rests on the
    // paths alone.
    CountedDevices disk;
    DragVolumeAnswers answers = disk.answers();
    DragInfo drag;
    drag.sequence = 1;
    drag.urls = droppedPaths({"/home/u/Docs/Photos", "/home/u/Docs/notes.txt"});
    struct Case {
        const char* destination;
        bool inside;
    };
    // Whole path components must match: Photos2 begins with the same letters as Photos but is not
    // inside it, and Photo is merely shorter. A dragged item counts as inside itself, and its
    // parent does not.
    const Case cases[] = {{"/home/u/Docs/Photos", true}, {"/home/u/Docs/Photos/2024/May", true},
        {"/home/u/Docs/Photos2", false}, {"/home/u/Docs/Photo", false}, {"/home/u/Docs/Photos2/2024", false},
        {"/home/u/Docs", false}, {"/home/u/Docs/notes.txt", true}, {"/home/u/Docs/Photos/../Photos/2024", true},
        {"/", false}, {"/home/u/Other/Photos", false}};
    for (const Case& c : cases)
        EXPECT_EQ(answers.answer(drag, FileURL::fromPath(std::string(c.destination), true)).insideDragged, c.inside)
            << c.destination;

    // Items given with dot segments, a mount point among them, and the root itself.
    drag.sequence = 2;
    // The first item standardises to /home/u/Music, so Music/Live is inside it while Docs, which
    // is merely passed through, is not.
    drag.urls = droppedPaths({"/home/u/./Docs/../Music", "/media/stick"});
    for (const Case& c : std::initializer_list<Case> {{"/home/u/Music/Live", true}, {"/home/u/Docs", false},
             {"/media/stick/backup", true}, {"/media", false}})
        EXPECT_EQ(answers.answer(drag, FileURL::fromPath(std::string(c.destination), true)).insideDragged, c.inside)
            << c.destination;
    drag.sequence = 3;
    // The root already ends in a slash, so a comparison that simply appended another would look
    // for "//" and miss /tmp.
    drag.urls = droppedPaths({"/"});
    EXPECT_TRUE(answers.answer(drag, FileURL::fromPath(std::string("/tmp"), true)).insideDragged);
}

TEST(DroppedURLCache, AListIsParsedOnceAndAgainOnlyWhenItChanges)
{
    DroppedURLCache cache;
    // Of the three lines the http one is dropped, leaving two. %FF decodes to a single raw byte
    // that is not valid UTF-8, and the path must keep it unchanged.
    const QByteArray list = "file:///tmp/a\r\nfile:///tmp/b%FF\r\nhttp://host/x\r\n";
    const auto first = cache.urls(list);
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ(first->at(1).path(), std::string("/tmp/b\xFF"));
    EXPECT_EQ(cache.urls(QByteArray(list)).get(), first.get());
    // first still holds its list, so a newly parsed one cannot land at the same address by chance
    // and comparing pointers is meaningful.
    EXPECT_NE(cache.urls("file:///tmp/c\r\n").get(), first.get());
}

} // namespace

TEST(DragVolumeAnswers, VolumesAreNotYetKnownUntilTheBackgroundReadsArriveAndAnOldDragsAreDropped)
{
    // Each entry pairs the read meant for the background with the step that applies its result.
    // Holding them here lets the test decide when, and whether, they run.
    std::vector<std::pair<std::function<void()>, std::function<void()>>> queued;
    std::vector<std::string> reads;
    DragVolumeAnswers answers(
        [&](const std::string& path, bool) -> std::optional<dev_t> {
            reads.push_back(path);
            return path.starts_with("/media") ? 2 : 1;
        },
        [] { return std::unordered_set<std::string> {}; },
        [&](std::function<void()> read, std::function<void()> apply) { queued.emplace_back(std::move(read), std::move(apply)); });
    int answered = 0;
    answers.onAnswered = [&] { ++answered; };
    const auto runQueued = [&] {
        // The queue is emptied before anything runs, so work queued by a callback waits for the
        // next call and cannot disturb this loop.
        for (auto& [read, apply] : std::exchange(queued, {})) {
            read();
            apply();
        }
    };
    DragInfo drag;
    drag.sequence = 1;
    drag.urls = droppedPaths({"/home/u/Docs/a"});
    const FileURL stick = FileURL::fromPath(std::string("/media/stick"), true);

    // Asking reads nothing on the asking thread; the path answers are there at once.
    EXPECT_EQ(answers.answer(drag, stick).sameVolume, std::nullopt);
    EXPECT_FALSE(answers.answer(drag, stick).allAlreadyIn);
    EXPECT_TRUE(reads.empty());
    // While the volume is unknown the drop is a copy, which leaves the source items in place.
    EXPECT_EQ(DropRules::operation(drag, answers.answer(drag, stick).sameVolume), DragOperation::copy);
    runQueued();
    EXPECT_EQ(answers.answer(drag, stick).sameVolume, false);
    // The stick was asked about three times before the queue ran, yet the answer is announced
    // once.
    EXPECT_EQ(answered, 1);

    // Reads of a drag that has ended meanwhile are dropped.
    drag.sequence = 2;
    const FileURL home = FileURL::fromPath(std::string("/home/u"), true);
    EXPECT_EQ(answers.answer(drag, home).sameVolume, std::nullopt);
    // Takes the reads of drag 2 out of the queue, so they can finish after drag 3 has begun.
    auto stale = std::exchange(queued, {});
    drag.sequence = 3;
    EXPECT_EQ(answers.answer(drag, home).sameVolume, std::nullopt);
    for (auto& [read, apply] : stale) {
        read();
        apply();
    }
    // The late results belong to sequence 2 and must not answer for sequence 3, even though the
    // items and the destination are the same.
    EXPECT_EQ(answers.answer(drag, home).sameVolume, std::nullopt);
    // Now the reads of drag 3 itself run. Both paths are on device 1, so the unknown answer
    // becomes true and the operation a move.
    runQueued();
    EXPECT_EQ(answers.answer(drag, home).sameVolume, true);
    EXPECT_EQ(DropRules::operation(drag, answers.answer(drag, home).sameVolume), DragOperation::move);
}

} // namespace qs
