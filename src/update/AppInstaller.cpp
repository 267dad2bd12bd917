/*
 * Turns a downloaded release archive into an unpacked application beside the running one, then
 * hands the exchange of the two to a helper process. stage comes first: it tests the folder
 * through the Environment's callbacks, takes a private copy of the archive, and verifies and
 * unpacks that one copy before appComplaint looks at the result. The Staged it returns carries
 * both paths to launchSwap, which starts the helper with them. Refusals while staging are thrown
 * as UpdateError, failures to start the helper as Error.
 */
#include "update/AppInstaller.h"

#include "app/AppIdentity.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/PropertyList.h"
#include "update/ReleaseArchive.h"
#include "update/ReleaseManifest.h"
#include "update/ReleaseVerifier.h"
#include "update/UpdateSwap.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// POSIX leaves this for the program to declare; launchSwap passes it on so the helper gets this
// process's environment.
extern char** environ;

namespace qs::AppInstaller {

namespace {

const QString notReplaceable = QStringLiteral("this copy of the app is not somewhere it can replace itself");

std::string folderHolding(const std::string& path)
{
    // Expects an absolute path without a trailing slash: "/opt/Quillery.app" gives "/opt", and
    // "/Quillery.app" gives "/" where a plain substr would give an empty string.
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Tries the exchange for real on two empty directories, since support depends on the file system.
// RENAME_EXCHANGE needs both names to exist, and both still exist afterwards, so the same two
// rmdir calls clean up whether or not it worked.
bool probeExchange(const std::string& folder)
{
    const std::string base = folder + "/.quillery-exchange-probe-" + std::to_string(QRandomGenerator::system()->generate64());
    const std::string a = base + "-a", b = base + "-b";
    if (::mkdir(a.c_str(), 0700) != 0)
        return false;
    bool works = false;
    if (::mkdir(b.c_str(), 0700) == 0) {
        works = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
        ::rmdir(b.c_str());
    }
    ::rmdir(a.c_str());
    return works;
}

// A private unnamed copy of the archive, so that it cannot change between its check and its use.
int privateCopyOf(const std::string& archive)
{
    // O_NOFOLLOW makes the open fail when the archive's last path component is a symbolic link.
    const int source = ::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        throw UpdateError::refused(QStringLiteral("the download could not be read back"));
    const int copy = ::open(QDir::tempPath().toStdString().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy < 0) {
        ::close(source);
        throw UpdateError::refused(QStringLiteral("the download could not be read back"));
    }
    for (;;) {
        // With a null offset, sendfile advances the source's own file position, so each round of
        // at most 1 MiB continues where the last one stopped. The copy's position is left at its
        // end.
        const ssize_t n = ::sendfile(copy, source, nullptr, 1 << 20);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read or write error both end the loop; a copy cut short is left for
        // stage's verification to refuse.
        if (n <= 0)
            break;
    }
    ::close(source);
    return copy;
}

} // namespace

Environment Environment::running()
{
    Environment environment;
    environment.current = MainBundle::appFolder();
    environment.isWritable = [](const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; };
    environment.canExchange = probeExchange;
    environment.identifier = AppIdentity::bundleIdentifier;
    return environment;
}

std::optional<QString> appComplaint(const std::string& app, const ReleaseManifest& manifest, const QString& identifier)
{
    QFile info(QString::fromStdString(app + "/Contents/Info.plist"));
    // The size is checked before readAll, so at most 1 MiB of an unpacked file is expected in
    // memory.
    if (!info.open(QIODevice::ReadOnly) || info.size() > (1 << 20))
        return QStringLiteral("the app in the disk image is not this app");
    const auto plist = PropertyList::read(info.readAll());
    const PlistValue* found = plist ? plist->find(QStringLiteral("CFBundleIdentifier")) : nullptr;
    const QString* bundleIdentifier = found ? found->get<QString>() : nullptr;
    if (!bundleIdentifier || *bundleIdentifier != identifier)
        return QStringLiteral("the app in the disk image is not this app");
    // plist is known to hold a value here: without one, bundleIdentifier would be null and the
    // function would have returned above.
    const PlistValue* version = plist->find(QStringLiteral("CFBundleShortVersionString"));
    if (!version || !version->get<QString>() || *version->get<QString>() != manifest.version)
        return QStringLiteral("the app in the disk image is not version ") + manifest.version;
    struct stat program {};
    const std::string programPath = app + "/Contents/bin/quillery";
    // lstat does not follow links, so a symbolic link in the program's place fails the regular
    // file test.
    if (::lstat(programPath.c_str(), &program) != 0 || !S_ISREG(program.st_mode) || !(program.st_mode & S_IXUSR))
        return QStringLiteral("the app in the disk image could not be checked");
    return std::nullopt;
}

Staged stage(const std::string& archive, const ReleaseManifest& manifest, const std::optional<QByteArray>& signature,
    const QByteArray& publicKey, const Environment& environment)
{
    if (!environment.current)
        throw UpdateError::refused(notReplaceable);
    const std::string current = *environment.current;
    char resolved[PATH_MAX];
    if (!::realpath(folderHolding(current).c_str(), resolved))
        throw UpdateError::refused(notReplaceable);
    // Both returned paths are built on this resolved parent, which keeps the staged copy and the
    // application in one real folder, as a rename between them requires.
    const std::string parent = resolved;
    if (!environment.isWritable(parent) || !environment.canExchange(parent))
        throw UpdateError::refused(notReplaceable);

    const int copy = privateCopyOf(archive);
    // Closes the copy on every way out, exceptions included. Verification and extraction share
    // this descriptor, so what is unpacked is what was checked.
    struct CloseCopy {
        int fd;
        ~CloseCopy() { ::close(fd); }
    } closeCopy {copy};
    if (auto complaint = ReleaseVerifier::verify(copy, manifest, signature, publicKey))
        throw UpdateError::refused(*complaint);

    // For "/opt/Quillery.app" this is "/opt/.Quillery.app.update".
    const std::string staged = parent + "/." + lastComponentOf(current) + ".update";
    removeUpdateTree(staged); // a leftover of an interrupted staging
    // mkdir also fails if the leftover could not be removed, so a release is not unpacked over old
    // files.
    if (::mkdir(staged.c_str(), 0755) != 0)
        throw UpdateError::refused(QStringLiteral("extract failed: ") + QString::fromLocal8Bit(strerror(errno)));
    try {
        ReleaseArchive::extract(copy, staged);
        if (auto complaint = appComplaint(staged, manifest, environment.identifier))
            throw UpdateError::refused(*complaint);
    } catch (...) {
        removeUpdateTree(staged);
        throw;
    }
    return {staged, parent + "/" + lastComponentOf(current)};
}

void launchSwap(const Staged& staged, const std::string& helper)
{
    // A pidfd keeps referring to this very process, whereas a bare process number could be reused
    // after it exits.
    const int self = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (self < 0)
        throw Error::posix(errno, helper);
    // The helper inherits the pidfd under a descriptor without close-on-exec.
    const int inherited = ::fcntl(self, F_DUPFD, 3);
    ::close(self);
    if (inherited < 0)
        throw Error::posix(errno, helper);
    const std::string backup = folderHolding(staged.current) + "/." + lastComponentOf(staged.current) + ".old";
    const std::string descriptor = std::to_string(inherited);
    // The order must match the helper's argv: descriptor, application, staged copy, backup. The
    // pointers borrow from strings that have to outlive the spawn call.
    char* const arguments[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(descriptor.c_str()),
        const_cast<char*>(staged.current.c_str()), const_cast<char*>(staged.app.c_str()),
        const_cast<char*>(backup.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Replaces descriptors 0 to 2 in the child; the pidfd was duplicated to 3 or above so that
    // these opens cannot overwrite it.
    for (int stream = 0; stream < 3; ++stream)
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own detaches the helper from the application's session and controlling
    // terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // posix_spawn returns the error number rather than setting errno, so it is kept here while the
    // cleanup below runs.
    const int failure = posix_spawn(&child, helper.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(inherited);
    if (failure != 0)
        throw Error::posix(failure, helper);
}

} // namespace qs::AppInstaller
