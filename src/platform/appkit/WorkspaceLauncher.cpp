#include "platform/appkit/WorkspaceLauncher.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qs {

namespace {

// How much of the opener's standard error is kept: its last lines say why it failed, and an
// opener that writes without end must not grow our memory.
constexpr size_t errorOutputLimit = 16 * 1024;
// A read from the opener's standard error.
constexpr size_t readChunk = 4096;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) { }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

void keepTail(std::string& output, const char* bytes, size_t count)
{
    output.append(bytes, count);
    if (output.size() > errorOutputLimit)
        output.erase(0, output.size() - errorOutputLimit);
}

// Reads what is there now; false at the end of the stream or on an error.
bool readAvailable(int fd, std::string& output)
{
    char buffer[readChunk];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            keepTail(output, buffer, size_t(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Waits for the child while reading its standard error. The end of the stream is not the
// end of the child: an application the opener starts in the background inherits the stream and
// may hold it open for hours, so the child's own end is watched through a pidfd.
int awaitChild(pid_t child, int errorStream, std::string& errorOutput)
{
    Descriptor childHandle(int(::syscall(SYS_pidfd_open, child, 0)));
    bool streamOpen = true;
    while (childHandle.get() >= 0) {
        pollfd watched[2] = {{childHandle.get(), POLLIN, 0}, {streamOpen ? errorStream : -1, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[1].revents != 0)
            streamOpen = readAvailable(errorStream, errorOutput);
        if (watched[0].revents != 0)
            break;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    readAvailable(errorStream, errorOutput); // what it wrote just before it ended
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

WorkspaceLauncher::Outcome run(const std::vector<std::string>& arguments)
{
    WorkspaceLauncher::Outcome outcome;
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        outcome.startError = errno;
        return outcome;
    }
    Descriptor errorStream(errorPipe[0]);
    Descriptor errorEnd(errorPipe[1]);
    // The child's end must block like any standard error.
    ::fcntl(errorEnd.get(), F_SETFL, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorEnd.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: a signal meant for our terminal's process group does not reach the
    // applications it starts.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    errorEnd.reset();
    if (spawned != 0) {
        outcome.startError = spawned;
        return outcome;
    }
    outcome.exitStatus = awaitChild(child, errorStream.get(), outcome.errorOutput);
    return outcome;
}

class ProcessLauncher : public WorkspaceLauncher {
public:
    void launch(std::vector<std::string> arguments, Finished finished) override
    {
        // A thread of its own rather than the task pool: the opener may run as long as the
        // application it starts, and a pool thread must not be held that long.
        std::thread([arguments = std::move(arguments), finished = std::move(finished)]() mutable {
            Outcome outcome = arguments.empty() ? Outcome {ENOENT, 0, {}} : run(arguments);
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(application,
                [finished = std::move(finished), outcome = std::move(outcome)] { finished(outcome); },
                Qt::QueuedConnection);
        }).detach();
    }
};

} // namespace

WorkspaceLauncher& WorkspaceLauncher::processes()
{
    static ProcessLauncher launcher;
    return launcher;
}

} // namespace qs
