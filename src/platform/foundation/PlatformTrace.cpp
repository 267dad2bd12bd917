/*
 * Defines the logging category, with warnings as its lowest enabled level.
 */
#include "platform/foundation/PlatformTrace.h"

namespace qs {

Q_LOGGING_CATEGORY(platformTrace, "qs.platform", QtWarningMsg)

} // namespace qs
