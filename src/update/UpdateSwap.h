#pragma once

#include <string>

namespace qs {

// The swap that replaces the application with its staged update, run by the update helper after
// the application has exited. Plain C++ and libc: the helper is built from this file alone.
struct UpdateSwapRequest {
    int appProcess = -1; // a pidfd of the application, readable once it has exited
    std::string app; // the installed .app folder
    std::string staged; // .NAME.update beside it
    std::string backup; // .NAME.old beside it
    int waitSeconds = 300;
    // Starts a program detached (the new one after the swap, the old one after a failure);
    // empty: nothing is started.
    std::string startAfter {}; // relative to the app folder, e.g. "Contents/bin/quillery"
    bool (*exchange)(const std::string& a, const std::string& b) = nullptr; // tests inject a refusal
    void (*beforeChange)() = nullptr; // called before every call that changes the disk (tests stop there)
};

enum class UpdateSwapOutcome { swapped, timedOut, exchangeRefused };

UpdateSwapOutcome runUpdateSwap(const UpdateSwapRequest& request);

// Removes a tree without following links; errors are ignored.
void removeUpdateTree(const std::string& path);

} // namespace qs
