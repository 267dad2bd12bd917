#include "views/ListDateFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

namespace qs {

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the epoch our dates count from.
constexpr double referenceDateOffset = 978307200;

// The time zone is read again at most this often: the C library keeps what it read, where a
// local-time conversion of Qt's reads the zone file again (a stat of /etc/localtime) for every
// date cell the list draws.
constexpr double zoneRereadSeconds = 60;

struct LocalMoment {
    QDate day;
    QTime time;
};

LocalMoment localMoment(double date)
{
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

// Reads the time zone again when the present has moved on by the interval since it was last
// read, so a change of zone shows within a minute.
void rereadZoneNow(double now)
{
    static double lastRead = -1e300;
    if (std::abs(now - lastRead) < zoneRereadSeconds)
        return;
    lastRead = now;
    ::tzset();
}

// The locale's formats, taken apart once per locale rather than once per cell.
struct LocaleFormats {
    QLocale locale;
    // The medium date: the abbreviated month name, the day and the full year, in the
    // locale's own order of day and month.
    QString mediumDate;
    // The short time: hours and minutes in the locale's way, never seconds (some locales'
    // short format carries them).
    QString shortTime;
};

const LocaleFormats& formatsOf(const QLocale& locale)
{
    static std::optional<LocaleFormats> formats;
    if (formats && formats->locale == locale)
        return *formats;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const bool dayFirst = shortDate.indexOf(QLatin1Char('d')) < shortDate.indexOf(QLatin1Char('M'));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    time.remove(seconds);
    formats = LocaleFormats {locale, dayFirst ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy"), time};
    return *formats;
}

QString relativeDayName(const QDate& day, const QDate& today)
{
    const qint64 daysAgo = day.daysTo(today);
    if (daysAgo == 0)
        return QStringLiteral("Today");
    if (daysAgo == 1)
        return QStringLiteral("Yesterday");
    if (daysAgo == -1)
        return QStringLiteral("Tomorrow");
    return {};
}

} // namespace

QString ListDateFormatter::string(double date)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000 - referenceDateOffset;
    rereadZoneNow(now);
    return string(date, now);
}

QString ListDateFormatter::string(double date, double now)
{
    const QLocale locale;
    const LocaleFormats& formats = formatsOf(locale);
    const LocalMoment moment = localMoment(date);
    const QString relative = relativeDayName(moment.day, localMoment(now).day);
    const QString day = relative.isEmpty() ? locale.toString(moment.day, formats.mediumDate) : relative;
    return day + QStringLiteral(" at ") + locale.toString(moment.time, formats.shortTime);
}

} // namespace qs
