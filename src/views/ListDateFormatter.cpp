#include "views/ListDateFormatter.h"

#include "platform/foundation/LocalTime.h"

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
    return string(date, double(QDateTime::currentMSecsSinceEpoch()) / 1000 - referenceDateOffset);
}

QString ListDateFormatter::string(double date, double now)
{
    const QLocale locale;
    const LocaleFormats& formats = formatsOf(locale);
    const LocalTime::Moment moment = LocalTime::of(date);
    const QString relative = relativeDayName(moment.day, LocalTime::of(now).day);
    const QString day = relative.isEmpty() ? locale.toString(moment.day, formats.mediumDate) : relative;
    return day + QStringLiteral(" at ") + locale.toString(moment.time, formats.shortTime);
}

} // namespace qs
