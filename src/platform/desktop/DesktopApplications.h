#pragma once

#include "platform/appkit/WorkspaceLauncher.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/files/InotifyService.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// The installed applications of the desktop and which of them open which kind of file: the
// desktop entries of the "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, as the
// mimeapps.list files of the user and the system add and remove associations.
class DesktopApplicationIndex {
public:
    // Where the index reads from, most important first.
    struct Folders {
        QStringList applications; // the "applications" folders
        QStringList mimeappsLists; // the mimeapps.list files
        // The folders of the environment: $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME,
        // $XDG_DATA_DIRS (with the standard fallbacks).
        static Folders fromEnvironment();
    };

    DesktopApplicationIndex() = default;

    // Reads every entry and list (reads the disk: call it in the background). An entry that
    // cannot be parsed is skipped; an entry of the same id in a more important folder hides
    // the others, a hidden one hides them all the same; entries without display (NoDisplay) or
    // whose TryExec program is not installed are left out of every list.
    static DesktopApplicationIndex read(const Folders& folders, const QStringList& languages);

    // The applications that open a file of the MIME type or of one of its parents, in the
    // order the desktop associates them (added associations first, then the entries' own
    // declarations, kind by kind), without repeats.
    std::vector<DesktopEntry> applicationsFor(const QStringList& mimeTypeAndParents) const;
    // Every application that may be shown, in the order of the folders.
    const std::vector<DesktopEntry>& allApplications() const { return m_applications; }
    // The MIME type and its ancestors of a path, from its name alone (nothing is read);
    // "inode/directory" for a folder.
    static QStringList mimeTypesOf(const std::string& path, bool isDirectory);

private:
    std::vector<DesktopEntry> m_applications;
    QHash<QString, int> m_indexById;
    // Per MIME type, the ids the desktop associates with it, in order.
    QHash<QString, QStringList> m_associations;
};

// The process's index, read in the background and read again when the folders change, and the
// way to start an application on files: an argument vector, never a shell.
class DesktopApplications : public QObject {
    Q_OBJECT
public:
    static DesktopApplications& shared();

    explicit DesktopApplications(QObject* parent = nullptr);

    // The index read last (empty until the first read ends). Main thread.
    std::shared_ptr<const DesktopApplicationIndex> index() const { return m_index; }
    // Starts reading the index in the background unless it is read or being read. The
    // applications folders and the existing lists are watched from then on (the watches are
    // added in the background, as a folder on a mount that does not answer would hold the
    // caller): a change reads the index again.
    void load();
    // Reads it again in the background (the folders changed, or the tests changed them).
    void reload();
    // Reads these folders in place of the environment's (tests, benchmarks); nothing goes back
    // to the environment. Takes effect with the next read.
    void useFolders(std::optional<DesktopApplicationIndex::Folders> folders) { m_folders = std::move(folders); }
    // Whether a read is running.
    bool isLoading() const { return m_loading; }
    // Runs `then` once the index is read (the first read is started): now when no read is
    // running, else when the running read ends, read or not; nothing when `context` is gone by
    // then. Main thread.
    void whenLoaded(QObject* context, std::function<void()> then);

    // Applications for the files, sorted by display name in the system's order for names
    // (stable: equal names keep the index's order).
    static std::vector<DesktopEntry> sortedByName(std::vector<DesktopEntry> entries);

    // Starts the application on the files through the launcher (the processes launcher unless
    // one is installed); false when its Exec cannot be expanded.
    bool launch(const DesktopEntry& entry, const std::vector<std::string>& files);
    // Installs a launcher (not owned); null goes back to real processes.
    void installLauncher(WorkspaceLauncher* launcher) { m_launcher = launcher; }
    WorkspaceLauncher& launcher() const { return m_launcher ? *m_launcher : WorkspaceLauncher::processes(); }

signals:
    void indexChanged();

private:
    // A folder or list to watch, or, while it does not exist, the nearest folder above it that
    // does (standsIn), where its making is seen.
    struct WatchedPlace {
        QString path;
        bool standsIn = false;
        friend bool operator<(const WatchedPlace& a, const WatchedPlace& b)
        {
            return a.path != b.path ? a.path < b.path : a.standsIn < b.standsIn;
        }
    };
    // Reads the disk: in the background.
    static WatchedPlace placeToWatch(const QString& path);
    void watch(const std::set<WatchedPlace>& places);
    void runWaiting();

    std::shared_ptr<const DesktopApplicationIndex> m_index = std::make_shared<DesktopApplicationIndex>();
    bool m_loading = false;
    bool m_loaded = false;
    bool m_loadAgain = false;
    std::map<WatchedPlace, InotifyWatch> m_watches;
    bool m_watchedOnce = false;
    WorkspaceLauncher* m_launcher = nullptr;
    std::optional<DesktopApplicationIndex::Folders> m_folders;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

} // namespace qs
