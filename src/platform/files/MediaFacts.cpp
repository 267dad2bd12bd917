// Runs the media-facts helper on one file and reads its one-line answer.
#include "platform/files/MediaFacts.h"

#include "platform/files/FileSystem.h"
#include "platform/files/LongPath.h"

#include <QCoreApplication>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace qs::MediaFacts {

namespace {

// The longest answer the helper gives: one number and a line break.
constexpr qint64 answerLimit = 64;

std::mutex helperMutex;
QString& configuredHelper()
{
    static QString path;
    return path;
}

// Closes the descriptor when it goes.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            FileSystem::current().close(fd);
    }
};

// The helper's answer about the file open as `fd`, in the given mode; nothing when the helper
// cannot be started, fails, crashes or runs out of time.
std::optional<QByteArray> ask(const char* mode, int fd)
{
    QProcess helper;
    helper.setProgram(helperPath());
    helper.setArguments({QString::fromLatin1(mode)});
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec: only async-signal-safe calls. The file takes
    // the place of standard input, set up by then.
    helper.setChildProcessModifier([fd] {
        ::dup2(fd, STDIN_FILENO);
        ::lseek(STDIN_FILENO, 0, SEEK_SET);
        const rlimit memory {helperMemoryLimit, helperMemoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        const rlimit cpu {helperCpuSeconds, helperCpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    helper.start(QIODevice::ReadOnly);
    if (!helper.waitForStarted(helperTimeLimitMs))
        return std::nullopt;
    if (!helper.waitForFinished(helperTimeLimitMs)) {
        helper.kill();
        helper.waitForFinished(-1);
        return std::nullopt;
    }
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return std::nullopt;
    return helper.read(answerLimit).trimmed();
}

// Opens a regular file for the helper: without blocking on a FIFO or a device, which are refused.
std::optional<std::int64_t> openRegular(const std::string& path, OpenFile& file)
{
    file.fd = LongPath::at(path, [](int dirFd, const char* relative) {
        return FileSystem::current().openAt(dirFd, relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    });
    struct stat status {};
    if (file.fd < 0 || FileSystem::current().fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return std::int64_t(status.st_size);
}

} // namespace

std::optional<double> duration(const std::string& path)
{
    OpenFile file;
    if (!openRegular(path, file))
        return std::nullopt;
    const std::optional<QByteArray> answer = ask("duration", file.fd);
    bool ok = false;
    const double seconds = answer ? answer->toDouble(&ok) : 0;
    if (!ok || !(seconds > 0))
        return std::nullopt;
    return seconds;
}

std::optional<std::int64_t> pageCount(const std::string& path)
{
    OpenFile file;
    const std::optional<std::int64_t> size = openRegular(path, file);
    if (!size || *size <= 0 || *size > pdfSizeLimit)
        return std::nullopt;
    const std::optional<QByteArray> answer = ask("pages", file.fd);
    bool ok = false;
    const qlonglong pages = answer ? answer->toLongLong(&ok) : 0;
    if (!ok || pages < 1)
        return std::nullopt;
    return std::int64_t(pages);
}

void setHelperPath(const QString& path)
{
    const std::lock_guard lock(helperMutex);
    configuredHelper() = path;
}

QString helperPath()
{
    {
        const std::lock_guard lock(helperMutex);
        if (!configuredHelper().isEmpty())
            return configuredHelper();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillery-media-facts");
}

} // namespace qs::MediaFacts
