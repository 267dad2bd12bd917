/*
 * Defines the category the header declares, letting warnings through but not debug or info
 * messages by default.
 */
#include "app/AppTrace.h"

namespace qs {

Q_LOGGING_CATEGORY(appTrace, "qs.app", QtWarningMsg)

} // namespace qs
