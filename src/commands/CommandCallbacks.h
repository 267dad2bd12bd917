#pragma once

#include "platform/foundation/FileURL.h"

class QObject;

// Small answers the file commands hand to their question sheets.
namespace qs::CommandCallbacks {

// The answer to the question Empty Trash asks when it cannot list the Trash: the first button
// (1000) opens the folder that holds the Trash, where its owner and permissions can be
// checked; any other answer opens nothing. Main thread.
void fullDiskAccessAnswered(int response, QObject* context);

} // namespace qs::CommandCallbacks
