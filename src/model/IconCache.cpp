#include "model/IconCache.h"

#include "model/FileItem.h"
#include "platform/foundation/Tasks.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>

#include <vector>

namespace qs::IconCache {

namespace {

struct State {
    QCache<QByteArray, QIcon> icons {countLimit};
    // Documents whose first bytes are being read, with whoever asked to hear of a better icon.
    QHash<QByteArray, std::vector<ChangeHandler>> reading;
    // Owns the background reads' answers: they arrive while the cache lives, which is always.
    QObject answers;
};

State& state()
{
    static auto* cache = new State;
    return *cache;
}

// The type's mark first, then the path's bytes: one key per (type, path) pair.
QByteArray keyOf(const FileURL& url, FileIcons::ItemType type)
{
    QByteArray key;
    key.reserve(qsizetype(url.path().size()) + 1);
    key.append(char('0' + int(type)));
    key.append(url.path().data(), qsizetype(url.path().size()));
    return key;
}

void keep(const QByteArray& key, const QIcon& icon)
{
    state().icons.insert(key, new QIcon(icon));
}

// Reads the document's first bytes in the background and puts the icon of the type they give
// in place of the generic one.
void readType(const QByteArray& key, const std::string& path)
{
    Tasks::shared().run(
        &state().answers, [path](const CancellationToken&) { return FileIcons::typeByContent(path); },
        [key](const QString& type) {
            const auto found = state().reading.find(key);
            if (found == state().reading.end())
                return; // forgotten meanwhile: a new request reads again
            const std::vector<ChangeHandler> handlers = std::move(found.value());
            state().reading.erase(found);
            keep(key, FileIcons::icon(FileIcons::ItemType::document, type));
            for (const ChangeHandler& handler : handlers)
                handler();
        });
}

} // namespace

QIcon icon(const FileURL& url, FileIcons::ItemType type, ChangeHandler onChange)
{
    const QByteArray key = keyOf(url, type);
    if (const QIcon* cached = state().icons.object(key)) {
        if (onChange)
            if (const auto found = state().reading.find(key); found != state().reading.end())
                found.value().push_back(std::move(onChange));
        return *cached;
    }
    if (type == FileIcons::ItemType::folder) {
        const QIcon folder = FileIcons::icon(type);
        keep(key, folder);
        return folder;
    }
    if (const std::optional<QString> byName = FileIcons::typeByName(url.path())) {
        const QIcon document = FileIcons::icon(type, *byName);
        keep(key, document);
        return document;
    }
    const QIcon generic = FileIcons::icon(type);
    keep(key, generic);
    const bool started = state().reading.contains(key);
    std::vector<ChangeHandler>& handlers = state().reading[key];
    if (onChange)
        handlers.push_back(std::move(onChange));
    if (!started)
        readType(key, url.path());
    return generic;
}

QIcon icon(const FileItem& item, ChangeHandler onChange)
{
    return icon(item.url, item.isDirectory ? FileIcons::ItemType::folder : FileIcons::ItemType::document,
        std::move(onChange));
}

QIcon icon(const FileURL& url, ChangeHandler onChange)
{
    return icon(url, url.hasDirectoryPath() ? FileIcons::ItemType::folder : FileIcons::ItemType::document,
        std::move(onChange));
}

void removeAll()
{
    state().icons.clear();
    state().reading.clear();
}

bool isReading(const FileURL& url)
{
    return state().reading.contains(keyOf(url, FileIcons::ItemType::document));
}

} // namespace qs::IconCache
