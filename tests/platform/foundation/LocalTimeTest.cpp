#include "platform/foundation/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qs {
namespace {

TEST(LocalTime, DatesAreShownInTheLocalZoneWithItsSummerTime)
{
    // A zone written out in full, so no zone file is needed: one hour east, two in summer.
    const char* previous = std::getenv("TZ");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    const struct {
        double date; // seconds since 2001-01-01 UTC
        QDate day;
        QTime time;
    } rows[] = {
        {0, {2001, 1, 1}, {1, 0}},
        {739195200, {2024, 6, 4}, {14, 0}},          // 2024-06-04 12:00 UTC, summer time
        {-978307201, {1970, 1, 1}, {0, 59, 59}},     // a second before the Unix epoch
        {0.999, {2001, 1, 1}, {1, 0}},               // parts of a second are dropped
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.date);
        const LocalTime::Moment moment = LocalTime::of(row.date);
        EXPECT_EQ(moment.day, row.day);
        EXPECT_EQ(moment.time, row.time);
    }
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace qs
