#pragma once

#include "platform/foundation/FileURL.h"

#include <functional>
#include <vector>

namespace qs {

// The launch's clean-up of the file operations' journals, run once in the background: the
// replacement journal under "<data home>/com.maplecot.quillerydesk/ReplacementRecovery" drops
// finished records older than 90 days; further journals (the trash journal) register their own
// pruning step here. The launch runs them all and waits for none.
namespace JournalPruning {

// Finished replacement records are kept this long so a late recovery can still explain them.
inline constexpr double replacementRecordAge = 7'776'000; // 90 days, in seconds

// The folder of the replacement journal under the given data home; a fixed name, whatever
// the running program's identifier.
FileURL replacementJournalFolder(const FileURL& applicationSupport);

// A pruning step: given the data home and the current date (seconds since 2001), it removes
// what its journal no longer needs. It may throw; failures are swallowed.
using Step = std::function<void(const FileURL& applicationSupport, double now)>;
void registerStep(Step step);

// Runs every registered step, in registration order, swallowing failures.
void runAll(const FileURL& applicationSupport, double now);
// Starts runAll on the background pool with the user's data home and the current date.
void startInBackground();

} // namespace JournalPruning
} // namespace qs
