/*
 * Runs handlers through the undo manager and checks how its undo and redo histories, action names
 * and menu titles change. Handlers that register a reverse action while they run feed the opposite
 * history: undoing fills redo, redoing fills undo. A registration made outside both goes to the
 * undo history and empties redo. The remaining cases cover the level limit, removal by target and
 * a handler that throws.
 */
#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qs {
namespace {

// A toggle that registers its own opposite whenever it runs, the way a rename registers the
// rename back: "on" and "off" must alternate through any sequence of Undo and Redo.
struct Toggle {
    explicit Toggle(UndoManager& manager) : undo(manager) { }

    UndoManager& undo;
    bool on = false;
    std::vector<bool> runs;

    void set(bool value, const QString& name)
    {
        const bool before = on;
        on = value;
        runs.push_back(value);
        // The old value and the name are captured by copy, because both locals are gone when the
        // handler runs. The toggle is captured by pointer and so must outlive the calls that run
        // it. Naming follows registering, since the name goes to the action just registered.
        undo.registerUndo(this, [this, before, name] { set(before, name); });
        undo.setActionName(name);
    }
};

TEST(UndoManager, WhatAnUndoRegistersBecomesItsRedoAndTheOtherWayRound)
{
    UndoManager undo;
    Toggle toggle{undo};
    toggle.set(true, QStringLiteral("Switch"));
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    EXPECT_FALSE(toggle.on);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Switch"));

    undo.redo();
    EXPECT_TRUE(toggle.on);
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.redoCount(), 0);

    undo.undo();
    EXPECT_FALSE(toggle.on);
    EXPECT_EQ(toggle.runs, (std::vector<bool>{true, false, true, false}));
}

TEST(UndoManager, ARedoKeepsTheRestOfTheRedoHistoryAndANewActionEmptiesIt)
{
    UndoManager undo;
    Toggle first{undo};
    Toggle second{undo};
    first.set(true, QStringLiteral("First"));
    second.set(true, QStringLiteral("Second"));
    undo.undo();
    undo.undo();
    ASSERT_EQ(undo.redoCount(), 2);

    // The undos ran Second, then First, so First is on top of the redo history and runs now,
    // leaving Second as the next redo.
    undo.redo();
    EXPECT_TRUE(first.on);
    EXPECT_EQ(undo.redoCount(), 1) << "registering while redoing does not empty the redo history";
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Second"));

    Toggle third{undo};
    third.set(true, QStringLiteral("Third"));
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Third"));
}

TEST(UndoManager, KeepsAHundredLevelsDroppingTheOldest)
{
    UndoManager undo;
    std::vector<int> ran;
    // With 105 registrations and room for 100, the handlers for 0 to 4 fall out, and undoing runs
    // 104 down to 5.
    for (int i = 0; i < 105; ++i)
        undo.registerUndo(&undo, [&ran, &undo, i] {
            ran.push_back(i);
            // The empty reverse action gives each undo something to redo, which is how the redo
            // history fills to its own limit.
            undo.registerUndo(&undo, [] { });
        });
    EXPECT_EQ(undo.undoCount(), UndoManager::standardLevels);

    while (undo.canUndo())
        undo.undo();
    ASSERT_EQ(ran.size(), 100u);
    EXPECT_EQ(ran.front(), 104);
    EXPECT_EQ(ran.back(), 5) << "the five oldest were dropped";
    EXPECT_EQ(undo.redoCount(), UndoManager::standardLevels);
}

TEST(UndoManager, NamesTheMenuTitles)
{
    UndoManager undo;
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo"));

    undo.registerUndo(&undo, [&undo] { undo.registerUndo(&undo, [] { }); });
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo")) << "an action without a name";
    undo.setActionName(QStringLiteral("Move"));
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Move"));

    undo.undo();
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Move")) << "the redo takes the undone action's name";
}

TEST(UndoManager, RemovesEveryActionOfATargetFromBothHistories)
{
    UndoManager undo;
    int kept = 0;
    int removed = 0;
    // Targets are told apart by address: both integers hold 0, so comparing values would mix them
    // up.
    const int keptTarget = 0;
    const int removedTarget = 0;
    const auto registerFor = [&undo](const int* target, int& count) {
        undo.registerUndo(target, [&undo, target, &count] {
            ++count;
            undo.registerUndo(target, [] { });
        });
    };
    // Registering removed, kept, removed and then undoing once leaves one action of the removed
    // target in each history, so a removal that misses either one shows up in the counts.
    registerFor(&removedTarget, removed);
    registerFor(&keptTarget, kept);
    registerFor(&removedTarget, removed);
    undo.undo(); // the last one moves to the redo history
    ASSERT_EQ(removed, 1);

    undo.removeAllActions(&removedTarget);
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.redoCount(), 0);
    undo.undo();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(removed, 1);
}

TEST(UndoManager, AHandlerThatFailsLeavesTheManagerUsable)
{
    UndoManager undo;
    int earlier = 0;
    undo.registerUndo(&undo, [&earlier] { ++earlier; });
    undo.registerUndo(&undo, [&undo] {
        undo.undo(); // ignored: an undo is already running
        throw std::runtime_error("failed");
    });
    EXPECT_THROW(undo.undo(), std::runtime_error);
    // The failed action is used up, not put back: of two registered, one remains, and the nested
    // undo did not run it.
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_EQ(earlier, 0);
    ASSERT_EQ(undo.undoCount(), 1);

    undo.undo();
    EXPECT_EQ(earlier, 1);
    // Had the undoing state outlived the exception, this registration would land in the redo
    // history.
    undo.registerUndo(&undo, [] { });
    EXPECT_EQ(undo.undoCount(), 1) << "a later registration is a plain one again";
    EXPECT_EQ(undo.redoCount(), 0);
}

} // namespace
} // namespace qs
