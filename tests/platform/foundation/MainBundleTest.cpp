/*
 * Checks that appFolderOf answers only for a path ending in exactly Contents/bin below a folder
 * with a name before its .app ending, and returns that folder's path.
 */
#include "platform/foundation/MainBundle.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(MainBundle, TheAppFolderIsFoundOnlyAboveContentsBinOfAnAppFolder)
{
    EXPECT_EQ(MainBundle::appFolderOf("/opt/Quillery.app/Contents/bin"), "/opt/Quillery.app");
    EXPECT_EQ(MainBundle::appFolderOf("/a b/.app.app/Contents/bin"), "/a b/.app.app");
    for (const char* folder : {"/work/build/src", "/opt/Quillery/Contents/bin", "/Contents/bin",
             "/opt/Quillery.app/Contents/bin/sub", "/opt/Quillery.app/Contents"})
        EXPECT_FALSE(MainBundle::appFolderOf(folder)) << folder;
}

} // namespace
} // namespace qs
