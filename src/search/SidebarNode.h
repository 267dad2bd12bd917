#pragma once

#include "platform/foundation/FileURL.h"
#include "search/SavedSearch.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qs {

struct VolumeResourceValues;
class MainQueue;
class Tasks;

// What a sidebar row stands for.
class SidebarKind {
public:
    enum class Case { saved, folder, recents, trash };

    static SidebarKind saved(SavedSearch search) { return SidebarKind(Case::saved, std::move(search)); }
    static SidebarKind folder() { return SidebarKind(Case::folder); }
    static SidebarKind recents() { return SidebarKind(Case::recents); }
    static SidebarKind trash() { return SidebarKind(Case::trash); }

    Case kase() const { return case_; }
    bool isFolder() const { return case_ == Case::folder; }
    // The search of a saved row.
    const std::optional<SavedSearch>& savedSearch() const { return search_; }

    friend bool operator==(const SidebarKind&, const SidebarKind&) = default;

private:
    explicit SidebarKind(Case kase, std::optional<SavedSearch> search = std::nullopt)
        : case_(kase), search_(std::move(search)) { }
    Case case_;
    std::optional<SavedSearch> search_;
};

// One row of a pane's sidebar, compared by identity. Folder rows list their subfolders lazily
// and learn in the background whether they have any. Held by shared pointers: a row the
// outline still shows, or whose background work is pending, stays alive. Main thread only,
// except the two static listing functions.
class SidebarNode : public QObject, public std::enable_shared_from_this<SidebarNode> {
    Q_OBJECT
public:
    // Posted on NotificationCenter::defaultCenter() with the node as sender when a probe
    // changed what the node knows of its subfolders.
    static inline const QString expandabilityDidChange = QStringLiteral("QuillstackSidebarNodeExpandabilityDidChange");

    SidebarNode(QString name, QString symbol, FileURL url, bool isFavorite, SidebarKind kind,
        std::optional<QColor> tint);

    // The shown name; the start-up disk's row takes its volume's label when it arrives.
    QString name;
    const QString symbol;
    const FileURL url;
    const bool isFavorite;
    const SidebarKind kind;
    const std::optional<QColor> tint;

    std::optional<std::vector<std::shared_ptr<SidebarNode>>> cachedChildren;
    std::optional<bool> cachedIsExpandable;
    bool isCheckingExpandability = false;
    int expandabilityGeneration = 0;

    // Starts a background probe of whether the folder has a subfolder, unless one runs or the
    // node is not a folder row.
    void checkExpandabilityIfNeeded();
    // Lists the folder now, on the calling thread, and replaces the children, reusing child
    // rows by URL; nobody is told. The sidebar itself lists through listChildrenInBackground
    // and announces what changed.
    void refreshChildren();
    // Lists the folder in the background; done(true) on the main thread when the row must be
    // reloaded (expandability flipped or listed children changed). Not called when the node
    // went away meanwhile.
    void rescan(std::function<void(bool)> done);
    // Lists the folder in the background and, on arrival on the main thread, replaces the
    // children (reusing child rows by URL) and calls arrived with whether the row must be
    // reloaded. Not called when the node went away meanwhile. The window never waits on the
    // disk for a row.
    //
    // A node has at most one listing under way: a folder on a mount that does not answer holds
    // one thread, however often it is asked for. Requests made while a listing runs are
    // answered by one more listing after it, since the folder may have changed after the
    // running one read it.
    void listChildrenInBackground(std::function<void(bool changed)> arrived);
    bool isListing() const { return m_listing; }

    // The folder has kept a listing or a probe of this row waiting longer than listingPatience
    // (a hung network or user-space mount): the row shows it waits, and the call gives its
    // place in the pool to the rows behind it. Posted with the node as sender when it changes.
    bool isWaitingOnDisk() const { return m_overdueCalls > 0; }
    static inline const QString waitingOnDiskDidChange = QStringLiteral("QuillstackSidebarNodeWaitingOnDiskDidChange");
    // A local folder answers in milliseconds; a few seconds means the mount behind it is stuck
    // or very slow, and nothing else should queue behind it any longer.
    static constexpr double listingPatience = 3.0;
    // The queue that measures the patience (tests drive it by hand).
    static MainQueue& patienceQueue();
    static void setPatienceQueue(MainQueue* queue);
    // The children for a listing, reusing the current ones by URL; true when the list of URLs
    // differs from the one held before (or none was).
    bool adoptListing(const std::vector<FileURL>& urls);

    // The folder's visible subfolders in display order: links to folders count, packages,
    // hidden entries and unreadable items do not. Any thread.
    static std::vector<FileURL> subdirectories(const FileURL& url);
    // Whether the folder has at least one such subfolder; stops at the first. Any thread.
    static bool containsSubdirectory(const FileURL& url);

    // The pool the rows list and probe their folders on, apart from the pane's own: a sidebar
    // showing hundreds of folder rows starts a probe for each, and a navigation or a refresh
    // must not queue behind them.
    static Tasks& listingTasks();

    // The row of a listed subfolder.
    static std::shared_ptr<SidebarNode> makeChild(const FileURL& url);

private:
    struct ListingRequest {
        // A rescan leaves a folder that was never listed unlisted; an expand or a reveal lists it.
        bool wantsChildren;
        std::function<void(bool changed)> done;
    };
    void requestListing(ListingRequest request);
    void startListing();
    void applyListing(const std::vector<FileURL>& urls);
    // Runs work on the listing pool and hands its answer to arrived on the main thread, while
    // the node lives; past listingPatience the node shows it waits.
    template <typename Work, typename Arrived>
    void runOnDisk(Work work, Arrived arrived);
    void setOverdueCalls(int count);
    struct DiskCallWatch;
    static void watchPatience(QPointer<SidebarNode> node, std::shared_ptr<DiskCallWatch> watch);

    bool m_listing = false;
    std::vector<ListingRequest> m_answeredByCurrent;
    std::vector<ListingRequest> m_answeredByNext;
    int m_overdueCalls = 0;
};

// The symbol of a volume row from what the system says of the volume.
QString volumeSymbol(const std::optional<VolumeResourceValues>& values);

} // namespace qs
