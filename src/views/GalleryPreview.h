#pragma once

#include "model/FileItem.h"
#include "model/ThumbnailCache.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/MainQueue.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// The gallery's large preview of its current item. Stepping through the strip must not start
// a large decode for every item passed over, so a new current item shows what is at hand at
// once (a cached preview, else the file's icon) and asks for the preview only after a short
// rest. Each new item starts a new token generation: a pending request of an older item is
// dropped, and its image is not shown when it arrives anyway.
//
// States: idle (nothing scheduled or asked), waiting (the delayed request is scheduled),
// requesting (the request URL is set), back to idle when the image arrives or a newer item
// or an empty gallery supersedes it. Main thread only.
class GalleryPreview {
public:
    // The size the preview is asked for, in points.
    static constexpr double previewPoints = 920;
    // How long a current item must stay current before its preview is asked for: longer than
    // the repeat interval of an arrow key held down, short enough to feel immediate.
    static constexpr double requestDelay = 0.12;

    GalleryPreview();
    ~GalleryPreview();
    GalleryPreview(const GalleryPreview&) = delete;
    GalleryPreview& operator=(const GalleryPreview&) = delete;

    // What the pane shows: a preview image, or the item's icon meanwhile (a folder's, a link
    // to a folder included, when it is one).
    std::function<void(const QImage&)> onShowImage;
    std::function<void(const FileURL&, bool isFolder)> onShowIcon;
    // The backing scale of the pane's window, read when the request is scheduled.
    std::function<double()> scale;

    // Shows the best image at hand for the item and schedules the preview request. A folder,
    // or a link to one, has no content to draw: its icon is its preview.
    void load(const FileURL& url, bool isFolder);
    // The gallery shows no item: drops whatever is scheduled or asked.
    void clear();

    // The queue of the delayed request (tests hand in a fake clock).
    void setQueue(MainQueue* queue) { m_queue = queue; }

    const QUuid& galleryPreviewToken() const { return m_token; }
    const std::optional<WorkItem>& galleryPreviewWorkItem() const { return m_workItem; }
    const std::optional<FileURL>& galleryPreviewRequestURL() const { return m_requestURL; }

    // The info line under the name: the date alone for a folder, else size " · " date; "—"
    // for a missing date.
    static QString infoLine(const FileItem& item);
    // The info line of a gallery without a current item: the count and " items".
    static QString emptyInfoLine(size_t count);

private:
    void cancelRequest();
    void request(const QUuid& token, const FileURL& url, double scale);
    void show(const QImage& image) const;
    MainQueue& queue() const { return m_queue ? *m_queue : MainQueue::main(); }

    MainQueue* m_queue = nullptr;
    QUuid m_token;
    std::optional<WorkItem> m_workItem;
    std::optional<FileURL> m_requestURL;
    ThumbnailCache::WaitID m_wait = 0;
    // What the delayed work and completions hold instead of the object: cleared when it goes.
    std::shared_ptr<GalleryPreview*> m_self;
};

} // namespace qs
