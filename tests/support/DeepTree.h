#pragma once

#include <string>

namespace qs::test {

// A chain of folders inside `base`, made one level at a time relative to the level above (so
// its path may be longer than the kernel takes whole): `levels` folders of a `nameLength`-byte
// name each. Removed with everything in it when the object goes away.
class DeepTree {
public:
    DeepTree(const std::string& base, int levels, size_t nameLength);
    ~DeepTree();
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // The deepest folder of the chain.
    const std::string& path() const { return path_; }
    // The name every level has.
    const std::string& levelName() const { return name_; }
    // Makes a folder inside the deepest one (and its own children, "a/b" style), or a file
    // with `contents` when `contents` is given; answers its path.
    std::string mkdir(const std::string& relativePath) const;
    std::string write(const std::string& name, const std::string& contents) const;

private:
    std::string base_;
    std::string name_;
    std::string path_;
};

} // namespace qs::test
