#include "app/JournalPruning.h"
#include "operations/ReplacementJournal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(JournalPruningTest, DropsOldFinishedReplacementRecordsAndKeepsPendingOnes)
{
    test::TempDir temp;
    const FileURL support = FileURL::fromPath(temp.path(), true);
    const FileURL folder = JournalPruning::replacementJournalFolder(support);
    EXPECT_EQ(folder.path(), temp.path() + "/com.maplecot.quillerydesk/ReplacementRecovery");

    const double now = 800'000'000;
    const double old = now - JournalPruning::replacementRecordAge - 60;
    auto record = [&](const QString& state, double date) {
        ReplacementJournal::Record r;
        r.id = QUuid::createUuid();
        r.date = date;
        r.source = FileURL::fromPath(temp.path() + "/a");
        r.destination = FileURL::fromPath(temp.path() + "/b");
        r.state = state;
        ReplacementJournal::save(r, folder);
        return r;
    };
    record(ReplacementJournal::State::completed, old);
    const auto pending = record(ReplacementJournal::State::backedUp, old);
    const auto recent = record(ReplacementJournal::State::completed, now - 60);

    int extraRuns = 0;
    JournalPruning::registerStep([&](const FileURL& where, double when) {
        EXPECT_EQ(where, support);
        EXPECT_EQ(when, now);
        ++extraRuns;
        throw std::runtime_error("a failing step is swallowed");
    });
    JournalPruning::runAll(support, now);

    const auto left = ReplacementJournal::load(folder);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, recent.id);
    EXPECT_EQ(left[1].id, pending.id);
    EXPECT_EQ(extraRuns, 1);
}

} // namespace
} // namespace qs
