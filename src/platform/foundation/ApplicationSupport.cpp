/*
 * Works out where application data belongs from the environment, falling back from the XDG
 * variable to the home folder; it only forms paths.
 */
#include "platform/foundation/ApplicationSupport.h"

#include <cstdlib>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace qs::ApplicationSupport {

namespace {

std::string homeFolder()
{
    // An unset, empty or relative HOME is passed over for the user's password database entry.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

FileURL dataHome()
{
    // The XDG rule: a relative value is invalid and is ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/')
        return FileURL::fromPath(std::string(dataHome), true);
    return FileURL::fromPath(homeFolder() + "/.local/share", true);
}

FileURL folder(const QString& identifier)
{
    return dataHome().appendingPathComponent(identifier, true);
}

} // namespace qs::ApplicationSupport
