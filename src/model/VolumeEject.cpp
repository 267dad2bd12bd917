/*
 * Ejects a volume and words the failure for the user. ejectInBackground() first waits for this
 * process's own descriptors on the volume to close, then unmounts, and turns what is thrown into
 * an optional Error for the completion, where nothing means success. message() takes such an error
 * and picks a sentence from the codes found along its chain of underlying errors.
 */
#include "model/VolumeEject.h"

#include "platform/files/FileSystem.h"
#include "platform/files/UDisksEject.h"

#include "platform/foundation/Tasks.h"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace qs::VolumeEject {

namespace {

// errno values and classic file-system status codes the texts tell apart.
constexpr int posixOperationNotPermitted = 1;
constexpr int posixNoSuchFile = 2;
constexpr int posixDeviceNotConfigured = 6; // ENXIO
constexpr int posixPermissionDenied = 13;
constexpr int posixDeviceBusy = 16;
constexpr int statusFileBusy = -47;
constexpr int statusNoSuchVolume = -35;

bool contains(const std::vector<int>& codes, int code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

void eject(const FileURL& mountPoint)
{
    UDisksEject::unmountAndEject(mountPoint);
}

// Polls the process's descriptor links until none points at the volume. True means none was found
// or the links could not be listed, false that the time ran out.
bool waitForOwnDescriptorsToClose(const FileURL& mountPoint, std::chrono::milliseconds atMost)
{
    const std::string root = mountPoint.standardized().path();
    const auto isOnVolume = [&root](const std::string& path) {
        // The character after the prefix must be a slash: for "/media/usb", "/media/usb/a" matches
        // and "/media/usb2" does not. A root that already ends in a slash needs no such check.
        return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0
                                   && (root.back() == '/' || path[root.size()] == '/'));
    };
    const auto anyOpen = [&] {
        FileSystem& files = FileSystem::current();
        const int folder = files.openAt(AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (folder < 0)
            return false; // nothing to tell by: the unmount answers for itself
        std::vector<std::string> names;
        files.readDirectory(folder, names);
        bool found = false;
        std::array<char, 4096> target {};
        for (const std::string& name : names) {
            // The link text is not null-terminated, so the length bounds it. A descriptor closed
            // since the listing, or an entry that is no link, gives no positive length and is
            // skipped.
            const ssize_t length = files.readlinkAt(folder, name.c_str(), target.data(), target.size());
            if (length > 0 && isOnVolume(std::string(target.data(), size_t(length)))) {
                found = true;
                break;
            }
        }
        files.close(folder);
        return found;
    };
    // A steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + atMost;
    // The scan comes before the time check, so even a limit of zero looks once. The wait can
    // overrun the limit by a sleep and a scan.
    while (anyOpen()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ejectInBackground(const FileURL& mountPoint, QObject* context, std::function<void(std::optional<Error>)> completion)
{
    // The result of the wait is not used: when patience runs out the unmount is still tried, and
    // its own error reaches the completion.
    Tasks::shared().run(
        context,
        [mountPoint](const CancellationToken&) -> std::optional<Error> {
            // The panes have stepped off the volume, but a read they began before may still
            // hold a folder or a file there: the unmount would find the volume in use.
            waitForOwnDescriptorsToClose(mountPoint, ownReadsPatience);
            try {
                eject(mountPoint);
            } catch (const Error& error) {
                return error;
            } catch (const std::exception& error) {
                // Code 0 in this domain matches none of the codes message() looks for, so the
                // exception's text ends up in its general sentence.
                return Error(Error::cocoaDomain, 0, QString::fromLocal8Bit(error.what()));
            }
            return std::nullopt;
        },
        [completion = std::move(completion)](std::optional<Error> failure) {
            if (completion)
                completion(std::move(failure));
        });
}

QString message(const Error& error, const QString& volumeName)
{
    // Kept apart by domain, because the same number means different things in each.
    std::vector<int> posixCodes;
    std::vector<int> statusCodes;
    // The telling code may sit below a more general error, so the whole chain is searched, not
    // just the outermost link.
    for (const Error* link = &error; link; link = link->underlying()) {
        if (link->domain() == Error::posixDomain)
            posixCodes.push_back(link->code());
        else if (link->domain() == osStatusDomain)
            statusCodes.push_back(link->code());
    }
    const QString name = QStringLiteral("“") + volumeName + QStringLiteral("”");
    // The order decides when several codes are present: a chain holding both 16 and 13 is reported
    // as in use, not as a lack of permission.
    if (contains(posixCodes, posixDeviceBusy) || contains(statusCodes, statusFileBusy))
        return name + QStringLiteral(" is in use. Close the files, folders and windows that are using it, then try again.");
    if (contains(posixCodes, posixNoSuchFile) || contains(posixCodes, posixDeviceNotConfigured)
        || contains(statusCodes, statusNoSuchVolume))
        return name + QStringLiteral(" is no longer connected.");
    if (contains(posixCodes, posixPermissionDenied) || contains(posixCodes, posixOperationNotPermitted))
        return name + QStringLiteral(" can't be ejected: your account isn't allowed to unmount it (the system's polkit rules decide who may).");
    // No known code was found, so the outermost error speaks for itself.
    return name + QStringLiteral(" could not be ejected: ") + error.message();
}

} // namespace qs::VolumeEject
