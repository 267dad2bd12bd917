#pragma once

#include <QLoggingCategory>

namespace qs {

// Traces of the model: watchers reporting a folder's (coalesced) change. Off by default;
// QT_LOGGING_RULES="qs.model.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(modelTrace)

} // namespace qs
