#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/quicklook/ThumbnailGenerator.h"

#include <QImage>

#include <cstddef>
#include <functional>
#include <optional>

namespace qs {

// The process-wide cache of content thumbnails every view goes through. A cached image comes
// back at once; otherwise at most one generation per file and size runs, and the first caller
// is called back on the main thread when its image arrives. Files and sizes that produced no
// thumbnail are remembered so they are not asked for again. Main thread only.
namespace ThumbnailCache {

using Completion = std::function<void(std::optional<QImage>)>;

// Thumbnails kept; the cache drops the least recently used beyond this. At 64 points and
// scale 2 a thumbnail takes about 64 KiB, so the cache stays under ~40 MiB.
inline constexpr int imageLimit = 600;
// Files remembered as without thumbnail; at this count the set is emptied before the next one
// is added, which is cheaper than evicting and still bounds the memory.
inline constexpr std::size_t withoutThumbnailLimit = 20000;

// The cached image of the file at this size, or nothing. When nothing is cached and no
// generation is running or known to fail for the key, starts one; completion then runs once
// with the image, if one arrives. The size (points, truncated to an integer) is used for width
// and height.
std::optional<QImage> thumbnail(const FileURL& url, double size, double scale, Completion completion);
// Cancels and forgets the pending generation of that file and size, if any.
void cancel(const FileURL& url, double size);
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
