/*
 * Builds an index of the installed applications and the MIME types they open, and keeps it current
 * while the program runs. DesktopApplicationIndex::read does the disk work in a background task;
 * DesktopApplications then swaps the finished index in, renews its inotify watches, emits
 * indexChanged and runs the callbacks that waited. A watch that fires calls reload(), which closes
 * the circle. The flags m_loading and m_loadAgain keep at most one read under way. Queries go to a
 * finished index, which is never changed in place, and launching goes through the workspace
 * launcher.
 */
#include "platform/desktop/DesktopApplications.h"

#include "platform/foundation/GuiThreadDiskGuard.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/foundation/Tasks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <utility>
#include <cstdlib>

#include <sys/inotify.h>
#include <unistd.h>

namespace qs {

namespace {

// An unset or empty variable gives the fallback. Relative folders are dropped and the order is
// kept, as it is the order of importance: "/opt/share/:rel:/usr/share" gives /opt/share and
// /usr/share.
QStringList environmentFolders(const char* variable, const QString& fallback)
{
    const char* value = std::getenv(variable);
    const QString text = value && *value ? QString::fromLocal8Bit(value) : fallback;
    QStringList folders;
    for (const QString& folder : text.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    return folders;
}

// An empty name counts as installed, so an entry without a TryExec value is not filtered out by
// read().
bool isInstalledProgram(const QString& program)
{
    if (program.isEmpty())
        return true;
    if (QDir::isAbsolutePath(program))
        return ::access(QFile::encodeName(program).constData(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    const QString searchPath = path ? QString::fromLocal8Bit(path) : QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    for (const QString& folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QByteArray candidate = QFile::encodeName(folder + QLatin1Char('/') + program);
        if (::access(candidate.constData(), X_OK) == 0)
            return true;
    }
    return false;
}

QStringList desktopIdList(const QString& value)
{
    QStringList ids;
    for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!id.trimmed().isEmpty())
            ids << id.trimmed();
    return ids;
}

} // namespace

DesktopApplicationIndex::Folders DesktopApplicationIndex::Folders::fromEnvironment()
{
    const QString home = QDir::homePath();
    const QStringList configHome = environmentFolders("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    const QStringList configDirs = environmentFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    const QStringList dataHome = environmentFolders("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    const QStringList dataDirs = environmentFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    Folders folders;
    // A home variable names a single folder, so only its first part counts. The lists of the
    // config folders go in before those of the data folders below, and read() lets earlier lists
    // overrule later ones.
    for (const QString& folder : configHome.mid(0, 1) + configDirs)
        folders.mimeappsLists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder : dataHome.mid(0, 1) + dataDirs) {
        folders.applications << folder + QStringLiteral("/applications");
        folders.mimeappsLists << folder + QStringLiteral("/applications/mimeapps.list");
    }
    return folders;
}

DesktopApplicationIndex DesktopApplicationIndex::read(const Folders& folders, const QStringList& languages)
{
    GuiThreadDiskGuard::check("read of the desktop entries");
    DesktopApplicationIndex index;
    QSet<QString> seenIds;

    // The entries, the most important folder first; the same id further down is hidden.
    for (const QString& folder : folders.applications) {
        QStringList files;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // Directory order is the file system's: sort, so the index is the same every time.
        std::sort(files.begin(), files.end());
        for (const QString& path : files) {
            // The id is the path below the folder with slashes turned into dashes:
            // kde/viewer.desktop becomes kde-viewer.desktop. The cut relies on the folder having
            // no trailing slash.
            QString id = path.mid(folder.size() + 1);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seenIds.contains(id))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // At most the first 1 MiB is parsed, so a huge file cannot fill the memory.
            std::optional<DesktopEntry> entry = DesktopEntry::parse(file.read(1 << 20), languages);
            if (!entry)
                continue;
            // The id is taken before the checks below, so a hidden entry in the user's folder also
            // hides the system's entry of that id. A file that could not be read or parsed takes
            // no id, and a later folder may still supply it.
            seenIds.insert(id);
            if (entry->hidden || entry->noDisplay || !isInstalledProgram(entry->tryExec))
                continue;
            entry->id = id;
            entry->filePath = path;
            // Positions stay valid because the vector only grows at its end; the insert must come
            // before the push_back, while the size is still the new entry's position.
            index.m_indexById.insert(id, int(index.m_applications.size()));
            index.m_applications.push_back(std::move(*entry));
        }
    }

    // The associations of the lists, most important first: a list's removals hide what the
    // lists after it (and the entries themselves) add.
    QHash<QString, QSet<QString>> removed;
    for (const QString& listPath : folders.mimeappsLists) {
        QFile file(listPath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString group;
        // Removals are gathered apart and applied once the whole list is read, so they do not
        // touch what the same list adds, wherever its groups stand. If the user's list removes
        // b.desktop for text/plain, a system list that adds it later is ignored.
        QHash<QString, QStringList> removedHere;
        for (const QByteArray& rawLine : file.read(1 << 20).split('\n')) {
            const QString line = QString::fromUtf8(rawLine).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                group = line.mid(1, line.size() - 2);
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals <= 0)
                continue;
            const QString mimeType = line.left(equals).trimmed();
            const QStringList ids = desktopIdList(line.mid(equals + 1));
            if (group == QStringLiteral("Added Associations") || group == QStringLiteral("Default Applications")) {
                // Both groups feed one list in the order of their lines, and an id already there
                // keeps its earlier, more important place. The id may belong to no indexed
                // application; applicationsFor() skips those.
                QStringList& associated = index.m_associations[mimeType];
                for (const QString& id : ids)
                    if (!removed.value(mimeType).contains(id) && !associated.contains(id))
                        associated << id;
            } else if (group == QStringLiteral("Removed Associations")) {
                removedHere[mimeType] << ids;
            }
        }
        for (auto it = removedHere.cbegin(); it != removedHere.cend(); ++it)
            for (const QString& id : it.value())
                removed[it.key()].insert(id);
    }
    // What the entries declare themselves comes last, behind every choice made in the lists, in
    // the order the entries were indexed.
    for (const DesktopEntry& entry : index.m_applications)
        for (const QString& mimeType : entry.mimeTypes) {
            QStringList& associated = index.m_associations[mimeType];
            if (!removed.value(mimeType).contains(entry.id) && !associated.contains(entry.id))
                associated << entry.id;
        }
    return index;
}

// Expects the most specific type first, as mimeTypesOf() gives it, and keeps that order in the
// result. An application found under several types appears once: with a for the type itself and b,
// a for its parent, the result is a, b.
std::vector<DesktopEntry> DesktopApplicationIndex::applicationsFor(const QStringList& mimeTypeAndParents) const
{
    std::vector<DesktopEntry> found;
    QSet<QString> taken;
    for (const QString& mimeType : mimeTypeAndParents)
        for (const QString& id : m_associations.value(mimeType)) {
            const auto at = m_indexById.constFind(id);
            if (at == m_indexById.constEnd() || taken.contains(id))
                continue;
            taken.insert(id);
            found.push_back(m_applications[size_t(*at)]);
        }
    return found;
}

QStringList DesktopApplicationIndex::mimeTypesOf(const std::string& path, bool isDirectory)
{
    if (isDirectory)
        return {QStringLiteral("inode/directory")};
    static const QMimeDatabase database;
    // Matching by extension leaves the file's content unread, so the answer rests on the name
    // alone.
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
    QStringList types {type.name()};
    types << type.allAncestors();
    return types;
}

DesktopApplications& DesktopApplications::shared()
{
    // Never deleted, so no destructor runs at exit when the services it uses may already be gone.
    static DesktopApplications* instance = new DesktopApplications;
    return *instance;
}

DesktopApplications::DesktopApplications(QObject* parent) : QObject(parent) { }

void DesktopApplications::load()
{
    if (m_loading || m_loaded)
        return;
    reload();
}

// When the index is already there, `then` runs before this call returns; otherwise it is queued
// until the read ends, whether that succeeds or fails.
void DesktopApplications::whenLoaded(QObject* context, std::function<void()> then)
{
    load();
    if (!m_loading) {
        then();
        return;
    }
    m_waiting.emplace_back(context, std::move(then));
}

void DesktopApplications::reload()
{
    // Calls made during a read are folded into one: five change events while it runs cause a
    // single further read, which sees all of them.
    if (m_loading) {
        m_loadAgain = true;
        return;
    }
    m_loading = true;
    // The folders are settled here and copied into the task, so the background work touches no
    // member of this object.
    const DesktopApplicationIndex::Folders folders = m_folders.value_or(DesktopApplicationIndex::Folders::fromEnvironment());
    struct Read {
        DesktopApplicationIndex index;
        std::set<WatchedPlace> places; // what to watch for the folders and lists
    };
    Tasks::shared().run(
        this,
        [folders](const CancellationToken&) {
            Read read {DesktopApplicationIndex::read(folders, DesktopEntry::userLanguages()), {}};
            for (const QString& path : folders.applications + folders.mimeappsLists)
                read.places.insert(placeToWatch(path));
            return read;
        },
        [this](Read read) {
            // A new index replaces the old one whole, so whoever still holds the previous pointer
            // keeps a consistent view.
            m_index = std::make_shared<const DesktopApplicationIndex>(std::move(read.index));
            // The flags change before the signal and the callbacks, so a whenLoaded() call made
            // from one of them is answered at once instead of being queued.
            m_loading = false;
            m_loaded = true;
            watch(read.places);
            emit indexChanged();
            runWaiting();
            if (m_loadAgain) {
                // Cleared before the new read starts; left set, it would make every read start
                // another.
                m_loadAgain = false;
                reload();
            }
        },
        [this](std::exception_ptr) {
            // The old index and m_loaded stay as they were. If no read has succeeded yet, the next
            // load() tries again.
            m_loading = false;
            runWaiting();
        });
}

void DesktopApplications::runWaiting()
{
    // The list is moved out first, as a callback may call whenLoaded() and add to m_waiting while
    // this loop runs.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& [context, then] : waiting)
        if (context)
            then();
}

// With /home/u/.config present but no mimeapps.list in it, the list's path gives {/home/u/.config,
// true}; an existing path gives itself and false. Missing places that share a nearest folder give
// equal pairs, which the set in reload() merges.
DesktopApplications::WatchedPlace DesktopApplications::placeToWatch(const QString& path)
{
    // A folder or list made after launch is seen being made in the nearest folder that is
    // there; the read that follows then watches the place itself.
    QString place = path;
    while (!QFileInfo::exists(place)) {
        const QString parent = QFileInfo(place).path();
        // The root is its own parent, so the climb must stop here or never end.
        if (parent == place)
            break;
        place = parent;
    }
    return {place, place != path};
}

void DesktopApplications::watch(const std::set<WatchedPlace>& places)
{
    // Entries made, removed or renamed in a folder, and a list written in place or replaced;
    // of a folder that stands in for one not made yet, only what is made in it.
    const std::uint32_t changes = InotifyService::folderEvents | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
    const std::uint32_t arrivals = IN_CREATE | IN_MOVED_TO;
    // A place no longer wanted is let go of: the folder it stood in for exists now, or the
    // folder watched went away (to be watched again through its parent once it is back).
    std::erase_if(m_watches, [&](const auto& watched) { return !places.count(watched.first); });
    // A place that appeared after the first read may have changed again between the read that
    // found it and its watch: it is read once more when the watch is in place.
    const bool readWhenInPlace = std::exchange(m_watchedOnce, true);
    for (const WatchedPlace& place : places) {
        // A watch already in place is kept. This also ends the extra read below: the watch() call
        // after it finds the place here and asks for nothing new.
        if (m_watches.count(place))
            continue;
        m_watches.emplace(place, InotifyService::shared().watch(
            place.path.toStdString(), [this](std::uint32_t) { reload(); },
            [this, readWhenInPlace](int watchDescriptor, int) {
                // A negative descriptor means no watch was made, so there is no gap to cover with
                // another read.
                if (readWhenInPlace && watchDescriptor >= 0)
                    reload();
            },
            place.standsIn ? arrivals : changes));
    }
}

std::vector<DesktopEntry> DesktopApplications::sortedByName(std::vector<DesktopEntry> entries)
{
    // A stable sort keeps entries with equal names in the order they came in, so a menu does not
    // shuffle them between calls.
    std::stable_sort(entries.begin(), entries.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        return LocalizedStandardOrder::compare(a.name, b.name) < 0;
    });
    return entries;
}

// One entry may expand to several commands, each started on its own. False means nothing was
// started; true means only that the commands were handed over, as their outcomes are dropped.
bool DesktopApplications::launch(const DesktopEntry& entry, const std::vector<std::string>& files)
{
    const auto runs = DesktopExec::expand(entry, files);
    if (!runs)
        return false;
    for (const std::vector<std::string>& argv : *runs)
        launcher().launch(argv, [](const WorkspaceLauncher::Outcome&) { });
    return true;
}

} // namespace qs
