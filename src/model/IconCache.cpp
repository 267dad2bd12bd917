#include "model/IconCache.h"

#include "model/FileItem.h"
#include "model/SystemApplications.h"
#include "platform/desktop/ApplicationIconFiles.h"
#include "platform/foundation/Tasks.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>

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

// An application's icon is looked up at this size: the largest an item is drawn at in the
// icon grid and the gallery's filmstrip at their usual sizes; smaller views scale it down.
constexpr int applicationIconPixels = 128;

// Reads the application's desktop entry and its icon's image in the background and puts the
// icon in place of the entry file's.
void readApplicationIcon(const QByteArray& key, const FileURL& url)
{
    const ApplicationIconFiles::Search search = ApplicationIconFiles::Search::current(applicationIconPixels);
    Tasks::shared().run(
        &state().answers,
        [url, search](const CancellationToken&) {
            const std::optional<DesktopEntry> application = SystemApplications::application(url);
            return application ? ApplicationIconFiles::load(application->icon, search) : QImage();
        },
        [key](const QImage& image) {
            const auto found = state().reading.find(key);
            if (found == state().reading.end())
                return;
            const std::vector<ChangeHandler> handlers = std::move(found.value());
            state().reading.erase(found);
            if (image.isNull())
                return;
            keep(key, QIcon(QPixmap::fromImage(image)));
            for (const ChangeHandler& handler : handlers)
                handler();
        });
}

// Answers with the icon at hand and starts the read that may give a better one, whose
// handlers run when it comes.
QIcon iconWhileReading(const QByteArray& key, const QIcon& atHand, ChangeHandler onChange,
    const std::function<void()>& startReading)
{
    keep(key, atHand);
    const bool started = state().reading.contains(key);
    std::vector<ChangeHandler>& handlers = state().reading[key];
    if (onChange)
        handlers.push_back(std::move(onChange));
    if (!started)
        startReading();
    return atHand;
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
    const std::optional<QString> byName = FileIcons::typeByName(url.path());
    if (SystemApplications::isApplicationEntry(url))
        return iconWhileReading(key, FileIcons::icon(type, byName.value_or(QString())), std::move(onChange),
            [&] { readApplicationIcon(key, url); });
    if (byName) {
        const QIcon document = FileIcons::icon(type, *byName);
        keep(key, document);
        return document;
    }
    return iconWhileReading(key, FileIcons::icon(type), std::move(onChange), [&] { readType(key, url.path()); });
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
