/*
 * Builds the sidebar's list of favourite folders and keeps it in the Defaults store. readUserDirs
 * finds the user-dirs.dirs file and parseUserDirs turns its text into a map from key to folder;
 * defaults and load take that map to place the standard folders. load reads the stored list, or
 * answers with defaults when there is none or it is malformed, and adds the media folders once.
 * persist writes the form that load reads, so the two must agree on keys and types.
 */
#include "search/SidebarFavorites.h"

#include "model/SystemApplications.h"
#include "platform/foundation/Defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>

namespace qs::SidebarFavorites {

namespace {

struct DefaultFavorite {
    const char* name;
    const char* symbol;
    const char* userDirKey; // nullptr: not a user folder
};

// Sidebar order, between Home and Applications. The name is also the folder's name under home when
// the user's map has no entry: Movies becomes /home/ann/Movies.
constexpr DefaultFavorite defaultFavoriteRows[] = {
    {"Desktop", "menubar.dock.rectangle", "XDG_DESKTOP_DIR"},
    {"Documents", "doc", "XDG_DOCUMENTS_DIR"},
    {"Downloads", "arrow.down.circle", "XDG_DOWNLOAD_DIR"},
    {"Pictures", "photo.on.rectangle", "XDG_PICTURES_DIR"},
    {"Movies", "film", "XDG_VIDEOS_DIR"},
    {"Music", "music.note", "XDG_MUSIC_DIR"},
};

constexpr std::size_t userDirsLimit = 64 * 1024;

bool isMediaFavoriteName(const QString& name)
{
    return name == QLatin1String("Pictures") || name == QLatin1String("Movies") || name == QLatin1String("Music");
}

// A stored folder: the URL's percent form, which keeps every byte of the path, or a plain
// path as records written before hold it.
FileURL favoriteFolder(const QString& stored)
{
    if (const std::optional<FileURL> url = FileURL::fromAbsoluteString(stored))
        return FileURL::fromPath(url->path(), true);
    return FileURL::fromPath(stored, true);
}

} // namespace

std::map<QString, FileURL> parseUserDirs(std::string_view text, const FileURL& home)
{
    std::map<QString, FileURL> dirs;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline end is npos, and npos + 1 wraps to 0: substr would hand back the
        // same text and the loop would not end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        const std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        // The size check keeps a lone quote from serving as both the opening and the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        if (value.find('"') != std::string_view::npos || value.find('\\') != std::string_view::npos)
            continue;
        std::string path;
        constexpr std::string_view homePrefix = "$HOME";
        if (value.substr(0, homePrefix.size()) == homePrefix) {
            const std::string_view rest = value.substr(homePrefix.size());
            // $HOME/Music goes on, $HOMEwork does not: there the variable's name would be a longer
            // one.
            if (!rest.empty() && rest.front() != '/')
                continue;
            path = home.path() + std::string(rest);
        } else if (!value.empty() && value.front() == '/') {
            path = std::string(value);
        } else {
            continue;
        }
        if (path.find('\0') != std::string::npos)
            continue;
        // Set to the home folder itself, however it is spelt ("//home/ann/", "$HOME/."): the
        // folder is turned off.
        const FileURL folder = FileURL::fromPath(path, true).standardized();
        if (folder.path() == home.standardized().path())
            continue;
        // A later usable line for the same key replaces the earlier one.
        dirs.insert_or_assign(QString::fromUtf8(key.data(), qsizetype(key.size())), folder);
    }
    return dirs;
}

std::map<QString, FileURL> readUserDirs(const FileURL& home)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // When the variable is unset, empty or relative, it does not count and .config under the given
    // home is used.
    if (!config.startsWith(QLatin1Char('/')))
        config = QString::fromStdString(home.path()) + QStringLiteral("/.config");
    const QByteArray path = (config + QStringLiteral("/user-dirs.dirs")).toLocal8Bit();
    // A regular file only, opened without blocking: a FIFO or device there must not hold the
    // caller, and an oversized file is not ours.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat info {};
    QByteArray text;
    // Checked on the open descriptor, so the file tested is the file read. When a check or the
    // read fails the text ends up empty, which parses to no folders.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= off_t(userDirsLimit)) {
        text.resize(qsizetype(userDirsLimit));
        const ssize_t count = ::read(descriptor, text.data(), userDirsLimit);
        text.resize(count > 0 ? qsizetype(count) : 0);
    }
    ::close(descriptor);
    return parseUserDirs(std::string_view(text.constData(), std::size_t(text.size())), home);
}

std::vector<SidebarItem> defaults(const FileURL& home, const std::map<QString, FileURL>& userDirs)
{
    std::vector<SidebarItem> items {{QStringLiteral("Home"), QStringLiteral("house"), home}};
    for (const DefaultFavorite& row : defaultFavoriteRows) {
        const auto found = userDirs.find(QString::fromUtf8(row.userDirKey));
        const FileURL url = found != userDirs.end() ? found->second : home.appendingPathComponent(std::string(row.name), true);
        items.push_back({QString::fromUtf8(row.name), QString::fromUtf8(row.symbol), url});
    }
    // The desktop's applications, the user's own folder shown merged with the system's.
    items.push_back({QStringLiteral("Applications"), QStringLiteral("app.dashed"),
        SystemApplications::desktopFolders().front()});
    return items;
}

std::vector<SidebarItem> load(
    Defaults& store, const FileURL& home, const std::map<QString, FileURL>& userDirs, bool userDirsKnown)
{
    const auto array = store.arrayValue(favoritesKey);
    if (!array)
        return defaults(home, userDirs);
    // First pass: one element that is no dictionary, or one value that is no string, gives the
    // defaults for the whole list. It must finish before the second pass, which dereferences these
    // results unchecked.
    for (const DefaultsValue& element : *array) {
        const auto* dictionary = element.get<DefaultsDictionary>();
        if (!dictionary)
            return defaults(home, userDirs);
        for (const auto& [key, value] : *dictionary)
            if (!value.get<QString>())
                return defaults(home, userDirs);
    }
    std::vector<SidebarItem> items;
    for (const DefaultsValue& element : *array) {
        const auto& dictionary = *element.get<DefaultsDictionary>();
        const auto name = dictionary.find(QStringLiteral("name"));
        const auto path = dictionary.find(QStringLiteral("path"));
        const auto symbol = dictionary.find(QStringLiteral("symbol"));
        // Unlike a wrong type, a missing key costs only this one row.
        if (name == dictionary.end() || path == dictionary.end() || symbol == dictionary.end())
            continue;
        items.push_back({*name->second.get<QString>(), *symbol->second.get<QString>(),
            favoriteFolder(*path->second.get<QString>())});
    }
    // Done once per store: the flag keeps media rows from returning after the user removes them.
    // While the user folders are unknown the flag stays unset, so a later call can still add them
    // at the right paths.
    if (userDirsKnown && !store.boolValue(mediaAddedKey).value_or(false)) {
        store.set(mediaAddedKey, true);
        std::vector<SidebarItem> media;
        // Compared by path, not name, so a folder already listed under another title is not added
        // twice.
        for (SidebarItem& item : defaults(home, userDirs))
            if (isMediaFavoriteName(item.name)
                && std::none_of(items.begin(), items.end(),
                    [&](const SidebarItem& loaded) { return loaded.url.path() == item.url.path(); }))
                media.push_back(std::move(item));
        auto at = std::find_if(items.begin(), items.end(),
            [](const SidebarItem& item) { return item.name == QLatin1String("Downloads"); });
        // Home, Downloads, Work becomes Home, Downloads, Pictures, Movies, Music, Work. Without
        // Downloads they go last, as end() + 1 would be invalid.
        items.insert(at == items.end() ? items.end() : at + 1, media.begin(), media.end());
        persist(store, items);
    }
    return items;
}

// Replaces the whole stored list. load needs all three keys in each row and a string under each,
// so a change of format here must be matched there.
void persist(Defaults& store, const std::vector<SidebarItem>& items)
{
    DefaultsArray array;
    array.reserve(items.size());
    for (const SidebarItem& item : items)
        array.push_back(DefaultsDictionary {
            {QStringLiteral("name"), item.name},
            {QStringLiteral("path"), FileURL::fromPath(item.url.path(), true).absoluteQString()},
            {QStringLiteral("symbol"), item.symbol},
        });
    // The store writes its file in the background soon after; the pane never waits on it.
    store.set(favoritesKey, std::move(array));
}

} // namespace qs::SidebarFavorites
