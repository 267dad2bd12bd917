#pragma once

#include <QDate>
#include <QTime>

namespace qs {

// Dates in the local time zone, for display. Qt's local-time conversion reads the zone file
// again (a stat of /etc/localtime) for every date it converts; the C library keeps the zone it
// read, so conversions here ask it, and the zone is read again at most once a minute, so a
// change of zone shows within that time. Any thread.
namespace LocalTime {

// The zone is read again at most this often.
inline constexpr double zoneRereadSeconds = 60;

struct Moment {
    QDate day;
    QTime time; // whole seconds
};

// The local day and time of a date (seconds since 2001-01-01 UTC).
Moment of(double date);

} // namespace LocalTime

} // namespace qs
