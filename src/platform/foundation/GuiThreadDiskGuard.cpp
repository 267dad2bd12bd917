#include "platform/foundation/GuiThreadDiskGuard.h"

#include "platform/foundation/ProgramSymbols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include <execinfo.h>

// The sanitizers' own symbolizer, present in sanitized builds only: it names functions, files
// and lines from the debug information, inlined calls included.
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
    std::unordered_map<void*, std::string> functions; // by the symbol tables
    std::unordered_map<void*, std::string> details;   // by the debug information
};

State& state()
{
    static State* const shared = new State; // outlives background threads at exit
    return *shared;
}

// A return address points after the call; the call's own line is one byte before.
void* callSite(void* pc)
{
    return static_cast<char*>(pc) - 1;
}

// A frame as the function its code belongs to: what the allow-list and the frame tests are
// first asked about, since it is quick to learn.
const std::string& functionName(State& shared, void* pc)
{
    auto found = shared.functions.find(pc);
    if (found == shared.functions.end())
        found = shared.functions.emplace(pc, ProgramSymbols::functionAt(callSite(pc))).first;
    return found->second;
}

// A frame as "function file:line", naming the innermost call inlined there, from the
// sanitizers' symbolizer in sanitized builds. Its first use loads the program's debug
// information, which takes seconds in a large sanitized program: only stacks the function
// names do not allow come here.
const std::string& detailedName(State& shared, void* pc)
{
    auto found = shared.details.find(pc);
    if (found != shared.details.end())
        return found->second;
    std::string name;
    if (__sanitizer_symbolize_pc) {
        char buffer[1024] = {};
        __sanitizer_symbolize_pc(callSite(pc), "%f %S", buffer, sizeof buffer);
        if (buffer[0] && std::strncmp(buffer, "<null>", 6) != 0)
            name = buffer;
    }
    if (name.empty())
        name = functionName(shared, pc);
    if (name.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "%p", pc);
        name = text;
    }
    return shared.details.emplace(pc, std::move(name)).first->second;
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

// A lambda or a member of a class defined inside a function, by its demangled symbol.
bool isLocalEntity(const std::string& name)
{
    return name.find("{lambda(") != std::string::npos || name.find(")::") != std::string::npos;
}

// The allow-list's reason for a stack whose frames are named by `name`, or nullptr.
template <typename Naming>
const char* allowedReason(const std::vector<void*>& stack, const std::vector<AllowedCall>& allowList, Naming name)
{
    bool callerSeen = false;
    bool eventsSeen = false;
    for (void* pc : stack) {
        const std::string& frame = name(pc);
        if (isGuardFrame(frame))
            continue;
        const bool isCaller = !callerSeen && !isSeamFrame(frame);
        callerSeen = callerSeen || isCaller;
        eventsSeen = eventsSeen || isEventDelivery(frame);
        for (const AllowedCall& allowed : allowList) {
            const bool inPlace = allowed.where == AllowedCall::Where::anywhere
                || (allowed.where == AllowedCall::Where::caller && isCaller)
                || (allowed.where == AllowedCall::Where::beforeEvents && !eventsSeen);
            if (inPlace && frame.find(allowed.frame) != std::string::npos)
                return allowed.reason;
        }
    }
    return nullptr;
}

// The stack as a report shows it: the frames below the guard, innermost first.
std::string reportedStack(State& shared, const std::vector<void*>& stack)
{
    std::string text;
    int shown = 0;
    for (void* pc : stack) {
        const std::string& name = detailedName(shared, pc);
        if (isGuardFrame(name))
            continue;
        if (shown++ == reportedFrames)
            break;
        text += "    " + name + "\n";
    }
    return text;
}

} // namespace

namespace detail {

void record(const char* call, FrameTest through)
{
    // Taking the stack and naming its frames may themselves open files (the unwinder's and the
    // symbol tables' first use): those calls are not the program's.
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
    // A frame test looks for the toolkit's exported classes, which the symbol tables name as
    // well as the debug information does.
    const auto byFunction = [&](void* pc) -> const std::string& { return functionName(shared, pc); };
    if (through)
        seen.passedOver = std::none_of(key.begin(), key.end(), [&](void* pc) { return through(byFunction(pc)); });
    if (!seen.passedOver) {
        // A lambda's or a local class's symbol names the function it was written in, though it
        // may run long after that function returned (a posted call): such a frame is not that
        // function's. And a frame the allow-list names may have been inlined into its caller:
        // only the debug information still sees it there.
        static const std::string local;
        seen.allowedFor = allowedReason(key, shared.allowList, [&](void* pc) -> const std::string& {
            const std::string& name = byFunction(pc);
            return isLocalEntity(name) ? local : name;
        });
        if (!seen.allowedFor) {
            seen.allowedFor = allowedReason(
                key, shared.allowList, [&](void* pc) -> const std::string& { return detailedName(shared, pc); });
        }
        if (!seen.allowedFor)
            seen.stack = reportedStack(shared, key);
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
