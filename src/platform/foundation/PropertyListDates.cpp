// Dates of property lists are seconds since 2001-01-01 00:00:00 UTC; XML lists write them as
// ISO 8601 text. The conversions use the proleptic Gregorian calendar in whole days.

#include "platform/foundation/PropertyListFormats.h"

#include <algorithm>
#include <cmath>

namespace qs::PropertyList::detail {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kFirstYear = 1;
constexpr int64_t kLastYear = 9999; // ISO 8601 text has four digits for the year
// Seconds from 1970-01-01 to 2001-01-01.
constexpr int64_t kSecondsFrom1970To2001 = 978307200;
// Beyond these the date is surely outside the supported years; checked before converting
// to an integer so that the conversion cannot overflow.
constexpr double kEarliestSeconds = -64.0e9;
constexpr double kLatestSeconds = 253.0e9;

int64_t floorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a civil date.
int64_t daysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2;
    const int64_t era = floorDivide(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = floorDivide(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

int daysInMonth(int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::optional<CivilTime> civilTime(PlistDate date)
{
    const double seconds = date.secondsSince2001;
    if (!std::isfinite(seconds) || seconds < kEarliestSeconds || seconds > kLatestSeconds)
        return std::nullopt;
    const double whole = std::floor(seconds);
    CivilTime time;
    // Exact for every date at least a second away from 2001-01-01; within the second before
    // it the sum 1 + seconds may round, and at worst up to a whole second, which is kept below.
    time.fraction = std::min(seconds - whole, std::nextafter(1.0, 0.0));
    const int64_t since1970 = int64_t(whole) + kSecondsFrom1970To2001;
    const int64_t days = floorDivide(since1970, kSecondsPerDay);
    const int64_t secondOfDay = since1970 - days * kSecondsPerDay;
    civilFromDays(days, time.year, time.month, time.day);
    if (time.year < kFirstYear || time.year > kLastYear)
        return std::nullopt;
    time.hour = int(secondOfDay / 3600);
    time.minute = int(secondOfDay / 60 % 60);
    time.second = int(secondOfDay % 60);
    return time;
}

std::optional<PlistDate> dateFromCivil(const CivilTime& time)
{
    if (time.year < kFirstYear || time.year > kLastYear || time.month < 1 || time.month > 12 || time.day < 1
        || time.day > daysInMonth(time.year, time.month) || time.hour < 0 || time.hour > 23 || time.minute < 0
        || time.minute > 59 || time.second < 0 || time.second > 59 || !(time.fraction >= 0 && time.fraction < 1))
        return std::nullopt;
    const int64_t since1970 = daysFromCivil(time.year, time.month, time.day) * kSecondsPerDay
        + time.hour * 3600 + time.minute * 60 + time.second;
    // The whole seconds are exact in a double, so adding the fraction gives back the value
    // whose text this was.
    return PlistDate {double(since1970 - kSecondsFrom1970To2001) + time.fraction};
}

} // namespace qs::PropertyList::detail
