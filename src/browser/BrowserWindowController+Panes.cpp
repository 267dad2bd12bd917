// The pane's title and focus as they stand until pinning panes side by side is built.
#include "app/BrowserWindowController.h"

#include <QKeyEvent>

namespace qs {

void BrowserWindowController::setPaneTitle(const QString& title, const std::optional<FileURL>& representing)
{
    paneTitle = title;
    if (Window* shown = window()) {
        shown->setTitle(title);
        shown->setRepresentedURL(representing);
    }
}

void BrowserWindowController::firstResponderChanged() { }

bool BrowserWindowController::handleKeyDown(const QKeyEvent&)
{
    // The pane's key map comes with its own feature; until then every key passes on.
    return false;
}

} // namespace qs
