#include "model/VolumeEject.h"

#include "platform/files/UDisksEject.h"

#include "platform/foundation/Tasks.h"

#include <algorithm>
#include <vector>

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

void ejectInBackground(const FileURL& mountPoint, QObject* context, std::function<void(std::optional<Error>)> completion)
{
    Tasks::shared().run(
        context,
        [mountPoint](const CancellationToken&) -> std::optional<Error> {
            try {
                eject(mountPoint);
            } catch (const Error& error) {
                return error;
            } catch (const std::exception& error) {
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
    std::vector<int> posixCodes;
    std::vector<int> statusCodes;
    for (const Error* link = &error; link; link = link->underlying()) {
        if (link->domain() == Error::posixDomain)
            posixCodes.push_back(link->code());
        else if (link->domain() == osStatusDomain)
            statusCodes.push_back(link->code());
    }
    const QString name = QStringLiteral("“") + volumeName + QStringLiteral("”");
    if (contains(posixCodes, posixDeviceBusy) || contains(statusCodes, statusFileBusy))
        return name + QStringLiteral(" is in use. Close the files, folders and windows that are using it, then try again.");
    if (contains(posixCodes, posixNoSuchFile) || contains(posixCodes, posixDeviceNotConfigured)
        || contains(statusCodes, statusNoSuchVolume))
        return name + QStringLiteral(" is no longer connected.");
    if (contains(posixCodes, posixPermissionDenied) || contains(posixCodes, posixOperationNotPermitted))
        return name + QStringLiteral(" can't be ejected: your account isn't allowed to unmount it (the system's polkit rules decide who may).");
    return name + QStringLiteral(" could not be ejected: ") + error.message();
}

} // namespace qs::VolumeEject
