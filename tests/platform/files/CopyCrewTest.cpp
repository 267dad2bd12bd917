#include "platform/files/CopyCrew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace qs;

// Offer after offer, each a supply of items that the runs take one by one: every item is
// taken exactly once and no run of an offer outlives its runTogether. Helpers do take part in
// an offer whose caller waits for one, and the caller alone finishes when no helper takes the
// offer.
TEST(CopyCrew, EveryOfferIsDoneOnceAndEndsBeforeRunTogetherReturns)
{
    constexpr int offers = 300;
    constexpr size_t items = 40;
    CopyCrew crew(3);
    std::atomic<int> runsAfterReturn{0};
    for (int offer = 0; offer < offers; ++offer) {
        std::vector<std::atomic<int>> taken(items);
        std::atomic<size_t> next{0};
        std::atomic<bool> returned{false};
        crew.runTogether([&] {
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

    // On a small, busy machine the caller may finish a short supply before any helper wakes,
    // so this offer's caller waits (up to 10 s) for a helper to run it too.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> helped{false};
    crew.runTogether([&] {
        if (std::this_thread::get_id() != caller) {
            helped = true;
            return;
        }
        for (int waited = 0; waited < 10000 && !helped; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(helped);

    CopyCrew none(0);
    int done = 0;
    none.runTogether([&] { ++done; });
    EXPECT_EQ(done, 1);
}
