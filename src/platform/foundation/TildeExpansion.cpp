#include "platform/foundation/TildeExpansion.h"

#include "platform/foundation/GuiThreadDiskGuard.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace qs::TildeExpansion {

namespace {

// Room for one account record; getpwnam_r asks for more with ERANGE, and a record larger than
// the last size tried counts as no account.
constexpr size_t accountBufferStart = 1024;
constexpr size_t accountBufferLimit = 1 << 20;

std::optional<std::string> accountHome(const std::string* name)
{
    // The user database may be asked over the network (NSS, LDAP, SSSD).
    GuiThreadDiskGuard::check("user database lookup");
    for (size_t size = accountBufferStart; size <= accountBufferLimit; size *= 2) {
        std::vector<char> buffer(size);
        passwd record {};
        passwd* found = nullptr;
        const int failure = name ? ::getpwnam_r(name->c_str(), &record, buffer.data(), buffer.size(), &found)
                                 : ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found);
        if (failure == ERANGE)
            continue;
        if (failure != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/')
            return std::nullopt;
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::string> ownHome()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home);
    return accountHome(nullptr);
}

} // namespace

std::string expandingTildeInPath(const std::string& path)
{
    if (path.empty() || path[0] != '~')
        return path;
    const size_t slash = path.find('/');
    const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    // A name with a NUL byte cannot be an account; the C calls would read it cut short.
    if (name.find('\0') != std::string::npos)
        return path;
    const std::optional<std::string> home = name.empty() ? ownHome() : accountHome(&name);
    if (!home)
        return path;
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    // "/" as home with "/x" after it gives "/x", not "//x".
    if (*home == "/" && !rest.empty())
        return rest;
    return *home + rest;
}

QString expandingTildeInPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    return QString::fromStdString(expandingTildeInPath(path.toStdString()));
}

} // namespace qs::TildeExpansion
