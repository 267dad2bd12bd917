/*
 * Gives tests a folder of their own and small helpers to fill and read it. The constructor creates
 * the folder, write() and mkdir() add to it, and the destructor removes it all.
 */
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <cstdlib>

namespace qs::test {

TempDir::TempDir(const std::string& base)
{
    // mkdtemp() replaces the six X characters in place, so the string holds the real path
    // afterwards.
    std::string pattern = base + "/quillery-test.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed under " + base);
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& relativePath, const std::string& contents) const
{
    const std::filesystem::path path = path_ + "/" + relativePath;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the contents are flushed before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

std::string TempDir::mkdir(const std::string& relativePath) const
{
    const std::string path = path_ + "/" + relativePath;
    std::filesystem::create_directories(path);
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields an empty string, just like an empty file.
    out << in.rdbuf();
    return out.str();
}

std::string fixturePath(const std::string& relativePath)
{
    return std::string(QS_FIXTURES_DIR) + "/" + relativePath;
}

} // namespace qs::test
