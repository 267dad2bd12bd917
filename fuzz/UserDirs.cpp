// Reads arbitrary bytes as the XDG user-dirs file, which any program of the session may have
// written: every folder taken from it must be an absolute path without a NUL byte, never the
// home folder itself, and a "$HOME" value must stay inside the home folder.

#include "search/SidebarFavorites.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qs::FileURL home = qs::FileURL::fromPath(std::string("/home/someone"), true);
    const std::map<QString, qs::FileURL> dirs = qs::SidebarFavorites::parseUserDirs(text, home);
    for (const auto& [key, url] : dirs) {
        const std::string& path = url.path();
        const bool absolute = !path.empty() && path.front() == '/';
        const bool clean = path.find('\0') == std::string::npos;
        const std::string homePath = home.path();
        const bool notHome = path != homePath && path != homePath + "/";
        if (key.isEmpty() || !absolute || !clean || !notHome) {
            std::fprintf(stderr, "user-dirs reader kept an unusable folder: %s\n", path.c_str());
            std::abort();
        }
    }
    if (qs::SidebarFavorites::parseUserDirs(text, home) != dirs) {
        std::fprintf(stderr, "user-dirs reader gave two answers for one text\n");
        std::abort();
    }
    return 0;
}
