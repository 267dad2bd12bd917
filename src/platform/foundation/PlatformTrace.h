#pragma once

#include <QLoggingCategory>

namespace qs {

// Traces of the platform's background tasks: where a result arrives and where it is dropped
// (superseded by a newer request, cancelled, its context gone) and tasks skipped before they
// start. Off by default; QT_LOGGING_RULES="qs.platform.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(platformTrace)

} // namespace qs
