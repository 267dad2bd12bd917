#include "info/ImmutableFlag.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qs {
namespace {

// The Locked box may only act on a regular file or a folder: a device node, a pipe or a socket
// is never opened (opening one can act), and a link is never followed.
TEST(ImmutableFlagTest, OnlyRegularFilesAndFoldersAreOpened)
{
    const test::TempDir temp;
    const std::string file = temp.write("file.txt", "x");
    const std::string pipe = temp / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string link = temp / "link";
    std::filesystem::create_symlink(file, link);
    const std::string socketPath = temp / "socket";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    const bool haveSocket = socketPath.size() < sizeof address.sun_path
        && ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;

    struct Case {
        std::string path;
        int refusal;
    };
    std::vector<Case> refused {{"/dev/null", EINVAL}, {pipe, EINVAL}, {link, ELOOP}, {temp / "missing", ENOENT}};
    if (haveSocket)
        refused.push_back({socketPath, EINVAL});
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ImmutableFlag::set(c.path, false), c.refusal);
        EXPECT_EQ(ImmutableFlag::read(c.path), std::nullopt);
    }
    ::close(listening);

    // A file and a folder are opened; whether their flag can be read is the file system's.
    for (const std::string& item : {file, temp.path()}) {
        SCOPED_TRACE(item);
        const std::optional<bool> flag = ImmutableFlag::read(item);
        if (!flag)
            continue;
        EXPECT_FALSE(*flag);
        EXPECT_EQ(ImmutableFlag::set(item, false), 0);
    }
}

} // namespace
} // namespace qs
