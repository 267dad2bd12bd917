#pragma once

#include <QLoggingCategory>

namespace qs {

// Traces of the views: background listings and expansions arriving or dropped (a newer
// request, a token that moved on, a node no longer in the tree), disk changes seen by the
// pane, and operations holding the pane busy. Off by default;
// QT_LOGGING_RULES="qs.views.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(viewsTrace)

} // namespace qs
