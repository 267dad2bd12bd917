/*
 * Puts a preview on screen in two stages: load shows a cached image or an icon right away, and a
 * delayed work item then calls request, which gets the image from ThumbnailCache either as its
 * return value or through a callback. The token ties delayed work and callbacks to the latest load
 * or clear. m_requestURL and m_wait describe the outstanding request and are reset together once
 * it is answered or cancelled.
 */
#include "views/GalleryPreview.h"

#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/CountFormatter.h"
#include "views/ListDateFormatter.h"

#include <utility>

namespace qs {

GalleryPreview::GalleryPreview() : m_self(std::make_shared<GalleryPreview*>(this)) { }

// The shared pointer is nulled before anything is cancelled, so a callback that already holds a
// lock on it finds no object to call.
GalleryPreview::~GalleryPreview()
{
    *m_self = nullptr;
    if (m_workItem)
        m_workItem->cancel();
    cancelRequest();
}

void GalleryPreview::load(const FileURL& url, bool isFolder)
{
    m_token = QUuid::createUuid();
    if (m_workItem)
        m_workItem->cancel();
    m_workItem.reset();
    // A request for the same file keeps running: its image is what the new token wants too.
    if (m_requestURL && *m_requestURL != url)
        cancelRequest();
    if (isFolder) {
        cancelRequest();
        if (onShowIcon)
            onShowIcon(url, true);
        return;
    }
    if (const std::optional<QImage> cached = ThumbnailCache::cachedImage(url, previewPoints)) {
        show(*cached);
        return;
    }
    if (onShowIcon)
        onShowIcon(url, false);
    const double atScale = scale ? scale() : 2;
    std::weak_ptr<GalleryPreview*> weak = m_self;
    // The token is captured by value and compared again on firing, so work that outlives its
    // cancellation does nothing.
    m_workItem = queue().after(requestDelay, [weak, token = m_token, url, atScale] {
        if (const auto self = weak.lock(); self && *self && (*self)->m_token == token)
            (*self)->request(token, url, atScale);
    });
}

void GalleryPreview::request(const QUuid& token, const FileURL& url, double atScale)
{
    m_workItem.reset();
    // A request still running for the same file (from an earlier turn of it) is joined, not
    // restarted: the new wait is added before the old one is withdrawn.
    const std::optional<FileURL> earlierURL = std::exchange(m_requestURL, url);
    // Taken out before the call below, which receives the address of m_wait and would otherwise
    // overwrite the earlier ID needed for the withdrawal.
    const ThumbnailCache::WaitID earlierWait = std::exchange(m_wait, 0);
    std::weak_ptr<GalleryPreview*> weak = m_self;
    const std::optional<QImage> image = ThumbnailCache::thumbnail(url, previewPoints, atScale,
        [weak, token](std::optional<QImage> arrived) {
            const auto self = weak.lock();
            if (!self || !*self || !arrived)
                return;
            GalleryPreview& preview = **self;
            // A stale callback leaves m_requestURL and m_wait alone, as they may already describe
            // a newer request.
            if (preview.m_token != token)
                return; // an older item's image
            preview.m_requestURL.reset();
            preview.m_wait = 0;
            preview.show(*arrived);
        },
        &m_wait);
    if (earlierURL && earlierWait)
        ThumbnailCache::cancel(*earlierURL, previewPoints, earlierWait);
    // An image returned directly ends the request here, with the same reset as in the callback.
    if (image) {
        m_requestURL.reset();
        m_wait = 0;
        show(*image);
    }
}

void GalleryPreview::clear()
{
    m_token = QUuid::createUuid();
    if (m_workItem)
        m_workItem->cancel();
    m_workItem.reset();
    cancelRequest();
}

void GalleryPreview::cancelRequest()
{
    if (m_requestURL)
        ThumbnailCache::cancel(*m_requestURL, previewPoints, m_wait ? std::optional(m_wait) : std::nullopt);
    m_requestURL.reset();
    m_wait = 0;
}

void GalleryPreview::show(const QImage& image) const
{
    if (onShowImage)
        onShowImage(image);
}

QString GalleryPreview::infoLine(const FileItem& item)
{
    const QString date = item.modificationDate ? ListDateFormatter::string(*item.modificationDate) : QStringLiteral("—");
    if (item.isDirectory)
        return date;
    // An unknown size is written as zero bytes.
    return ByteCountFormatter::fileString(item.size.value_or(0)) + QStringLiteral(" · ") + date;
}

QString GalleryPreview::emptyInfoLine(size_t count)
{
    return CountFormatter::string(count) + QStringLiteral(" items");
}

} // namespace qs
