// Moving a pane off a volume that is about to be ejected, so nothing of the pane holds it, and
// telling whether the pane shows a folder on a volume.
#include "app/BrowserWindowController.h"

#include <QDir>

namespace qs {

bool BrowserWindowController::showsFolderOn(const FileURL& volume) const
{
    // A search or Recents is on no volume, even when its results lie on one.
    if (location.kind() != Location::Kind::folder)
        return false;
    const std::string root = volume.standardized().path();
    const std::string shown = directory.standardized().path();
    return shown == root || (shown.size() > root.size() && shown.compare(0, root.size(), root) == 0
                                && (root.back() == '/' || shown[root.size()] == '/'));
}

void BrowserWindowController::stepOff(const FileURL& volume)
{
    if (!showsFolderOn(volume))
        return;
    directoryWatcher.stop();
    navigate(FileURL::fromPath(QDir::homePath(), true), true);
}

} // namespace qs
