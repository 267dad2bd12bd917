#include "platform/appkit/Workspace.h"

#include "platform/appkit/FileViewerReveal.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace qs {

namespace {

// The opener's exit statuses that have a meaning of their own (the freedesktop opener's
// documented codes); any other failure is the opener's or the application's.
constexpr int openerFileMissing = 2;
constexpr int openerNoTool = 3;

Workspace*& installed()
{
    static Workspace* workspace = nullptr;
    return workspace;
}

// Follows the item's links as the application will; nothing when it can be reached.
std::optional<WorkspaceOpenFailure> reachability(const FileURL& url)
{
    using Reason = WorkspaceOpenFailure::Reason;
    FileSystem& files = FileSystem::current();
    struct stat status {};
    const auto statAt = [&](int flags) {
        return LongPath::at(url.path(), [&](int dirFd, const char* relative) { return files.statAt(dirFd, relative, &status, flags); });
    };
    if (statAt(0) == 0) {
        // The application is handed the whole path, and the kernel refuses it one.
        if (LongPath::isTooLong(url.path()))
            return WorkspaceOpenFailure {Reason::tooDeep, ENAMETOOLONG, 0, {}};
        return std::nullopt;
    }
    const int error = errno;
    if (error == ELOOP)
        return WorkspaceOpenFailure {Reason::linkLoop, error, 0, {}};
    if (error == ENOENT) {
        const bool linkIsThere = statAt(AT_SYMLINK_NOFOLLOW) == 0;
        return WorkspaceOpenFailure {linkIsThere ? Reason::brokenLink : Reason::gone, error, 0, {}};
    }
    return WorkspaceOpenFailure {Reason::unreachable, error, 0, {}};
}

QString lastLine(const std::string& output)
{
    const QString text = QString::fromUtf8(output.data(), qsizetype(output.size())).trimmed();
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
}

} // namespace

Workspace::Workspace(WorkspaceLauncher& launcher) : launcher_(launcher) { }

std::vector<std::string> Workspace::openerArguments(const FileURL& url)
{
    // The URL text rather than the path: an opener that reads its argument as text could
    // otherwise repair a name that is not valid UTF-8 into another file's name.
    return {openerProgram, url.absoluteString()};
}

std::optional<WorkspaceOpenFailure> Workspace::failure(const WorkspaceLauncher::Outcome& outcome)
{
    using Reason = WorkspaceOpenFailure::Reason;
    if (outcome.startError != 0)
        return WorkspaceOpenFailure {Reason::openerNotStarted, outcome.startError, 0, {}};
    switch (outcome.exitStatus) {
    case 0:
        return std::nullopt;
    case openerFileMissing:
        return WorkspaceOpenFailure {Reason::gone, ENOENT, outcome.exitStatus, {}};
    case openerNoTool:
        return WorkspaceOpenFailure {Reason::noApplication, 0, outcome.exitStatus, lastLine(outcome.errorOutput)};
    default:
        return WorkspaceOpenFailure {Reason::openerFailed, 0, outcome.exitStatus, lastLine(outcome.errorOutput)};
    }
}

void Workspace::open(const FileURL& url, QObject* context, Completion completion)
{
    QPointer<QObject> guard(context);
    auto report = [guard, completion = std::move(completion)](const std::optional<WorkspaceOpenFailure>& failure) {
        if (guard && completion)
            completion(failure);
    };
    WorkspaceLauncher* launcher = &launcher_;
    // The item opens even when the asker is gone by then (a closed window, or nobody at all, as
    // when a failed update shows its archive): only the answer waits on the asker.
    Tasks::shared().run(
        QCoreApplication::instance(), [url](const CancellationToken&) { return reachability(url); },
        [launcher, url, report](const std::optional<WorkspaceOpenFailure>& unreachable) {
            if (unreachable) {
                report(unreachable);
                return;
            }
            launcher->launch(openerArguments(url),
                [report](const WorkspaceLauncher::Outcome& outcome) { report(failure(outcome)); });
        });
}

void Workspace::openWebAddress(const QString& address, QObject* context, Completion completion)
{
    QPointer<QObject> guard(context);
    auto report = [guard, completion = std::move(completion)](const std::optional<WorkspaceOpenFailure>& failure) {
        if (guard && completion)
            completion(failure);
    };
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))) {
        report(WorkspaceOpenFailure {WorkspaceOpenFailure::Reason::noApplication, 0, 0, {}});
        return;
    }
    launcher_.launch({openerProgram, url.toString(QUrl::FullyEncoded).toStdString()},
        [report](const WorkspaceLauncher::Outcome& outcome) { report(failure(outcome)); });
}

void Workspace::openAddress(const QString& address, QObject* context, Completion completion)
{
    if (const std::optional<FileURL> file = FileURL::fromAbsoluteString(address)) {
        open(*file, context, std::move(completion));
        return;
    }
    QPointer<QObject> guard(context);
    launcher_.launch({openerProgram, address.toStdString()}, [guard, completion = std::move(completion)](const WorkspaceLauncher::Outcome& outcome) {
        if (guard && completion)
            completion(failure(outcome));
    });
}

void Workspace::reveal(const FileURL& url, QObject* context, std::function<void()> fallback)
{
    FileViewerReveal::reveal({url}, context, std::move(fallback));
}

Workspace& Workspace::shared()
{
    static Workspace desktop;
    return installed() ? *installed() : desktop;
}

void Workspace::install(Workspace* workspace)
{
    installed() = workspace;
}

} // namespace qs
