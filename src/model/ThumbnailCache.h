#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/quicklook/ThumbnailGenerator.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace qs {

// The process-wide cache of content thumbnails every view goes through. A cached image comes
// back at once; otherwise at most one generation per file and size runs, and every caller
// waiting for it (two views or panes on one folder each wait) is called back on the main
// thread when its image arrives. A caller withdraws only its own wait; the generation is
// cancelled once nobody waits. Files and sizes that produced no thumbnail are remembered so
// they are not asked for again. Main thread only.
namespace ThumbnailCache {

using Completion = std::function<void(std::optional<QImage>)>;
// One caller's wait for a pending key.
using WaitID = std::uint64_t;

// The image store is bounded by the bytes of its images (KiB): a 64-point thumbnail at scale 2
// takes 64 KiB, a gallery preview of 920 points at scale 2 about 13 MiB, so a count alone
// could hold gigabytes. This keeps ~1,500 small thumbnails, or a few previews beside them.
inline constexpr int imageStoreKiB = 96 * 1024;
// Files remembered as without thumbnail; at this count the set is emptied before the next one
// is added, which is cheaper than evicting and still bounds the memory.
inline constexpr std::size_t withoutThumbnailLimit = 20000;

// The cached image of the file at this size, or nothing. When nothing is cached and no
// generation is running or known to fail for the key, starts one; completion then runs once
// with the image, if one arrives. The size (points, truncated to an integer) is used for width
// and height.
// `wait`, when given, receives the identity of this caller's wait (0 when it does not wait).
std::optional<QImage> thumbnail(const FileURL& url, double size, double scale, Completion completion, WaitID* wait = nullptr);
// Withdraws the caller's wait on that file and size; without a wait, every wait. The
// generation is cancelled and forgotten when no wait is left.
void cancel(const FileURL& url, double size, std::optional<WaitID> wait = std::nullopt);
// The image store: the cached image of the file at the size, without starting anything.
std::optional<QImage> cachedImage(const FileURL& url, double size);
// A thumbnail whose narrower side, fitted into the square it is drawn in, would be thinner
// than this many points is not drawn: a picture of 20 × 400 pixels in an 18-point list icon is
// under a point wide, and the file's icon says more.
inline constexpr double minimumShownSide = 4;
// Whether the image, fitted into a square of `points`, is wide and tall enough to be drawn.
bool isLegibleAt(const QImage& image, double points);
// Drops every thumbnail, forgets every file without thumbnail and cancels every generation.
void clear();

// The generator in use: the preview service's unless a test hands in its own (null restores
// it). Changing it clears the cache.
void setGenerator(ThumbnailGenerator* generator);

// For tests: whether a generation is pending for the key, and how many keys are known to
// have no thumbnail.
bool isPending(const FileURL& url, double size);
std::size_t withoutThumbnailCount();

} // namespace ThumbnailCache

} // namespace qs
