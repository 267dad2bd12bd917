#pragma once

#include "platform/foundation/FileURL.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qs {

class PtyProcess;
class ThemedTerminalView;

// How the terminals choose the user's shell, as a Linux user expects: $SHELL when it is set
// and not empty, else the account's login shell, else /bin/sh.
namespace TerminalShell {

// The login shell of the account of the process's real user; none when the lookup fails or
// names no shell.
std::optional<std::string> accountShell();
std::optional<std::string> accountHome();

struct Sources {
    std::optional<std::string> shellVariable;                    // $SHELL as inherited
    std::function<std::optional<std::string>()> accountShell;    // the passwd entry's shell
};

std::string resolve(const Sources& sources);
// The process's own sources.
Sources processSources();

// The command line that runs a tool and then becomes a login shell.
std::string toolCommandLine(const std::string& command);

} // namespace TerminalShell

// One terminal: its view and the child process it runs in a pseudo-terminal. A session is
// created stopped; start(in:) runs the login shell (or the tool, then the login shell) in a
// folder; when the child ends an exit line stays under its last output.
//
// Each start makes a new process object and the session listens to the current one only, so
// the late exit of a process stopped by a restart never touches the new one.
//
// The child starts in the background (PtyProcess): the session counts as running from
// start(in:), and says meanwhile that it is starting and, once the folder has not answered in
// the time a folder's listing waits for a mount, that the folder does not answer.
class TerminalSession : public QObject {
    Q_OBJECT
public:
    enum class Startup {
        none,            // not starting: running or stopped
        starting,        // the child is on its way
        folderSilent,    // still on its way past the listing's patience
    };

    explicit TerminalSession(std::optional<std::string> command, QObject* parent = nullptr);
    ~TerminalSession() override;

    ThemedTerminalView* view() const { return m_view; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<FileURL>& directory() const { return m_directory; }
    void setDirectory(const FileURL& folder) { m_directory = folder; }
    const std::optional<std::string>& command() const { return m_command; }
    Startup startup() const { return m_startup; }
    // The running child; null when stopped.
    PtyProcess* process() const { return m_process; }

    // Starts the child in the folder unless the session is running: at once when $SHELL and
    // $HOME name the shell and the fallback folder, else once the account's entry has been
    // read in the background (the session counts as running meanwhile).
    void start(const FileURL& folder);
    // Ends the running child without waiting for it, and forgets it: the session is stopped
    // and no exit line is printed for it.
    void terminate();
    // terminate(), clear the screen and scrollback, start again in the folder.
    void restart(const FileURL& folder);

    // The shell the session starts, and the pieces of the launch (for tests). shell() may
    // read the user database: not on the main thread.
    std::string shell() const;
    std::vector<std::string> arguments() const;
    std::vector<std::string> environment(const std::string& shell) const;

    // Replaces where the shell is looked up (tests).
    void setShellSources(TerminalShell::Sources sources) { m_sources = std::move(sources); }

    // Called after the child ended and the exit line is shown.
    std::function<void()> onExited;

signals:
    void startupChanged();

private:
    void launch(const FileURL& folder, const std::string& shell, const std::string& home);
    void startFailed(PtyProcess* process, int reason);
    void processEnded(PtyProcess* process, std::optional<int> exitCode);
    void setStartup(Startup startup);

    QPointer<ThemedTerminalView> m_view;
    bool m_isRunning = false;
    std::optional<FileURL> m_directory;
    std::optional<std::string> m_command;
    PtyProcess* m_process = nullptr;
    Startup m_startup = Startup::none;
    TerminalShell::Sources m_sources;
    // Counts starts and stops: a launch waiting for the account's entry belongs to one start.
    std::uint64_t m_launchTicket = 0;
};

} // namespace qs
