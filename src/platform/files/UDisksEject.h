#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileURL.h"

#include <QString>

#include <chrono>

namespace qs {

// Unmounts a mounted volume and, where the drive allows it, ejects its medium or powers it
// off so that it can be pulled out. Goes through the UDisks2 service on the system bus, as
// the desktop's own drive handling does (it asks the user's session for permission); where
// UDisks2 is not reachable or does not know the mount (network shares, mounts made by hand),
// it runs umount(8) with an argument vector. Blocking: run it off the main thread.
namespace UDisksEject {

// Time allowed to each step. Unmounting first writes out what is still cached for the drive;
// after a large copy to a slow USB stick that takes this long.
inline constexpr std::chrono::seconds stepTimeout {60};

// Domains of the errors thrown below; a POSIX error (EBUSY, ENOENT, ENXIO, EACCES, EPERM,
// ETIMEDOUT) sits beneath each where the failure has such a meaning.
inline const QString udisksDomain = QStringLiteral("org.freedesktop.UDisks2");
inline const QString umountDomain = QStringLiteral("umount");

// Throws qs::Error when the volume could not be unmounted. A drive that is unmounted but
// cannot be powered off is not an error: it is safe to remove.
void unmountAndEject(const FileURL& mountPoint, std::chrono::milliseconds timeout = stepTimeout);

// The error for a failed UDisks2 call (D-Bus error name and message).
Error errorFromDBus(const QString& errorName, const QString& message);
// The error for a failed umount run (its exit status and what it wrote to standard error).
Error errorFromUmount(int exitStatus, const QString& standardError);

} // namespace UDisksEject

} // namespace qs
