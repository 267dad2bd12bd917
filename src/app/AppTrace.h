#pragma once

#include <QLoggingCategory>

namespace qs {

// Traces of the application: session saves and the launch's journal pruning, whose failures
// are otherwise left quietly for a later launch. Off by default;
// QT_LOGGING_RULES="qs.app.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(appTrace)

} // namespace qs
