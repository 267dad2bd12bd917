#include "search/SidebarItem.h"

#include <sys/stat.h>

namespace qs {

std::vector<SidebarItem> defaultFavorites(const FileURL& home)
{
    std::vector<SidebarItem> items{{QStringLiteral("Home"), QStringLiteral("house"), home}};
    const std::pair<const char*, const char*> folders[] = {
        {"Desktop", "menubar.dock.rectangle"}, {"Documents", "doc"}, {"Downloads", "arrow.down.circle"}};
    for (const auto& [name, symbol] : folders) {
        const FileURL url = home.appendingPathComponent(std::string(name), true);
        struct stat info {};
        if (::stat(url.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            items.push_back({QString::fromUtf8(name), QString::fromUtf8(symbol), url});
    }
    return items;
}

} // namespace qs
