#include "views/ListDateFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace qs {

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the epoch our dates count from.
constexpr double referenceDateOffset = 978307200;

QDateTime localDateTime(double date)
{
    const double milliseconds = std::floor((date + referenceDateOffset) * 1000);
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::LocalTime);
}

// The medium date: the abbreviated month name, the day and the full year, in the locale's own
// order of day and month.
QString mediumDate(const QLocale& locale, const QDate& day)
{
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const bool dayFirst = shortFormat.indexOf(QLatin1Char('d')) < shortFormat.indexOf(QLatin1Char('M'));
    return locale.toString(day, dayFirst ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy"));
}

// The short time: hours and minutes in the locale's way, never seconds (some locales' short
// format carries them).
QString shortTime(const QLocale& locale, const QTime& time)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return locale.toString(time, format);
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
    return string(date, double(QDateTime::currentMSecsSinceEpoch()) / 1000 - referenceDateOffset);
}

QString ListDateFormatter::string(double date, double now)
{
    const QLocale locale;
    const QDateTime moment = localDateTime(date);
    const QString relative = relativeDayName(moment.date(), localDateTime(now).date());
    const QString day = relative.isEmpty() ? mediumDate(locale, moment.date()) : relative;
    return day + QStringLiteral(" at ") + shortTime(locale, moment.time());
}

} // namespace qs
