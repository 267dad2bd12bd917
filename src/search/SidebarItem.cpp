/*
 * Picks a sidebar row's symbol from the last component of its URL, looked up in a fixed name
 * table; one entry point first asks the disk whether the URL is a folder at all, the other goes by
 * the name alone.
 */
#include "search/SidebarItem.h"

#include "model/FolderLink.h"

#include <map>

namespace qs {

QString SidebarItem::iconSymbol(const FileURL& url)
{
    // When the traits can't be had, as the empty optional shows, the item is treated as a folder
    // and still gets a symbol by name.
    if (const auto traits = FolderLink::traits(url); traits && !traits->isDirectory)
        return QStringLiteral("doc");
    return folderSymbol(url);
}

QString SidebarItem::folderSymbol(const FileURL& url)
{
    // Whole lower-cased names only.
    static const std::map<QString, QString> byName = [] {
        // Keys must be lower case, since the lookup lowers the folder's name before searching.
        const std::pair<const char*, const char*> rows[] = {
            {"desktop", "menubar.dock.rectangle"}, {"documents", "doc"}, {"downloads", "arrow.down.circle"},
            {"pictures", "photo.on.rectangle"}, {"photos", "photo.on.rectangle"}, {"music", "music.note"},
            {"itunes", "music.note"}, {"movies", "film"}, {"videos", "film"}, {"public", "person.2"},
            {"library", "books.vertical"}, {"applications", "app.dashed"}, {"apps", "app.dashed"},
            {"developer", "chevron.left.forwardslash.chevron.right"},
            {"development", "chevron.left.forwardslash.chevron.right"},
            {"dev", "chevron.left.forwardslash.chevron.right"}, {"projects", "chevron.left.forwardslash.chevron.right"},
            {"code", "chevron.left.forwardslash.chevron.right"}, {"src", "chevron.left.forwardslash.chevron.right"},
            {"github", "chevron.left.forwardslash.chevron.right"}, {"git", "chevron.left.forwardslash.chevron.right"},
            {"sites", "globe"},
        };
        std::map<QString, QString> table;
        for (const auto& [name, symbol] : rows)
            table.emplace(QString::fromUtf8(name), QString::fromUtf8(symbol));
        return table;
    }();
    // "Downloads" becomes "downloads" and gives "arrow.down.circle"; "Downloads 2" matches no key
    // and gives "folder".
    const auto found = byName.find(url.lastPathComponentDisplay().toLower());
    return found != byName.end() ? found->second : QStringLiteral("folder");
}

} // namespace qs
