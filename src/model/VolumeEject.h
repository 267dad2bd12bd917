#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qs {

// Unmounts and ejects a drive, and says in one sentence why it did not work.
namespace VolumeEject {

// Domain of errors that carry a classic status code of the file system (-47 busy, -35 no
// such volume) rather than an errno.
inline const QString osStatusDomain = QStringLiteral("NSOSStatusErrorDomain");

// Unmounts the volume at the mount point and ejects its drive; throws the system's error
// unchanged. Blocks until the system has answered (at most its time-out): call it off the
// main thread, or use ejectInBackground.
void eject(const FileURL& mountPoint);

// How long an eject waits for this program's own reads on the volume to end (a listing, a
// thumbnail, a folder's size begun before the panes stepped off it) before it unmounts.
inline constexpr std::chrono::milliseconds ownReadsPatience {3000};

// Waits, at most atMost, until no descriptor of this process is open on the volume at the
// mount point; whether none is. Blocking: off the main thread.
bool waitForOwnDescriptorsToClose(const FileURL& mountPoint, std::chrono::milliseconds atMost);

// Runs eject on a background thread, once the program has let go of the volume (at most
// ownReadsPatience), and calls completion on the main thread with nothing
// on success or the error, provided context still exists then.
void ejectInBackground(const FileURL& mountPoint, QObject* context,
    std::function<void(std::optional<Error>)> completion);

// The informative text of the "was not ejected" alert for the error and the volume's name.
QString message(const Error& error, const QString& volumeName);

} // namespace VolumeEject

} // namespace qs
