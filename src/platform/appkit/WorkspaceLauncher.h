#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qs {

// Runs the desktop's opener program with an argument vector of bytes (no shell, no text
// conversion), without making the caller wait, and reports how it ended. Tests install a fake
// that records the arguments.
class WorkspaceLauncher {
public:
    struct Outcome {
        int startError = 0;      // errno when the program could not be started; 0 when it ran
        int exitStatus = 0;      // its exit status; 128 + the signal's number when a signal ended it
        std::string errorOutput; // the last part of what it wrote to standard error
    };
    using Finished = std::function<void(const Outcome&)>;

    virtual ~WorkspaceLauncher() = default;
    // Starts arguments[0], found through PATH, with the arguments as given. `finished` runs
    // once, on the main thread, after the program has ended (or failed to start). Never
    // blocks: the program is started and awaited on a thread of its own.
    virtual void launch(std::vector<std::string> arguments, Finished finished) = 0;

    // Launches real processes. They run in a session of their own, with no input and their
    // output dropped, and outlive the program.
    static WorkspaceLauncher& processes();
};

// Records each argument vector and answers with a scripted outcome, at once.
class FakeWorkspaceLauncher : public WorkspaceLauncher {
public:
    void launch(std::vector<std::string> arguments, Finished finished) override
    {
        launched.push_back(std::move(arguments));
        finished(outcome);
    }
    std::vector<std::vector<std::string>> launched;
    Outcome outcome;
};

} // namespace qs
