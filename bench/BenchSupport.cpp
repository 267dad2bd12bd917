#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qs::bench {

double timeCommand(const std::vector<std::string>& argv, int runs)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            if (!::freopen("/dev/null", "w", stdout))
                ::_exit(127);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

double peakMemoryMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void printRatio(const std::string& name, double ours, const std::string& tool, double theirs)
{
    std::printf("ratio %s = %.3f (ours %.4f s, %s %.4f s)\n", name.c_str(), ours / theirs, ours, tool.c_str(),
        theirs);
    std::fflush(stdout);
}

void printPeak(const std::string& name, double mebibytes)
{
    std::printf("peak %s = %.1f MiB\n", name.c_str(), mebibytes);
    std::fflush(stdout);
}

void printTime(const std::string& name, double milliseconds)
{
    std::printf("time %s = %.3f ms\n", name.c_str(), milliseconds);
    std::fflush(stdout);
}

std::string fixturePath(const std::string& relativePath)
{
    return std::string(QS_FIXTURES_DIR) + "/" + relativePath;
}

} // namespace qs::bench
