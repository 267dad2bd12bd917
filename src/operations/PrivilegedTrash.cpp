/*
 * Hands items the Trash refused to a privileged helper, as pairs of source and destination paths.
 * trash drives it all: it prepares the folders, turns away items it cannot place, picks a free
 * name for each of the others, runs the current Elevator once for the whole batch and then
 * compares the disk with the plan. The helper's error text only words the problem line; it does
 * not decide what counts as moved. The installed elevator is the one setting that outlives a call.
 */
#include "operations/PrivilegedTrash.h"

#include "operations/FileMoves.h"
#include "operations/OperationError.h"
#include "platform/files/FileSystem.h"
#include "platform/foundation/CountFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

namespace qs::PrivilegedTrash {

const char* const helperPath = QS_TRASH_HELPER_PATH;

namespace {

// The "no permission to write" error of the file layer, and EACCES.
constexpr int kWritePermissionError = 513;
constexpr int kPermissionDenied = 13;
// The reference date of stored times: 2001-01-01 UTC in Unix seconds.
constexpr qint64 kUnixSecondsAt2001 = 978307200;
// The time in a name given to an item whose own name is taken in the Trash.
constexpr const char* kTimePattern = "HH.mm.ss";
// What pkexec and the helper write when the password prompt was dismissed; the same as the
// prompt's own "cancelled" number so that both read as a cancel.
constexpr const char* kCancelledMarkers[] = {"(-128)", "Request dismissed"};

// pkexec with the installed helper. pkexec itself shows the polkit action's message. The
// arguments go as bytes through posix_spawn: paths need not be valid UTF-8, and no shell
// ever sees them.
class PkexecElevator : public Elevator {
public:
    HelperRun run(const std::vector<MovePair>& pairs, const QString&) override
    {
        // Without pkexec nothing can ask for the password: say so, rather than the bare
        // "No such file or directory" of the failed launch.
        if (::access(pkexecPath, X_OK) != 0) {
            HelperRun missing;
            missing.launchError = QStringLiteral("pkexec, which asks for an administrator\u2019s password, is not "
                                                 "installed. Install it (the pkexec package) to move items you lack "
                                                 "the rights for.");
            return missing;
        }
        std::vector<std::string> arguments{pkexecPath, helperPath};
        // Qualified, because the local vector hides the function of the same name.
        for (std::string& argument : PrivilegedTrash::arguments(pairs))
            arguments.push_back(std::move(argument));
        return runCollectingErrors(arguments);
    }

private:
    // Starts the program at arguments[0] and blocks until it ends, collecting its error output.
    // launched means only that the process started, not that the password was given or anything
    // moved.
    static HelperRun runCollectingErrors(const std::vector<std::string>& arguments)
    {
        HelperRun run;
        int errorPipe[2];
        // Close-on-exec keeps the write end out of programs other threads start meanwhile; a copy
        // held there would delay the end of file awaited below.
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
            run.launchError = QString::fromLocal8Bit(std::strerror(errno));
            return run;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // The duplicate does not inherit close-on-exec, so the child's standard error survives the
        // exec while the pipe's original descriptors close.
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
        // These pointers borrow the strings in arguments, which must stay unchanged until the
        // spawn returns; the list has to end with a null.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t child = 0;
        // posix_spawn returns its error number rather than setting errno, so the message below is
        // made from spawned.
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent's write end is closed before reading: while it stayed open, read would never
        // report the end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(errorPipe[1]);
        if (spawned != 0) {
            ::close(errorPipe[0]);
            run.launchError = QString::fromLocal8Bit(std::strerror(spawned));
            return run;
        }
        run.launched = true;
        char buffer[4096];
        // Drained before waiting: a child that filled the pipe would block on its write, and
        // waitpid would then never return. An interrupted read is retried; another error keeps
        // what has arrived so far.
        for (;;) {
            const ssize_t count = ::read(errorPipe[0], buffer, sizeof buffer);
            if (count > 0)
                run.errorOutput.append(buffer, size_t(count));
            else if (count == 0 || errno != EINTR)
                break;
        }
        ::close(errorPipe[0]);
        // Collected so that no zombie remains. The status is not passed on, since trash looks at
        // the disk instead.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return run;
    }
};

// Not owned: whoever installs an elevator keeps it alive until another, or null, takes its place.
Elevator* installedElevator = nullptr;

bool entryExists(const FileURL& url)
{
    return FileMoves::entryExists(url);
}

// The volume an entry lies on, or nothing when its status cannot be read. Without followLink a
// symbolic link answers for itself, not for its target.
std::optional<dev_t> deviceOf(const FileURL& url, bool followLink)
{
    struct stat status {};
    if (FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status.st_dev;
}

// The trash is the user's own: make its folders when missing, so that the helper (which
// never creates anything but the item's record) finds them.
void makeTrashFolders(const FileURL& trashFolder)
{
    // Applies only to folders made here; existing ones keep their mode. Results are ignored
    // because the folders usually exist already, and a "files" folder that is still missing shows
    // up in trash as an unreadable device.
    constexpr mode_t kTrashFolderMode = 0700;
    FileSystem& fs = FileSystem::current();
    fs.mkdirAt(AT_FDCWD, trashFolder.c_str(), kTrashFolderMode);
    for (const char* name : {"files", "info"})
        fs.mkdirAt(AT_FDCWD, trashFolder.appendingPathComponent(std::string(name), true).c_str(), kTrashFolderMode);
}

// Invalid bytes decode to replacement characters, which encode back differently; such text is
// given up as a whole, and problemText then falls back to its general sentence.
QString validUtf8(const std::string& bytes)
{
    QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return text.toUtf8() == QByteArray::fromStdString(bytes) ? text : QString();
}

} // namespace

Elevator& Elevator::current()
{
    static PkexecElevator standard;
    return installedElevator ? *installedElevator : standard;
}

Elevator* Elevator::install(Elevator* elevator)
{
    Elevator* previous = installedElevator;
    installedElevator = elevator;
    return previous;
}

bool needsElevation(const Error& error)
{
    // Walks down the chain of causes, as the permission error may lie beneath a more general one.
    for (const Error* e = &error; e; e = e->underlying()) {
        if (e->is(Error::cocoaDomain, kWritePermissionError) || e->is(Error::posixDomain, kPermissionDenied))
            return true;
    }
    return false;
}

FileURL destination(const FileURL& item, const FileURL& filesFolder, double now, const std::set<std::string>& reserved)
{
    // The disk alone is not enough: names chosen earlier in the batch do not exist until the
    // helper runs, so two items called "a.txt" from different folders would get the same target.
    const auto isFree = [&](const FileURL& candidate) {
        return !entryExists(candidate) && !reserved.contains(candidate.path());
    };
    const FileURL first = filesFolder.appendingPathComponent(item.lastPathComponent());
    if (isFree(first))
        return first;
    const QDateTime moment =
        QDateTime::fromSecsSinceEpoch(qint64(now) + kUnixSecondsAt2001, QTimeZone::systemTimeZone());
    // A fixed locale keeps the time's digits the same whatever language the user has set.
    const std::string time = QLocale(QLocale::English, QLocale::UnitedStates).toString(moment, QString::fromLatin1(kTimePattern)).toStdString();
    const std::string extension = item.pathExtension();
    const std::string base = item.deletingPathExtension().lastPathComponent() + " " + time;
    // The number appears from the second try on: "report.pdf" gives "report 14.05.09.pdf", then
    // "report 14.05.09 2.pdf".
    for (long n = 1;; ++n) {
        std::string name = n == 1 ? base : base + " " + std::to_string(n);
        if (!extension.empty())
            name += "." + extension;
        const FileURL candidate = filesFolder.appendingPathComponent(name);
        if (isFree(candidate))
            return candidate;
    }
}

QString prompt(const std::vector<MovePair>& pairs)
{
    if (pairs.size() == 1)
        return QStringLiteral("Quillery needs your permission to move “")
            + OperationErrors::displayName(pairs.front().first.lastPathComponent()) + QStringLiteral("” to the Trash.");
    return QStringLiteral("Quillery needs your permission to move %1 items to the Trash.").arg(CountFormatter::string(std::int64_t(pairs.size())));
}

// Flat and in order, so two pairs give four arguments: source, target, source, target.
std::vector<std::string> arguments(const std::vector<MovePair>& pairs)
{
    std::vector<std::string> result;
    for (const auto& [source, target] : pairs) {
        result.push_back(source.path());
        result.push_back(target.path());
    }
    return result;
}

std::optional<QString> problemText(const QString& errorOutput)
{
    const QString text = errorOutput.trimmed();
    // Tested before anything else, so that a dismissed prompt yields no problem line even when
    // other text surrounds the marker.
    for (const char* marker : kCancelledMarkers)
        if (text.contains(QString::fromLatin1(marker)))
            return std::nullopt;
    if (text.contains(QStringLiteral("Operation not permitted")))
        return QStringLiteral("The move was refused even with administrator rights. The item may be marked immutable "
                              "or append-only (lsattr shows it), or its file system may not allow the move.");
    if (!text.isEmpty())
        return text;
    return QStringLiteral("The move was refused.");
}

Outcome trash(const std::vector<TrashRefusal>& items, const FileURL& trashFolder)
{
    Outcome outcome;
    makeTrashFolders(trashFolder);
    const FileURL filesFolder = trashFolder.appendingPathComponent(std::string("files"), true);
    // Followed, unlike the items below, because moved items land wherever "files" really leads.
    const auto trashDevice = deviceOf(filesFolder, true);
    const double now = double(QDateTime::currentSecsSinceEpoch() - kUnixSecondsAt2001);
    std::set<std::string> reserved;
    std::vector<MovePair> pairs;
    for (const TrashRefusal& item : items) {
        const auto itemDevice = deviceOf(item.url, false);
        // A rename cannot cross volumes, so these items keep their original refusal text and never
        // reach the prompt. An unknown trash device turns away every item.
        if (!itemDevice || !trashDevice || *itemDevice != *trashDevice) {
            outcome.problems << OperationErrors::displayName(item.url.lastPathComponent()) + QStringLiteral(": ")
                    + item.message;
            continue;
        }
        const FileURL target = destination(item.url, filesFolder, now, reserved);
        reserved.insert(target.path());
        pairs.emplace_back(item.url, target);
    }
    // Nothing left to move, so no password is asked for.
    if (pairs.empty())
        return outcome;

    const HelperRun run = Elevator::current().run(pairs, prompt(pairs));
    if (!run.launched) {
        outcome.problems << QStringLiteral("The password prompt could not be shown: ") + run.launchError;
        return outcome;
    }
    // Both halves are needed: a target alone could be something else that took the name, and a
    // missing source alone could have been deleted or moved elsewhere.
    for (const auto& [source, target] : pairs)
        if (entryExists(target) && !entryExists(source))
            outcome.moved.push_back(source);
    // One line covers the batch however many items stayed behind; a cancelled prompt adds none.
    if (outcome.moved.size() < pairs.size())
        if (const auto line = problemText(validUtf8(run.errorOutput)))
            outcome.problems << *line;
    return outcome;
}

} // namespace qs::PrivilegedTrash
