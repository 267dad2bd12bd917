#pragma once

#include <QLoggingCategory>

namespace qs {

// Traces of the file operations: each operation's end as the log records it (what was done,
// skipped, failed and left pending). Off by default;
// QT_LOGGING_RULES="qs.operations.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(operationsTrace)

} // namespace qs
