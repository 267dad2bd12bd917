/*
 * Runs FileMoves::transfer over a table of copies and moves whose source or destination lies in a
 * DeepTree, and checks that each one yields a single failure, keeps its source and leaves nothing
 * at the place of arrival.
 */
#include "operations/FileMoves+Transfer.h"
#include "platform/files/FileStatus.h"
#include "support/DeepTree.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// The engine takes whole paths, which the kernel refuses past 4,096 bytes: a transfer from or
// into a folder that deep fails item by item with the system's reason, and loses nothing.
TEST(DeepTransfer, AnItemPastThePathLimitIsRefusedWholeWithTheSystemsReason)
{
    test::TempDir temp;
    temp.write("near/plain.txt", "plain");
    temp.write("near/tree/sub/f.txt", "f");
    test::DeepTree deep(temp.path(), 40, 120);
    const std::string deepFile = deep.write("deep.txt", "deep");
    const FileURL near = FileURL::fromPath(temp / "near", true);
    const FileURL deepFolder = FileURL::fromPath(deep.path(), true);
    struct Case {
        const char* name;
        FileURL source;
        FileURL destination;
        bool copying;
        // The full path the item would have had after a successful transfer.
        std::string arrived;
    };
    const Case cases[] = {
        {"copy out", FileURL::fromPath(deepFile), near, true, temp / "near/deep.txt"},
        {"move out", FileURL::fromPath(deepFile), near, false, temp / "near/deep.txt"},
        {"copy in", FileURL::fromPath(temp / "near/plain.txt"), deepFolder, true, deep.path() + "/plain.txt"},
        {"move a folder in", FileURL::fromPath(temp / "near/tree", true), deepFolder, false, deep.path() + "/tree"},
    };
    // The cases share one set of files, which works because a refused transfer leaves its source
    // for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileMoves::Result result = FileMoves::transfer({c.source}, c.destination, c.copying, {});
        // Has to be fatal, since the next check reads the first element.
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0], c.source.lastPathComponentDisplay()
                                          + QStringLiteral(": The folder is too deep: a path inside it is longer than the "
                                                           "4,096 bytes the system lets an application use."));
        EXPECT_TRUE(itemExists(c.source.path()));
        EXPECT_FALSE(itemExists(c.arrived));
    }
    // The folder still being there is not enough: the file inside must not have been moved or
    // emptied on the way to the refusal.
    EXPECT_EQ(test::readFile(temp / "near/tree/sub/f.txt"), "f");
}

} // namespace
} // namespace qs
