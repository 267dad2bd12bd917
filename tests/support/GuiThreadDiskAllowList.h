#pragma once

namespace qs::test {

// Arms the GUI-thread disk guard with the written allow-list while one lives: a member of every
// fixture that drives a pane, a window or a sheet. Scopes nest.
class GuardedInterface {
public:
    GuardedInterface();
    ~GuardedInterface();
    GuardedInterface(const GuardedInterface&) = delete;
    GuardedInterface& operator=(const GuardedInterface&) = delete;
};

// Makes every test fail that left a GUI-thread disk call on record (registered by the tests' main).
void installGuiThreadDiskCheck();

} // namespace qs::test
