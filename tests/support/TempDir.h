#pragma once

#include "platform/foundation/FileURL.h"

#include <string>

namespace qs::test {

// A temporary folder under /tmp, removed with everything in it when the object goes away.
class TempDir {
public:
    explicit TempDir(const std::string& base = "/tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    FileURL url() const { return FileURL::fromPath(path_, true); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file (creating parent folders) and returns its path.
    std::string write(const std::string& relativePath, const std::string& contents = {}) const;
    std::string mkdir(const std::string& relativePath) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);
std::string fixturePath(const std::string& relativePath);

} // namespace qs::test
