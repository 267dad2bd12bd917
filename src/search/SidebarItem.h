#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <vector>

namespace qs {

class Defaults;

// One favourite of the sidebar: its name, its symbol and its folder.
struct SidebarItem {
    QString name;
    QString symbol;
    FileURL url;
    friend bool operator==(const SidebarItem&, const SidebarItem&) = default;
};

// The favourites shown when none are stored: Home, Desktop, Documents and Downloads, those
// that exist.
std::vector<SidebarItem> defaultFavorites(const FileURL& home);

} // namespace qs
