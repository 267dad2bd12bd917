#include "views/DiskCheck.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(DiskCheck, OneReadPerFolderAtATimeAndOnlyTheLatestAnswerCounts)
{
    const FileURL share = FileURL::fromPath(std::string("/mnt/share"), true);
    const FileURL local = FileURL::fromPath(std::string("/home/alex"), true);
    DiskCheck check;

    ASSERT_TRUE(check.begin(share));
    const QUuid hung = check.token();
    // Asked again while the read runs: no second read, but one more when this one answers.
    EXPECT_FALSE(check.begin(share));

    // Another folder does not wait for the hung read, whose answer no longer counts.
    ASSERT_TRUE(check.begin(local));
    const QUuid current = check.token();
    EXPECT_FALSE(check.end(hung));
    EXPECT_TRUE(check.end(current));
    EXPECT_FALSE(check.takeAskedAgain());

    ASSERT_TRUE(check.begin(local));
    EXPECT_FALSE(check.begin(local));
    EXPECT_TRUE(check.end(check.token()));
    EXPECT_TRUE(check.takeAskedAgain());
    EXPECT_TRUE(check.begin(local)); // nothing runs now
}

} // namespace
} // namespace qs
