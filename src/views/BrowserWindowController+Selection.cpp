// The selection of the pane's views.
#include "app/BrowserWindowController.h"

namespace qs {

std::vector<FileURL> BrowserWindowController::selectedURLs() const { return {}; }
void BrowserWindowController::selectAndReveal(const FileURL&) { }
void BrowserWindowController::restoreSelection(const std::set<FileURL>&) { }
void BrowserWindowController::deselectAllViews() { }

} // namespace qs
