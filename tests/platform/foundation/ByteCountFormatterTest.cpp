/*
 * Checks the text shown for byte counts in decimal units, from zero through terabytes to a
 * negative count.
 */
#include "platform/foundation/ByteCountFormatter.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(ByteCountFormatter, FileStyle)
{
    // Rounding can move a count up a unit: 999999 is 999.999 KB, which rounds to 1000 KB and so
    // reads "1 MB".
    const std::pair<std::int64_t, QString> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {10, "10 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999499, "999 KB"},
        {999999, "1 MB"},
        {1500000, "1.5 MB"},
        {1000000, "1 MB"},
        {12345678, "12.3 MB"},
        {1234567890, "1.23 GB"},
        {1200000000, "1.2 GB"},
        {5000000000000, "5 TB"},
        {-2048, "-2 KB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ByteCountFormatter::fileString(bytes), text) << bytes;
}

} // namespace
} // namespace qs
