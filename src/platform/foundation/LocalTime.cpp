// Local-time conversion through the C library, with the zone read again once a minute.
#include "platform/foundation/LocalTime.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

namespace qs::LocalTime {

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the epoch our dates count from.
constexpr double referenceDateOffset = 978307200;

// Reads the time zone again when the present has moved on by the interval since it was last read.
void rereadZoneNow()
{
    static std::atomic<std::time_t> lastRead {0};
    const std::time_t now = std::time(nullptr);
    std::time_t last = lastRead.load(std::memory_order_relaxed);
    if (last != 0 && std::abs(double(now - last)) < zoneRereadSeconds)
        return;
    if (lastRead.compare_exchange_strong(last, now))
        ::tzset();
}

} // namespace

Moment of(double date)
{
    rereadZoneNow();
    const double seconds = std::floor(date + referenceDateOffset);
    const std::time_t moment = std::time_t(seconds);
    std::tm fields {};
    if (double(moment) == seconds && ::localtime_r(&moment, &fields)) {
        const QDate day(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
        const QTime time(fields.tm_hour, fields.tm_min, std::min(fields.tm_sec, 59));
        if (day.isValid() && time.isValid())
            return {day, time};
    }
    // Beyond what the C library converts.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(seconds) * 1000, Qt::LocalTime);
    return {local.date(), local.time()};
}

} // namespace qs::LocalTime
