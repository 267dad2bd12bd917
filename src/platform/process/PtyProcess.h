#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace qs {

// One child process on the far side of a pseudo-terminal. The child runs in a session of its
// own with the terminal as its controlling terminal, default signal dispositions, an empty
// signal mask and no descriptor of ours beyond 0, 1 and 2. It is started from an argument
// vector; nothing is ever handed to a shell as a command string.
//
// The child is started from a background task: entering its folder and loading its executable
// are disk work, and a folder on a mount that does not answer must hold only that task and the
// child, never the main thread. The process object learns of its child when the task answers.
//
// The end of the child is watched through its pidfd and the child is reaped there. Each
// process object stands for exactly one child: a later start is a new object, so a late exit
// report of an earlier child can never be taken for the current one's.
class PtyProcess : public QObject {
    Q_OBJECT
public:
    struct Launch {
        std::string executable;               // path run by execve
        std::string argumentZero;             // argv[0] as the child sees it
        std::vector<std::string> arguments;   // argv[1...]
        std::vector<std::string> environment; // "NAME=value" texts
        std::string directory;                // working folder, as bytes
        std::string fallbackDirectory;        // entered when `directory` cannot be
        int rows = 24;
        int columns = 80;
    };

    explicit PtyProcess(QObject* parent = nullptr);
    ~PtyProcess() override;

    // Opens the terminal and starts the child (vfork and exec) in the background, and answers
    // at once: onStarted follows on the main thread once the child runs, or onStartFailed with
    // the errno when no terminal or no child could be made. Failures after the fork (a folder
    // that cannot be entered, an executable that cannot run) are told on the terminal by the
    // child itself. A process object starts once.
    void start(const Launch& launch);

    // Hangs up the child's process group and closes our side of the terminal. The child is
    // still reaped when it ends, but no exit is reported any more.
    void terminate();

    bool isRunning() const { return m_pid > 0 && !m_exited; }
    pid_t pid() const { return m_pid; }
    // Our side of the terminal; negative when there is none.
    int masterDescriptor() const { return m_master; }
    // The terminal's foreground process group, or -1.
    pid_t foregroundProcessGroup() const;

    void setWindowSize(int rows, int columns);
    // Writes bytes to the terminal as if typed, in the order sent. What the terminal cannot
    // take now (a paste far larger than its buffer, a program that reads slowly, anything sent
    // while the child starts) waits here and is written as the terminal becomes writable, so
    // the main thread never blocks and later keys go after it.
    void send(const char* bytes, size_t length);
    void send(const std::string& bytes) { send(bytes.data(), bytes.size()); }
    // Bytes sent but not yet taken by the terminal.
    size_t pendingBytes() const { return m_pending.size() - m_pendingStart; }
    // Reads at most `capacity` bytes of what the child printed; 0 when nothing is waiting.
    size_t read(char* buffer, size_t capacity);

    // The child runs. Not called after terminate().
    std::function<void()> onStarted;
    // No terminal or no child could be made; the errno. Not called after terminate().
    std::function<void(int error)> onStartFailed;
    // The terminal has output waiting.
    std::function<void()> onReadable;
    // The child ended; the code when it exited, none when a signal ended it. Not called after
    // terminate().
    std::function<void(std::optional<int> exitCode)> onExited;

    // A child started in the background and our side of its terminal, until the process object
    // takes them on the main thread; when nobody does, the child is hung up and the terminal
    // closed.
    struct Spawned {
        pid_t pid = -1;
        int master = -1;
        int error = 0;
        Spawned() = default;
        Spawned(Spawned&& other) noexcept;
        Spawned& operator=(Spawned&&) = delete;
        ~Spawned();
    };

private:
    void started(Spawned child);
    void watchChild();
    void childEnded();
    void closeMaster();
    void writePending();

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_master = -1;
    // Started and not yet answered: the folder or the executable may be on a mount that does
    // not answer.
    bool m_starting = false;
    bool m_exited = false;
    bool m_detached = false;
    // The size the terminal is to have; the child's terminal takes it when it is made.
    int m_rows = 24;
    int m_columns = 80;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    // Bytes waiting for room in the terminal; those before m_pendingStart are written.
    std::string m_pending;
    size_t m_pendingStart = 0;
};

} // namespace qs
