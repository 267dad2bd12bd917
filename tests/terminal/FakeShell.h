#pragma once

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace qs::test {

// A bash script that stands in for the user's shell: it writes what it was started with to
// `report` (arguments, folder, a few variables, its open descriptors and signal masks), then
// puts the terminal in raw mode and copies every byte it receives to `typed`. With the
// variable QS_FAKE_MODE set to "sleep" it runs a sleep as a foreground job instead.
struct FakeShell {
    explicit FakeShell(const TempDir& dir)
        : path(dir / "fakesh")
        , report(dir / "report")
        , typed(dir / "typed")
    {
        std::ofstream script(path);
        script << "#!/bin/bash\n"
                  "ls /proc/$$/fd > '" << report << ".fds'\n"
                  "{\n"
                  "  echo \"zero=$0\"\n"
                  "  for a in \"$@\"; do echo \"arg=$a\"; done\n"
                  "  echo \"pwd=$(pwd -P)\"\n"
                  "  echo \"TERM=$TERM\"; echo \"COLORTERM=$COLORTERM\"; echo \"TERM_PROGRAM=$TERM_PROGRAM\"\n"
                  "  echo \"SHELL=$SHELL\"; echo \"KEEP=$QS_KEEP\"\n"
                  "  grep -E '^(SigBlk|SigIgn)' /proc/$$/status\n"
                  "} > '" << report << ".tmp'\n"
                  "mv '" << report << ".tmp' '" << report << "'\n"
                  "echo fake shell ready\n"
                  "if [ \"$QS_FAKE_MODE\" = sleep ]; then set -m; sleep 30; fi\n"
                  "stty raw -echo\n"
                  "printf 'raw-ready\\r\\n'\n"
                  "exec cat > '" << typed << "'\n";
        script.close();
        ::chmod(path.c_str(), 0755);
    }

    std::string path;
    std::string report;
    std::string typed;
};

// Runs the event loop until the condition holds or about 20 seconds pass.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline bool fileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace qs::test
