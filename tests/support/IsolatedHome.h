#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace qs::test {

// Points HOME and the XDG folders at a fresh temporary folder (made from the mkdtemp pattern)
// and selects the offscreen platform, so a program that launches the application touches no
// real settings and needs no display. Call before the QApplication exists. The folder made,
// or nothing when it could not be made.
inline std::optional<std::string> isolateHome(std::string pattern)
{
    const char* home = ::mkdtemp(pattern.data());
    if (!home)
        return std::nullopt;
    const std::string root = home;
    for (const char* sub : {"/config", "/data", "/cache", "/runtime"})
        std::filesystem::create_directory(root + sub);
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return root;
}

} // namespace qs::test
