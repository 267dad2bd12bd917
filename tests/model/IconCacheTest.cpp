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
    EXPECT_EQ(IconCache::icon(missing).cacheKey(), IconCache::icon(folder).cacheKey());
    EXPECT_NE(IconCache::icon(missing).cacheKey(), IconCache::icon(missing.asDirectory(false)).cacheKey());
    // A file's icon comes from its name.
    EXPECT_EQ(IconCache::icon(FileURL::fromPath(dir / "notes.txt")).cacheKey(),
        IconCache::icon(FileURL::fromPath(dir / "other.txt")).cacheKey());
}

} // namespace
} // namespace qs
