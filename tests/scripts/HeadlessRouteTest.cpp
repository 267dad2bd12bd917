// scripts/run, the way the program starts from `make run`. With a display it runs the program
// there; without one it starts a private VNC server and the program on it as an X11 client.
// These tests start the real script with the program built beside them.
#include "scripts/RfbClient.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How long the server and the program's window may take to come up: a sanitized build on a
// busy machine starts slowly.
constexpr auto startTimeout = 120s;
// How long stopping may take, and how long the program may take to handle the input sent.
constexpr auto stopTimeout = 30s;
constexpr auto answerTimeout = 60s;
// How often a waiting test looks again.
constexpr auto pollInterval = 50ms;
constexpr int pointerMoves = 200;
// A window at least this wide is the program's own, not one of the toolkit's helper windows.
constexpr int mainWindowMinimumWidth = 200;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Processes, as /proc shows them ----

struct ProcessStatus {
    std::string name;
    char state = '?';
    pid_t parent = 0;
};

std::optional<ProcessStatus> processStatus(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return std::nullopt;
    ProcessStatus status;
    status.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> status.state >> status.parent;
    return status;
}

// Running, not merely waiting for its parent to collect its exit status.
bool running(pid_t pid)
{
    const auto status = processStatus(pid);
    return status && status->state != 'Z';
}

bool gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

pid_t childNamed(pid_t parent, const std::string& name)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string file = entry.path().filename();
        if (file.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(file);
        const auto status = processStatus(pid);
        if (status && status->parent == parent && status->name == name)
            return pid;
    }
    return 0;
}

std::map<std::string, std::string> environmentOf(pid_t pid)
{
    std::map<std::string, std::string> variables;
    std::istringstream text(readFile("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(text, entry, '\0');) {
        const auto equals = entry.find('=');
        if (equals != std::string::npos)
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return variables;
}

// The addresses ("127.0.0.1:5901") on which a process listens for TCP connections, IPv4 and
// IPv6, found by matching its sockets against the kernel's tables.
std::set<std::string> listeningAddresses(pid_t pid)
{
    std::set<std::string> sockets;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error);
        if (!error && target.rfind("socket:[", 0) == 0)
            sockets.insert(target.substr(8, target.size() - 9));
    }
    constexpr const char* listenState = "0A";
    std::set<std::string> addresses;
    for (const int family : {AF_INET, AF_INET6}) {
        std::istringstream table(readFile(family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6"));
        std::string line;
        std::getline(table, line); // the heading
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state != listenState || !sockets.count(inode))
                continue;
            // The address is printed as the 32-bit words of its bytes in the machine's order.
            const auto colon = local.find(':');
            const std::string hex = local.substr(0, colon);
            unsigned char bytes[16] {};
            for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
                const auto value = static_cast<std::uint32_t>(std::stoul(hex.substr(word * 8, 8), nullptr, 16));
                std::memcpy(bytes + word * 4, &value, 4);
            }
            char text[INET6_ADDRSTRLEN] {};
            ::inet_ntop(family, bytes, text, sizeof text);
            const int port = std::stoi(local.substr(colon + 1), nullptr, 16);
            addresses.insert((family == AF_INET6 ? "[" + std::string(text) + "]" : std::string(text)) + ":" + std::to_string(port));
        }
    }
    return addresses;
}

// ---- The script ----

// scripts/run started with `arguments`, in a process group of its own, its output in a file
// of the home folder; the group is ended when the object goes, whatever the test left running.
class RunScript {
public:
    RunScript(const std::vector<std::string>& arguments, const std::map<std::string, std::optional<std::string>>& changes,
        const std::string& outputName = "run-script.out")
        : outputPath_(fs::path(std::getenv("HOME")) / outputName)
    {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            if (equals != std::string::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : changes) {
            if (value)
                variables[name] = *value;
            else
                variables.erase(name);
        }
        std::vector<std::string> environment;
        for (const auto& [name, value] : variables)
            environment.push_back(name + "=" + value);

        std::vector<std::string> argv {"bash", QS_RUN_SCRIPT};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid_ = spawn(argv, environment);
    }

    ~RunScript()
    {
        if (pid_ <= 0)
            return;
        ::kill(-pid_, SIGTERM);
        if (!reap(stopTimeout)) {
            ::kill(-pid_, SIGKILL);
            reap(stopTimeout);
        }
        // Whatever of the group outlived its leader.
        ::kill(-pid_, SIGKILL);
    }

    pid_t pid() const { return pid_; }
    std::string output() const { return readFile(outputPath_); }

    // Waits for the script to end; its exit status, or nothing when it did not end in time.
    std::optional<int> finish(std::chrono::milliseconds timeout)
    {
        if (!reap(timeout))
            return std::nullopt;
        return exitStatus_;
    }

    // Asks the script to stop, as Ctrl-C or a service manager would.
    std::optional<int> stop()
    {
        ::kill(pid_, SIGTERM);
        return finish(stopTimeout);
    }

private:
    pid_t spawn(std::vector<std::string>& argv, std::vector<std::string>& environment)
    {
        std::vector<char*> args;
        for (auto& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t stops;
        sigemptyset(&stops);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&stops, signal);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &stops);
        pid_t pid = 0;
        const int error = posix_spawn(&pid, "/bin/bash", &files, &attributes, args.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        if (error != 0)
            throw std::runtime_error("cannot start the script: " + std::string(std::strerror(error)));
        return pid;
    }

    bool reap(std::chrono::milliseconds timeout)
    {
        if (reaped_)
            return true;
        return waitFor([&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_)
                return false;
            reaped_ = true;
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }, timeout);
    }

    fs::path outputPath_;
    pid_t pid_ = 0;
    bool reaped_ = false;
    int exitStatus_ = -1;
};

// ---- The X display the program draws on ----

struct Rect {
    int x, y, width, height;
};

class XDisplay {
public:
    // Connects with the program's own display and credentials.
    explicit XDisplay(const std::map<std::string, std::string>& programEnvironment)
    {
        const auto display = programEnvironment.find("DISPLAY");
        const auto authority = programEnvironment.find("XAUTHORITY");
        if (authority != programEnvironment.end())
            ::setenv("XAUTHORITY", authority->second.c_str(), 1);
        connection_ = xcb_connect(display == programEnvironment.end() ? "" : display->second.c_str(), nullptr);
        if (xcb_connection_has_error(connection_) == 0)
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XDisplay() { xcb_disconnect(connection_); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const { return root_ != XCB_NONE; }

    // The program's main window once it is shown: with no window manager on the server, a
    // shown window of a useful size among the root's children.
    std::optional<std::pair<xcb_window_t, Rect>> mainWindow()
    {
        auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto attributes = reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            auto geometry = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr));
            if (geometry && geometry->width >= mainWindowMinimumWidth)
                return std::pair {children[i], Rect {geometry->x, geometry->y, geometry->width, geometry->height}};
        }
        return std::nullopt;
    }

    std::pair<int, int> pointer()
    {
        auto position = reply(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
        return position ? std::pair<int, int> {position->root_x, position->root_y} : std::pair {-1, -1};
    }

    // Sends the window-manager ping to `window` and waits for the answer, which a client
    // gives from its event loop after the events queued before it: so an answer shows that
    // the program is alive and has handled them.
    bool pingAnswered(xcb_window_t window, std::chrono::milliseconds timeout)
    {
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        const xcb_atom_t ping = atom("_NET_WM_PING");
        // Answers go to the root window, to those selecting structure or substructure events.
        const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootEvents);
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = window;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
        return waitFor([&] {
            while (auto event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>(xcb_poll_for_event(connection_), &std::free)) {
                if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                    continue;
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                if (answer->data.data32[0] == ping && answer->data.data32[2] == window)
                    return true;
            }
            return false;
        }, timeout);
    }

private:
    template <typename T>
    static std::unique_ptr<T, decltype(&std::free)> reply(T* pointer) { return {pointer, &std::free}; }

    xcb_atom_t atom(const char* name)
    {
        auto answer = reply(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
        return answer ? answer->atom : XCB_NONE;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

// Whether a program listens on the local socket at `path`.
bool answers(const fs::path& path)
{
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// The word that follows `label` in the script's announcement.
std::string wordAfter(const std::string& text, const std::string& label)
{
    const auto start = text.find(label);
    if (start == std::string::npos)
        return {};
    std::istringstream rest(text.substr(start + label.size()));
    std::string word;
    rest >> word;
    return word;
}

const std::map<std::string, std::optional<std::string>> noDisplay {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};

} // namespace

TEST(HeadlessRoute, WithADisplayTheProgramRunsThereAlone)
{
    struct Case {
        const char* variable;
        const char* value;
    };
    for (const Case& c : {Case {"DISPLAY", ":97"}, Case {"WAYLAND_DISPLAY", "wayland-97"}, Case {"QT_QPA_PLATFORM", "offscreen"}}) {
        SCOPED_TRACE(c.variable);
        auto changes = noDisplay;
        changes[c.variable] = c.value;
        // env stands in for the program: it prints the environment it was started with.
        RunScript run({"/usr/bin/env"}, changes);
        EXPECT_EQ(run.finish(stopTimeout), 0);
        const std::string output = run.output();
        EXPECT_NE(output.find(std::string(c.variable) + "=" + c.value + "\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("VNC"), std::string::npos) << output;
    }
}

TEST(HeadlessRoute, WithoutADisplayTheProgramRunsOnAPrivateVncServerThatStopsWithIt)
{
    RunScript run({QS_PROGRAM}, noDisplay);

    // The script announces the server once it is ready, then starts the program.
    pid_t server = 0;
    pid_t program = 0;
    ASSERT_TRUE(waitFor([&] {
        server = childNamed(run.pid(), "Xvnc");
        program = childNamed(run.pid(), "quillery");
        return server && program && run.output().find("Password file:") != std::string::npos;
    }, startTimeout)) << run.output();
    const std::string announcement = run.output();
    const int port = std::atoi(wordAfter(announcement, "127.0.0.1 port ").c_str());
    const fs::path passwordFile = wordAfter(announcement, "Password file: ");
    ASSERT_GT(port, 0) << announcement;
    ASSERT_FALSE(passwordFile.empty()) << announcement;

    SCOPED_TRACE(announcement);
    EXPECT_EQ(listeningAddresses(server), std::set<std::string> {"127.0.0.1:" + std::to_string(port)})
        << "the server takes VNC on the loopback address alone, and X on no TCP port";
    EXPECT_NE(announcement.find("ssh -L " + std::to_string(port) + ":127.0.0.1:" + std::to_string(port) + " "), std::string::npos);
    EXPECT_EQ(fs::status(passwordFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(passwordFile.parent_path()).permissions(), fs::perms::owner_all);
    std::string password;
    std::getline(std::ifstream(passwordFile), password);
    ASSERT_FALSE(password.empty());

    // No way in without the password, and a wrong one is refused.
    {
        qs::test::RfbClient intruder("127.0.0.1", port);
        const auto types = intruder.securityTypes();
        EXPECT_EQ(std::count(types.begin(), types.end(), qs::test::RfbClient::securityNone), 0);
        EXPECT_EQ(std::count(types.begin(), types.end(), qs::test::RfbClient::securityVncAuth), 1);
        EXPECT_FALSE(intruder.authenticate(password == "wrong" ? "wronger" : "wrong"));
    }

    qs::test::RfbClient viewer("127.0.0.1", port);
    viewer.securityTypes();
    ASSERT_TRUE(viewer.authenticate(password));
    const auto screen = viewer.initialize();

    XDisplay display(environmentOf(program));
    ASSERT_TRUE(display.connected());
    std::optional<std::pair<xcb_window_t, Rect>> window;
    ASSERT_TRUE(waitFor([&] { return (window = display.mainWindow()).has_value(); }, startTimeout)) << run.output();
    const Rect& frame = window->second;

    // Moves across the window from corner to corner, then a click in its middle.
    const auto onScreen = [](int value, int size) { return std::clamp(value, 0, size - 1); };
    for (int step = 0; step < pointerMoves; ++step) {
        viewer.pointer(onScreen(frame.x + frame.width * step / pointerMoves, screen.width),
                       onScreen(frame.y + frame.height * step / pointerMoves, screen.height), 0);
    }
    const int middleX = onScreen(frame.x + frame.width / 2, screen.width);
    const int middleY = onScreen(frame.y + frame.height / 2, screen.height);
    viewer.pointer(middleX, middleY, 1);
    viewer.pointer(middleX, middleY, 0);
    viewer.roundTrip();

    EXPECT_EQ(display.pointer(), std::pair(middleX, middleY)) << "the input reached the display";
    EXPECT_TRUE(display.pingAnswered(window->first, answerTimeout)) << run.output();
    EXPECT_TRUE(running(program)) << run.output();
    EXPECT_TRUE(running(server));

    EXPECT_TRUE(run.stop().has_value()) << run.output();
    EXPECT_TRUE(waitFor([&] { return gone(program) && gone(server); }, stopTimeout));
    EXPECT_FALSE(fs::exists(passwordFile.parent_path())) << "the password goes with the server";
}

TEST(HeadlessRoute, CtrlCEndsTheProgramCleanlyBeforeItsServer)
{
    const fs::path socket = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "quillery.socket";
    RunScript run({QS_PROGRAM}, noDisplay);
    pid_t server = 0;
    pid_t program = 0;
    ASSERT_TRUE(waitFor([&] {
        server = childNamed(run.pid(), "Xvnc");
        program = childNamed(run.pid(), "quillery");
        return server && program && fs::exists(socket);
    }, startTimeout)) << run.output();
    // Whatever happens below, no server outlives the test.
    const std::unique_ptr<pid_t, void (*)(pid_t*)> reaper(&server, [](pid_t* pid) { ::kill(*pid, SIGKILL); });
    XDisplay display(environmentOf(program));
    ASSERT_TRUE(display.connected());
    ASSERT_TRUE(waitFor([&] { return display.mainWindow().has_value(); }, startTimeout)) << run.output();

    // Ctrl-C in the terminal: the whole foreground group hears SIGINT.
    ::kill(-run.pid(), SIGINT);
    EXPECT_TRUE(run.finish(stopTimeout).has_value()) << run.output();
    EXPECT_TRUE(waitFor([&] { return gone(program) && gone(server); }, stopTimeout));
    const std::string output = run.output();
    EXPECT_EQ(output.find("X11 connection"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(socket)) << "the single-instance socket goes with the program";
}

TEST(HeadlessRoute, WithQuilleryRunningForTheUserItSaysWhereAndStartsNoServer)
{
    const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
    // The running one, started by the script where a platform is chosen: the script runs the
    // program there itself.
    auto elsewhere = noDisplay;
    elsewhere["QT_QPA_PLATFORM"] = "offscreen";
    RunScript live({QS_PROGRAM}, elsewhere, "live.out");
    ASSERT_TRUE(waitFor([&] { return answers(runtime / "quillery.socket"); }, startTimeout)) << live.output();

    RunScript run({QS_PROGRAM}, noDisplay);
    EXPECT_EQ(run.finish(startTimeout), 1) << run.output();
    const std::string output = run.output();
    EXPECT_NE(output.find("Quillery already runs for you, on Qt's \"offscreen\" platform (process "
                  + std::to_string(live.pid()) + ")"), std::string::npos) << output;
    EXPECT_NE(output.find("No VNC server was started"), std::string::npos) << output;
    for (const char* announced : {"port", "Password", "password", "ssh -L"})
        EXPECT_EQ(output.find(announced), std::string::npos) << announced << " in " << output;
    for (const auto& entry : fs::directory_iterator(runtime))
        EXPECT_NE(entry.path().filename().string().rfind("quillery-vnc.", 0), 0u) << entry.path();
    EXPECT_TRUE(running(live.pid())) << "the running one goes on";
}
