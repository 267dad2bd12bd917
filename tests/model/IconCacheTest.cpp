#include "model/IconCache.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(IconCache, ARecordsIconIsToldByTheRecordWithoutALookAtTheDisk)
{
    test::TempDir dir;
    const FileURL folder = FileURL::fromPath(dir.mkdir("Real folder"), true);
    // Nothing exists at this path: an icon looked up on disk would be the generic file's.
    const FileURL missing = FileURL::fromPath(dir / "Gone", true);
    EXPECT_EQ(IconCache::icon(missing, true).cacheKey(), IconCache::icon(folder).cacheKey());
    EXPECT_NE(IconCache::icon(missing, true).cacheKey(), IconCache::icon(missing).cacheKey());
    // A file's icon comes from its name.
    const FileURL text = FileURL::fromPath(dir / "notes.txt");
    EXPECT_EQ(IconCache::icon(text, false).cacheKey(), IconCache::icon(FileURL::fromPath(dir / "other.txt"), false).cacheKey());
}

} // namespace
} // namespace qs
