/*
 * Defines the model's one logging category, shared by its tracing code.
 */
#include "model/ModelTrace.h"

namespace qs {

// From QtWarningMsg up, messages print by default; info stays silent too.
Q_LOGGING_CATEGORY(modelTrace, "qs.model", QtWarningMsg)

} // namespace qs
