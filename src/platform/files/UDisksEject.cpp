/*
 * Unmounts the file system mounted at a path and, where UDisks2 manages it, also ejects or powers
 * off its drive. The mount table entry for the path gives the source device, which UDisks2 is
 * asked to resolve to one of its block objects. If that succeeds, the work goes through blocking
 * calls on the system bus; if not, the umount program is run instead. A failed UDisks2 unmount is
 * thrown to the caller and umount is not tried after it. Both ways turn their failures into an
 * Error of their own domain, with an errno value where the cause is recognised.
 */
#include "platform/files/UDisksEject.h"

#include "platform/files/MountTable.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <optional>

namespace qs::UDisksEject {

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString managerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString managerInterface = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Exit status of umount(8) when it was killed after the time-out or could not be started.
constexpr int umountCrashed = -1;

// Passes the same number twice, as the code within the domain and as an underlying POSIX error, so
// a caller can test the errno without knowing the domain.
Error withPosix(const QString& domain, int errnum, const QString& message)
{
    return Error(domain, errnum, message, Error::posix(errnum));
}

// Answers nullopt both when the table cannot be read and when nothing is mounted there. Paths are
// compared as exact text, so "/media/disk/" does not match an entry "/media/disk".
std::optional<MountEntry> mountAt(const std::string& path)
{
    const std::optional<std::string> table = MountTable::read();
    if (!table)
        return std::nullopt;
    std::optional<MountEntry> found;
    for (MountEntry& entry : MountTable::parse(*table))
        if (entry.mountPoint == path)
            found = std::move(entry); // the last mount on a point is the one in use
    return found;
}

// One blocking call on the system bus; throws the mapped error when it fails.
QDBusMessage call(QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
    const QVariantList& arguments, std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // The timeout covers this one call. An eject makes several calls in turn, so as a whole it can
    // last a multiple of it.
    QDBusMessage reply = bus.call(message, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw errorFromDBus(reply.errorName(), reply.errorMessage());
    return reply;
}

// Throws when the object lacks the interface or the property, which udisksBlockObject uses as its
// test. Properties.Get wraps its value in a D-Bus variant, hence the second unwrapping; an empty
// reply gives an invalid QVariant, which callers read as false or as an empty path.
QVariant property(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name,
    std::chrono::milliseconds timeout)
{
    const QDBusMessage reply = call(bus, path, propertiesInterface, QStringLiteral("Get"), {interface, name}, timeout);
    if (reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

// The UDisks2 block object holding the mounted file system, when UDisks2 is there and knows it.
std::optional<QString> udisksBlockObject(QDBusConnection& bus, const MountEntry& mount, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    // The service may be stopped and still usable: the bus starts an activatable service on the
    // first call to it. Only when it is neither running nor activatable is UDisks2 given up.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (!(registered.isValid() && registered.value())
        && !(activatable.isValid() && activatable.value().contains(service)))
        return std::nullopt;
    // Sources such as "tmpfs" or "host:/share" name no device path, so there is nothing to
    // resolve.
    if (mount.source.empty() || mount.source.front() != '/')
        return std::nullopt;

    QVariantMap device;
    device.insert(QStringLiteral("path"), QString::fromStdString(mount.source));
    QDBusMessage reply;
    // Nothing has been changed yet, so a failure here just means no block object, and the caller
    // turns to umount.
    try {
        reply = call(bus, managerPath, managerInterface, QStringLiteral("ResolveDevice"), {device, QVariantMap()}, timeout);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (reply.arguments().isEmpty())
        return std::nullopt;
    const auto objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    for (const QDBusObjectPath& object : objects) {
        try {
            // The value is dropped: that the read succeeds shows the object has the file system
            // interface. The first such object is taken.
            property(bus, object.path(), filesystemInterface, QStringLiteral("MountPoints"), timeout);
            return object.path();
        } catch (const Error&) {
            // Not a block device with a file system on it.
        }
    }
    return std::nullopt;
}

// Unmount stands outside the try block, so its failure reaches the caller, while errors from the
// drive calls after it are swallowed.
void ejectThroughUDisks(QDBusConnection& bus, const QString& block, std::chrono::milliseconds timeout)
{
    call(bus, block, filesystemInterface, QStringLiteral("Unmount"), {QVariantMap()}, timeout);
    // The file system is gone now; what follows only makes the drive safe to pull out.
    try {
        const QString drive = qvariant_cast<QDBusObjectPath>(property(bus, block, blockInterface, QStringLiteral("Drive"), timeout)).path();
        // "/" is how UDisks2 says that a block device belongs to no drive.
        if (drive.isEmpty() || drive == QStringLiteral("/"))
            return;
        // Eject comes first; PowerOff is tried only for a drive that is not ejectable. With
        // Ejectable false and CanPowerOff true, the drive is powered off; with both false it is
        // left as it is, unmounted.
        if (property(bus, drive, driveInterface, QStringLiteral("Ejectable"), timeout).toBool())
            call(bus, drive, driveInterface, QStringLiteral("Eject"), {QVariantMap()}, timeout);
        else if (property(bus, drive, driveInterface, QStringLiteral("CanPowerOff"), timeout).toBool())
            call(bus, drive, driveInterface, QStringLiteral("PowerOff"), {QVariantMap()}, timeout);
    } catch (const Error&) {
        // Another partition of the drive may still be mounted; the volume itself is unmounted.
    }
}

// The timeout applies to the start and to the finish separately, so with 5 s the two waits can
// take up to 10 s.
void runUmount(const std::string& mountPoint, std::chrono::milliseconds timeout)
{
    QProcess process;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("umount"));
    if (program.isEmpty())
        throw withPosix(umountDomain, ENOENT, QStringLiteral("The umount program is not installed."));
    process.setProgram(program);
    // "--" so that a mount point can never be read as an option.
    process.setArguments({QStringLiteral("--"), QString::fromLocal8Bit(mountPoint.c_str())});
    // Standard error is kept apart because errorFromUmount searches it for known phrases.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(int(timeout.count())))
        throw errorFromUmount(umountCrashed, process.errorString());
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        // Waits for the killed process to end, so that it is not still running when the QProcess
        // is destroyed.
        process.waitForFinished();
        throw withPosix(umountDomain, ETIMEDOUT, QStringLiteral("The drive did not finish unmounting in time."));
    }
    // After a crash the exit code means nothing, so the nonzero umountCrashed stands in and the
    // error branch is taken.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : umountCrashed;
    if (status != 0)
        throw errorFromUmount(status, QString::fromLocal8Bit(process.readAllStandardError()));
}

} // namespace

// Names are matched whole. An unlisted name gives code 0 and no POSIX error, with the message, or
// the name if the message is empty, as the text.
Error errorFromDBus(const QString& errorName, const QString& message)
{
    struct Meaning {
        const char* name;
        int errnum;
    };
    static constexpr Meaning meanings[] = {
        {"org.freedesktop.UDisks2.Error.DeviceBusy", EBUSY},
        {"org.freedesktop.UDisks2.Error.NotMounted", ENOENT},
        {"org.freedesktop.UDisks2.Error.NotAuthorized", EACCES},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", EACCES},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", EACCES},
        {"org.freedesktop.UDisks2.Error.Cancelled", ECANCELED},
        {"org.freedesktop.UDisks2.Error.Timedout", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.UnknownObject", ENXIO},
        {"org.freedesktop.DBus.Error.UnknownMethod", ENXIO},
        {"org.freedesktop.DBus.Error.AccessDenied", EACCES},
        {"org.freedesktop.DBus.Error.NoReply", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.Timeout", ETIMEDOUT},
    };
    const QString text = message.isEmpty() ? errorName : message;
    for (const Meaning& meaning : meanings)
        if (errorName == QLatin1String(meaning.name))
            return withPosix(udisksDomain, meaning.errnum, text);
    return Error(udisksDomain, 0, text);
}

// The first phrase found decides the errno, and the exit status is used only when none is found:
// "umount: /mnt: target is busy." gives EBUSY, while unknown text with status 32 gives code 32.
Error errorFromUmount(int exitStatus, const QString& standardError)
{
    const QString text = standardError.trimmed().isEmpty() ? QStringLiteral("umount failed.") : standardError.trimmed();
    const QString lower = text.toLower();
    struct Meaning {
        const char* phrase;
        int errnum;
    };
    // Phrases must be in lower case, since they are sought in the lowered text.
    static constexpr Meaning meanings[] = {
        {"target is busy", EBUSY},
        {"device is busy", EBUSY},
        {"not mounted", ENOENT},
        {"no such file or directory", ENOENT},
        {"no mount point specified", ENOENT},
        {"must be superuser", EPERM},
        {"operation not permitted", EPERM},
        {"permission denied", EACCES},
    };
    for (const Meaning& meaning : meanings)
        if (lower.contains(QLatin1String(meaning.phrase)))
            return withPosix(umountDomain, meaning.errnum, text);
    return Error(umountDomain, exitStatus, text);
}

void unmountAndEject(const FileURL& mountPoint, std::chrono::milliseconds timeout)
{
    const std::optional<MountEntry> mount = mountAt(mountPoint.path());
    if (!mount)
        throw withPosix(umountDomain, ENOENT, QStringLiteral("The volume is not mounted."));

    // A connection of this thread's own: the shared one belongs to the main thread.
    static std::atomic<int> connections {0};
    // The counter gives each call its own connection name, so calls running at once on different
    // threads never share or close each other's connection.
    const QString connectionName = QStringLiteral("quillery-eject-%1").arg(++connections);
    std::optional<QString> block;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName);
        block = udisksBlockObject(bus, *mount, timeout);
        if (block) {
            try {
                ejectThroughUDisks(bus, *block, timeout);
            } catch (...) {
                // The connection stays registered under its name until it is disconnected, so the
                // failing path has to do this too before passing the error on.
                QDBusConnection::disconnectFromBus(connectionName);
                throw;
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    if (!block)
        runUmount(mount->mountPoint, timeout);
}

} // namespace qs::UDisksEject
