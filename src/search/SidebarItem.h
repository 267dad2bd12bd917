#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <vector>

namespace qs {

// One favourite of the sidebar: its name, its symbol and its folder (or file).
struct SidebarItem {
    QString name;
    QString symbol;
    FileURL url;
    // Compared by path, so a folder URL and a file URL of one path are one favourite.
    friend bool operator==(const SidebarItem& a, const SidebarItem& b)
    {
        return a.name == b.name && a.symbol == b.symbol && a.url.path() == b.url.path();
    }

    // The symbol of a folder by its name ("doc" for anything that is not a folder).
    static QString iconSymbol(const FileURL& url);
    // The symbol for a folder by its name alone, without asking the disk: for rows listed as
    // folders.
    static QString folderSymbol(const FileURL& url);
};

} // namespace qs
