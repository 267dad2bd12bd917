/*
 * Builds the files and folders that copy tests work on, and measures the disk space a file takes.
 * makeSampleTree() creates every entry first and sets fixed times last, since later writes would
 * change them.
 */
#include "support/SampleTrees.h"

#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace qs::test {

namespace {

void setTimes(const std::string& path, long seconds, long nanoseconds)
{
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

void writeLargeFile(const std::string& path, size_t size)
{
    std::vector<char> data(size);
    // The fixed, nonzero start makes the bytes the same on every run. A state of zero would stay
    // zero through the shifts and fill the file with zeros.
    uint32_t state = 2463534242u;
    for (char& byte : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as a failure too, so a file left behind without an exception has its
    // full size.
    if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size()))
        throw std::runtime_error("cannot write " + path);
    ::close(fd);
}

void writeSparseFile(const std::string& path)
{
    constexpr off_t mebibyte = off_t(1) << 20;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    const std::string run(8192, 'd');
    // Writing at set offsets leaves the ranges between them unwritten: the first run ends at 8192
    // and the next starts at 5 MiB, with a hole between on file systems that support them.
    for (const off_t at : {off_t(0), 5 * mebibyte, 9 * mebibyte + 4096})
        if (::pwrite(fd, run.data(), run.size(), at) != ssize_t(run.size()))
            throw std::runtime_error("cannot write " + path);
    // ftruncate() extends the file to 16 MiB without writing data. fsync() makes the file system
    // settle its delayed allocation, so a block count read afterwards is meaningful.
    if (::ftruncate(fd, 16 * mebibyte) != 0 || ::fsync(fd) != 0)
        throw std::runtime_error("cannot write " + path);
    ::close(fd);
}

long long allocatedBytes(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return -1;
    // On Linux st_blocks counts units of 512 bytes whatever the file system's block size, so 8
    // blocks are 4096 bytes.
    return static_cast<long long>(status.st_blocks) * 512;
}

void makeSampleTree(const std::string& path, size_t bigFileSize)
{
    ::mkdir(path.c_str(), 0755);
    ::mkdir((path + "/Photos").c_str(), 0750);
    ::mkdir((path + "/Photos/empty").c_str(), 0700);
    writeLargeFile(path + "/Photos/big.raw", bigFileSize);
    const int fd = ::open((path + "/notes.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
    ::write(fd, "hello\n", 6);
    ::close(fd);
    ::setxattr((path + "/notes.txt").c_str(), "user.comment", "kept", 4, 0);
    ::close(::open((path + "/Photos/empty.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    const std::string odd = path + "/Photos/caf\xe9.txt"; // Latin-1, not UTF-8
    ::close(::open(odd.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0604));
    ::symlink("big.raw", (path + "/Photos/link").c_str());
    ::symlink("/nonexistent/target", (path + "/dangling").c_str());
    ::chmod((path + "/notes.txt").c_str(), 04750 & 0777);
    setTimes(path + "/notes.txt", 1'600'000'000, 123'456'789);
    setTimes(path + "/Photos/big.raw", 1'500'000'000, 1);
    setTimes(path + "/Photos/link", 1'400'000'000, 5);
    setTimes(path + "/Photos/empty.dat", 1'200'000'000, 9);
    setTimes(odd, 1'100'000'000, 11);
    setTimes(path + "/dangling", 1'000'000'000, 13);
    // Comes after every entry in the folder exists, because adding one updates the folder's
    // modification time.
    setTimes(path + "/Photos", 1'300'000'000, 7);
}

} // namespace qs::test
