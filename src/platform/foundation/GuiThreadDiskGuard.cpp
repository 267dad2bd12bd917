#include "platform/foundation/GuiThreadDiskGuard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

// The sanitizers' own symbolizer, present in sanitized builds only: it names functions, files
// and lines where dladdr knows only exported symbols.
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* format, char* out, size_t size)
    __attribute__((weak));

namespace qs::GuiThreadDiskGuard {

namespace {

// Deep enough to reach from a seam call through the feature's code to its event handler.
constexpr int stackDepth = 40;
// Frames shown in a report: the seam, the feature, and what started it.
constexpr int reportedFrames = 18;

thread_local bool t_isGuiThread = false;
thread_local const char* t_allowance = nullptr;

struct Seen {
    std::string call;
    std::string stack;
    const char* allowedFor = nullptr; // the allow-list's reason, when a frame matched
    bool passedOver = false;          // no frame passed the check's frame test
    int count = 0;
    bool reported = false;
};

struct State {
    std::mutex mutex;
    std::vector<AllowedCall> allowList;
    std::map<std::vector<void*>, Seen> stacks;
    std::unordered_map<void*, std::string> names;
};

State& state()
{
    static State* const shared = new State; // outlives background threads at exit
    return *shared;
}

std::string demangled(const char* symbol)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : symbol;
    std::free(readable);
    return text;
}

// One frame as "function file:line" (or the module and offset when nothing better is known).
std::string frameName(void* pc)
{
    // A return address points after the call; the call's own line is one byte before.
    void* callSite = static_cast<char*>(pc) - 1;
    if (__sanitizer_symbolize_pc) {
        char buffer[1024] = {};
        __sanitizer_symbolize_pc(callSite, "%f %S", buffer, sizeof buffer);
        if (buffer[0] && std::strncmp(buffer, "<null>", 6) != 0)
            return buffer;
    }
    Dl_info info {};
    if (::dladdr(callSite, &info) && info.dli_sname)
        return demangled(info.dli_sname);
    char text[64];
    std::snprintf(text, sizeof text, "%p", pc);
    return text;
}

const std::string& cachedName(State& shared, void* pc)
{
    auto found = shared.names.find(pc);
    if (found == shared.names.end())
        found = shared.names.emplace(pc, frameName(pc)).first;
    return found->second;
}

bool isGuardFrame(const std::string& name)
{
    return name.find("GuiThreadDiskGuard::") != std::string::npos || name.find("backtrace") != std::string::npos;
}

// Where Qt hands an event, a posted call or a signal to the program.
bool isEventDelivery(const std::string& name)
{
    for (const char* marker : {"QCoreApplication::notifyInternal", "QCoreApplicationPrivate::sendPostedEvents",
             "QMetaObject::activate", "QApplicationPrivate::notify_helper"}) {
        if (name.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

// The seam itself, and the test file systems that stand in for it.
bool isSeamFrame(const std::string& name)
{
    return isGuardFrame(name) || name.find("FileSystem::") != std::string::npos;
}

} // namespace

namespace detail {

void record(const char* call, FrameTest through)
{
    // Taking the stack may itself open files (the unwinder's first use): those calls are not
    // the program's.
    thread_local bool recording = false;
    if (!t_isGuiThread || t_allowance || recording)
        return;
    recording = true;
    void* frames[stackDepth];
    const int depth = ::backtrace(frames, stackDepth);
    std::vector<void*> key(frames, frames + depth);

    State& shared = state();
    std::lock_guard lock(shared.mutex);
    Seen& seen = shared.stacks[key];
    if (seen.count++ > 0) {
        recording = false;
        return;
    }
    seen.call = call;
    if (through)
        seen.passedOver = std::none_of(key.begin(), key.end(), [&](void* pc) { return through(cachedName(shared, pc)); });
    if (seen.passedOver) {
        recording = false;
        return;
    }
    int shown = 0;
    bool callerSeen = false;
    bool eventsSeen = false;
    for (void* pc : key) {
        const std::string& name = cachedName(shared, pc);
        if (isGuardFrame(name))
            continue;
        const bool isCaller = !callerSeen && !isSeamFrame(name);
        callerSeen = callerSeen || isCaller;
        eventsSeen = eventsSeen || isEventDelivery(name);
        for (const AllowedCall& allowed : shared.allowList) {
            const bool inPlace = allowed.where == AllowedCall::Where::anywhere
                || (allowed.where == AllowedCall::Where::caller && isCaller)
                || (allowed.where == AllowedCall::Where::beforeEvents && !eventsSeen);
            if (!seen.allowedFor && inPlace && name.find(allowed.frame) != std::string::npos)
                seen.allowedFor = allowed.reason;
        }
        if (shown++ < reportedFrames)
            seen.stack += "    " + name + "\n";
    }
    recording = false;
}

} // namespace detail

void arm()
{
    t_isGuiThread = true;
    detail::armed.store(true, std::memory_order_relaxed);
}

void disarm()
{
    detail::armed.store(false, std::memory_order_relaxed);
}

bool isArmed()
{
    return detail::armed.load(std::memory_order_relaxed);
}

void setAllowList(std::vector<AllowedCall> allowed)
{
    State& shared = state();
    std::lock_guard lock(shared.mutex);
    shared.allowList = std::move(allowed);
}

std::vector<std::string> takeViolations()
{
    State& shared = state();
    std::lock_guard lock(shared.mutex);
    std::vector<std::string> texts;
    for (auto& [key, seen] : shared.stacks) {
        if (seen.allowedFor || seen.passedOver || seen.reported)
            continue;
        seen.reported = true;
        texts.push_back("disk call '" + seen.call + "' on the GUI thread (" + std::to_string(seen.count)
            + "×) from:\n" + seen.stack);
    }
    // A stack seen again later in another test is reported there too.
    for (auto it = shared.stacks.begin(); it != shared.stacks.end();)
        it = it->second.allowedFor || it->second.passedOver ? std::next(it) : shared.stacks.erase(it);
    return texts;
}

std::vector<std::string> allowedCallsSeen()
{
    State& shared = state();
    std::lock_guard lock(shared.mutex);
    std::vector<std::string> lines;
    for (const auto& [key, seen] : shared.stacks) {
        if (seen.allowedFor)
            lines.push_back(seen.call + " (" + std::to_string(seen.count) + "×): " + seen.allowedFor);
    }
    return lines;
}

Allowance::Allowance(const char* reason)
    : m_previous(t_allowance)
{
    t_allowance = reason;
}

Allowance::~Allowance()
{
    t_allowance = m_previous;
}

} // namespace qs::GuiThreadDiskGuard
