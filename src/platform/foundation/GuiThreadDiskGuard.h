#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace qs {

// Watches for disk work on the GUI thread. Every seam that reads or writes files (FileSystem,
// the defaults file, desktop entries, icon lookups, the user database) calls check() first. While
// the guard is armed, a call made on the GUI thread is recorded with the stack that made it, unless
// the thread holds an Allowance or the stack matches the allow-list. Interface tests arm it and
// fail when a call was recorded: a hung network mount must never freeze a window, and only a
// guard that sees every call keeps that true as the code grows.
//
// Disarmed (always, in the program itself) check() costs one relaxed atomic load.
namespace GuiThreadDiskGuard {

// Names a frame of a stack: whether it is one of the frames a check looks for.
using FrameTest = bool (*)(const std::string& frameName);

namespace detail {
inline std::atomic<bool> armed {false};
void record(const char* call, FrameTest through = nullptr);
} // namespace detail

inline void check(const char* call)
{
    if (detail::armed.load(std::memory_order_relaxed)) [[unlikely]]
        detail::record(call);
}

// Like check(), for a system call seen below the seams (the tests watch the C library's file
// calls): recorded only when a frame of its stack passes `through`, for example the toolkit's
// file classes, so that the toolkit's own start-up reading (fonts, the platform plug-in) is
// not taken for the program's.
inline void checkThrough(const char* call, FrameTest through)
{
    if (detail::armed.load(std::memory_order_relaxed)) [[unlikely]]
        detail::record(call, through);
}

// Starts recording: the calling thread is taken as the GUI thread.
void arm();
void disarm();
bool isArmed();

// A stack through a frame whose name (or file) contains `frame` is allowed for `reason`: anywhere
// in the stack, only as the seam's caller, or only when the frame is reached before any delivery
// of an event or a signal (a test that called the program itself, not the program answering
// input or a timer).
struct AllowedCall {
    enum class Where { anywhere, caller, beforeEvents };
    const char* frame;
    const char* reason;
    Where where = Where::anywhere;
};
void setAllowList(std::vector<AllowedCall> allowed);

// What was recorded since the last call, one text per distinct stack (the call, how often, the
// stack), and forgets it.
std::vector<std::string> takeViolations();
// The allowed calls seen since arming, one line each ("frame — reason"), for reports.
std::vector<std::string> allowedCallsSeen();

// While one lives, calls on its thread are not recorded (a test's own set-up).
class Allowance {
public:
    explicit Allowance(const char* reason);
    ~Allowance();
    Allowance(const Allowance&) = delete;
    Allowance& operator=(const Allowance&) = delete;

private:
    const char* m_previous;
};

} // namespace GuiThreadDiskGuard

} // namespace qs
