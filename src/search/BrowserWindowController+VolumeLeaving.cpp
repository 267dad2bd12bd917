// Moving a pane off a volume that is about to be ejected, so nothing of the pane holds it.
#include "app/BrowserWindowController.h"

#include <QDir>

namespace qs {

void BrowserWindowController::stepOff(const FileURL& volume)
{
    // A search or Recents stays, even when its results lie on the volume.
    if (location.kind() != Location::Kind::folder)
        return;
    const std::string root = volume.standardized().path();
    const std::string shown = directory.standardized().path();
    const bool onVolume = shown == root || (shown.size() > root.size() && shown.compare(0, root.size(), root) == 0
                                               && shown[root.size()] == '/');
    if (!onVolume)
        return;
    directoryWatcher.stop();
    navigate(FileURL::fromPath(QDir::homePath(), true), true);
}

} // namespace qs
