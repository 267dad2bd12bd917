#pragma once

#include "platform/appkit/Alert.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/FileURL.h"

namespace qs {

class Window;

// Opening an item with its application from a pane, and saying so when that fails: the
// workspace answers in the background, and a failure becomes a sheet on the pane's window.
namespace DocumentOpening {

// Hands the item to the workspace. When it cannot be opened, the sheet of failureAlert shows
// on `window`, provided the window still exists by then. Returns at once.
void open(const FileURL& url, Window* window);

// The sheet for an item that did not open: it names the item and says why in our words.
Alert failureAlert(const FileURL& url, const WorkspaceOpenFailure& failure);

} // namespace DocumentOpening
} // namespace qs
