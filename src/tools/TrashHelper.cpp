// quillery-trash-helper: moves items into the calling user's own Trash with administrator
// rights. Run only through pkexec, which asks for an administrator's password every time and
// tells us the calling user in PKEXEC_UID.
//
//   quillery-trash-helper SOURCE DESTINATION [SOURCE DESTINATION ...]
//
// Every DESTINATION must be a free name directly inside the "files" folder of the user's home
// trash. For each pair the helper writes the item's .trashinfo first (exclusively, owned by
// the user) and then renames the item with RENAME_NOREPLACE: it never replaces, never copies,
// never deletes, never moves across devices and runs no shell. A refused or failed pair is one
// line on the error output; the others still run. Exit status: 0 when every pair moved, 1 when
// any did not, 2 for a call it will not run at all.
//
// Where the user's trash is: the home folder from the passwd entry of PKEXEC_UID, then
// .local/share/Trash. Every folder from the home folder down is opened without following a
// symbolic link, and the trash folders must belong to the user. For tests the data home can
// be given in QUILLERY_TRASH_HELPER_DATA_HOME; pkexec passes no such variable to the program
// it runs (it keeps only a fixed list), and it is ignored whenever the kernel marks this run
// as a secure execution (setuid or file capabilities) or the real and effective users differ,
// so only a caller who is already root can use it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kAllMoved = 0;
constexpr int kSomeFailed = 1;
constexpr int kRefusedCall = 2;
constexpr const char* kTestDataHomeVariable = "QUILLERY_TRASH_HELPER_DATA_HOME";
constexpr mode_t kInfoFileMode = 0600;

struct UserTrash {
    uid_t uid = 0;
    gid_t gid = static_cast<gid_t>(-1);
    std::string filesPath; // <data home>/Trash/files, as destinations must spell it
    int filesFd = -1;
    int infoFd = -1;
    dev_t device = 0;
};

void complain(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::optional<uid_t> callingUser()
{
    const char* text = std::getenv("PKEXEC_UID");
    if (!text || !*text)
        return std::nullopt;
    uid_t uid = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || uid > 100000000)
            return std::nullopt;
        uid = uid * 10 + uid_t(*c - '0');
    }
    return uid;
}

bool environmentMayBeTrusted()
{
    return getauxval(AT_SECURE) == 0 && getuid() == geteuid() && getgid() == getegid();
}

// Opens name below dirFd as a folder, never through a symbolic link.
int openFolder(int dirFd, const char* name)
{
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool ownedBy(int fd, uid_t uid, struct stat* status)
{
    return fstat(fd, status) == 0 && status->st_uid == uid;
}

// Finds and opens the user's trash folders, or says why not.
std::optional<UserTrash> openUserTrash(uid_t uid)
{
    UserTrash trash;
    trash.uid = uid;
    std::string dataHome;
    std::string start; // opened following links: the data home or the home folder from passwd
    std::vector<const char*> below; // folders under the start, opened without following links
    const char* override = environmentMayBeTrusted() ? std::getenv(kTestDataHomeVariable) : nullptr;
    if (override && *override == '/') {
        dataHome = withoutTrailingSlashes(override);
        start = dataHome;
    } else {
        const passwd* user = getpwuid(uid);
        if (!user || !user->pw_dir || user->pw_dir[0] != '/') {
            complain("the calling user has no home folder");
            return std::nullopt;
        }
        trash.gid = user->pw_gid;
        start = withoutTrailingSlashes(user->pw_dir);
        dataHome = (start == "/" ? "" : start) + "/.local/share";
        below = {".local", "share"};
    }
    int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    below.push_back("Trash");
    for (const char* name : below) {
        const int next = fd < 0 ? -1 : openFolder(fd, name);
        if (fd >= 0)
            close(fd);
        fd = next;
    }
    const std::string trashPath = (dataHome == "/" ? "" : dataHome) + "/Trash";
    struct stat status {};
    if (fd < 0 || !ownedBy(fd, uid, &status)) {
        complain(trashPath + " is not the user's own trash folder (missing, a symbolic link, or not theirs)");
        if (fd >= 0)
            close(fd);
        return std::nullopt;
    }
    trash.filesFd = openFolder(fd, "files");
    trash.infoFd = openFolder(fd, "info");
    close(fd);
    struct stat infoStatus {};
    if (trash.filesFd < 0 || trash.infoFd < 0 || !ownedBy(trash.filesFd, uid, &status)
        || !ownedBy(trash.infoFd, uid, &infoStatus)) {
        complain(trashPath + "/files or /info is not the user's own folder (missing, a symbolic link, or not theirs)");
        return std::nullopt;
    }
    trash.device = status.st_dev;
    trash.filesPath = trashPath + "/files";
    return trash;
}

// The name in the trash's files folder that destination names, or nothing when it names
// anything else.
std::optional<std::string> nameInTrash(const UserTrash& trash, const std::string& destination)
{
    const std::string prefix = trash.filesPath + "/";
    if (destination.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string name = destination.substr(prefix.size());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    return name;
}

// The original path, percent-encoded byte for byte as the .trashinfo format wants.
std::string percentEncoded(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-'
            || c == '_' || c == '.' || c == '~') {
            text += char(c);
        } else {
            text += '%';
            text += hex[c >> 4];
            text += hex[c & 15];
        }
    }
    return text;
}

std::string trashInfo(const std::string& original)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(original) + "\nDeletionDate=" + date + "\n";
}

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t count = write(fd, data.data() + done, data.size() - done);
        if (count <= 0)
            return false;
        done += size_t(count);
    }
    return true;
}

// Moves one item; answers whether it moved.
bool moveIntoTrash(const UserTrash& trash, const std::string& source, const std::string& destination)
{
    const auto name = nameInTrash(trash, destination);
    if (!name) {
        complain(destination + " is not a place in the user's trash");
        return false;
    }
    struct stat status {};
    if (fstatat(trash.filesFd, name->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        complain(destination + " already exists");
        return false;
    }
    if (source.empty() || source[0] != '/' || lstat(source.c_str(), &status) != 0) {
        complain(source + " no longer exists");
        return false;
    }
    if (status.st_dev != trash.device) {
        complain(source + " is on another volume than the Trash");
        return false;
    }
    const std::string infoName = *name + ".trashinfo";
    const int info = openat(trash.infoFd, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kInfoFileMode);
    if (info < 0) {
        complain(destination + (errno == EEXIST ? " already exists" : ": " + std::string(std::strerror(errno))));
        return false;
    }
    const bool written = writeAll(info, trashInfo(source)) && fchown(info, trash.uid, trash.gid) == 0;
    const int writeError = errno;
    close(info);
    if (!written) {
        unlinkat(trash.infoFd, infoName.c_str(), 0);
        complain(destination + ": " + std::strerror(writeError));
        return false;
    }
    if (renameat2(AT_FDCWD, source.c_str(), trash.filesFd, name->c_str(), RENAME_NOREPLACE) != 0) {
        const int moveError = errno;
        unlinkat(trash.infoFd, infoName.c_str(), 0);
        complain(source + ": " + std::strerror(moveError));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (argc - 1) % 2 != 0) {
        complain("usage: quillery-trash-helper SOURCE DESTINATION [SOURCE DESTINATION ...]");
        return kRefusedCall;
    }
    const auto uid = callingUser();
    if (!uid) {
        complain("PKEXEC_UID is not set: run through pkexec");
        return kRefusedCall;
    }
    const auto trash = openUserTrash(*uid);
    if (!trash)
        return kRefusedCall;
    int status = kAllMoved;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!moveIntoTrash(*trash, argv[i], argv[i + 1]))
            status = kSomeFailed;
    return status;
}
