#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"

#include <QObject>
#include <QString>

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

// Runs eject on a background thread and calls completion on the main thread with nothing
// on success or the error, provided context still exists then.
void ejectInBackground(const FileURL& mountPoint, QObject* context,
    std::function<void(std::optional<Error>)> completion);

// The informative text of the "was not ejected" alert for the error and the volume's name.
QString message(const Error& error, const QString& volumeName);

} // namespace VolumeEject

} // namespace qs
