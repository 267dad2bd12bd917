/*
 * Defines the views' logging category, with warnings and above enabled by default.
 */
#include "views/ViewsTrace.h"

namespace qs {

Q_LOGGING_CATEGORY(viewsTrace, "qs.views", QtWarningMsg)

} // namespace qs
