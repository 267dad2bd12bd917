/*
 * Checks that OperationLog keeps a bounded list of entries, oldest first, drops unknown kinds and
 * can be written and read from several threads at once. Entries are recorded either from plain
 * counts or from a FileMoves::Result, and are read back through entries().
 */
#include "operations/OperationLog.h"

#include "operations/StagingFolders.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qs;

namespace {

FileURL url(const std::string& path)
{
    return FileURL::fromPath(path);
}

} // namespace

TEST(OperationLog, KeepsTheNewest200)
{
    OperationLog log;
    for (int i = 1; i <= 201; ++i)
        log.record(QStringLiteral("copy"), i, 0, 0, 0);
    const std::vector<OperationLog::Entry> entries = log.entries();
    ASSERT_EQ(entries.size(), 200u);
    // The loop number is stored as the completed count, so it identifies each entry: after 201
    // records number 1 has been pushed out and 2 is the oldest.
    EXPECT_EQ(entries.front().completed, 2);
    EXPECT_EQ(entries.back().completed, 201);
}

TEST(OperationLog, OnlyKnownKindsAreRecorded)
{
    OperationLog log;
    for (const QString& kind : OperationLog::kinds)
        log.record(kind, 1, 0, 0, 0);
    // Kinds are matched with case, so "Move" is dropped like the empty string and the 12 known
    // kinds remain.
    log.record(QStringLiteral("Move"), 1, 0, 0, 0);
    log.record(QString(), 1, 0, 0, 0);
    const std::vector<OperationLog::Entry> entries = log.entries();
    ASSERT_EQ(entries.size(), 12u);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].kind, OperationLog::kinds[i]);
}

TEST(OperationLog, CountsOfATransferResult)
{
    // Five sources: the first moved, the second skipped, the third answered stop.
    FileMoves::Result result;
    result.moved = {url("/d/1")};
    result.skipped = {url("/s/2")};
    // The skipped source is listed here too, so pending is 4 - 1 = 3; with 1 moved and 1 skipped
    // that accounts for all five sources.
    result.remaining = {url("/s/2"), url("/s/3"), url("/s/4"), url("/s/5")};
    OperationLog log;
    const double before = StagingFolders::now();
    log.record(QStringLiteral("move"), result);
    const std::vector<OperationLog::Entry> entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, QStringLiteral("move"));
    EXPECT_EQ(entries[0].completed, 1);
    EXPECT_EQ(entries[0].skipped, 1);
    EXPECT_EQ(entries[0].failed, 0);
    EXPECT_EQ(entries[0].pending, 3);
    EXPECT_GE(entries[0].date, before);
    EXPECT_LE(entries[0].date, StagingFolders::now());
}

TEST(OperationLog, RecordsFromManyThreadsAtOnce)
{
    OperationLog log;
    constexpr int threads = 8;
    constexpr int perThread = 100;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // Reading between writes makes the threads overlap on both paths. The 800 records
            // exceed the capacity, so old entries are also dropped while others read.
            for (int i = 0; i < perThread; ++i) {
                log.record(QStringLiteral("trash"), 1, 0, 0, 0);
                (void)log.entries();
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(log.entries().size(), OperationLog::standardCapacity);
    EXPECT_EQ(&OperationLog::shared(), &OperationLog::shared());
}
