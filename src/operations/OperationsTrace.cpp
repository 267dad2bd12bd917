/*
 * Defines the trace category, which passes warnings and worse unless configured.
 */
#include "operations/OperationsTrace.h"

namespace qs {

Q_LOGGING_CATEGORY(operationsTrace, "qs.operations", QtWarningMsg)

} // namespace qs
