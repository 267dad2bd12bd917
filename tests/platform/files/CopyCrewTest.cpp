#include "platform/files/CopyCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace qs;

// Offer after offer, each a supply of items that the runs take one by one: every item is
// taken exactly once, no run of an offer outlives its runTogether, helpers do take part, and
// the caller alone finishes when no helper takes the offer.
TEST(CopyCrew, EveryOfferIsDoneOnceAndEndsBeforeRunTogetherReturns)
{
    constexpr int offers = 300;
    constexpr size_t items = 40;
    CopyCrew crew(3);
    std::atomic<int> runsAfterReturn{0};
    std::set<std::thread::id> threads;
    std::mutex threadsMutex;
    for (int offer = 0; offer < offers; ++offer) {
        std::vector<std::atomic<int>> taken(items);
        std::atomic<size_t> next{0};
        std::atomic<bool> returned{false};
        crew.runTogether([&] {
            {
                const std::lock_guard lock(threadsMutex);
                threads.insert(std::this_thread::get_id());
            }
            for (size_t item = next++; item < items; item = next++)
                ++taken[item];
            if (returned)
                ++runsAfterReturn;
        });
        returned = true;
        for (size_t item = 0; item < items; ++item)
            ASSERT_EQ(taken[item], 1) << "offer " << offer << ", item " << item;
    }
    EXPECT_EQ(runsAfterReturn, 0);
    EXPECT_GT(threads.size(), 1U);

    CopyCrew none(0);
    int done = 0;
    none.runTogether([&] { ++done; });
    EXPECT_EQ(done, 1);
}
