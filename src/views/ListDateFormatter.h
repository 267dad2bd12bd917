#pragma once

#include <QString>

namespace qs {

// The dates of the list's date columns: a medium date and a short time in the user's locale,
// with the last days written as relative day names ("Today", "Yesterday"). Dates are seconds
// since 2001-01-01 UTC; they are shown in local time. Main thread only.
namespace ListDateFormatter {

QString string(double date);
// The same, relative to the given moment instead of the present one (tests).
QString string(double date, double now);

} // namespace ListDateFormatter

} // namespace qs
