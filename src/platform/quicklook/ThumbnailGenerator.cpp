#include "platform/quicklook/ThumbnailGenerator.h"

#include "platform/files/LongPath.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

ThumbnailGenerator& ThumbnailGenerator::shared()
{
    // Lives until the process ends, like the caches that use it.
    static ImageThumbnailGenerator* generator = new ImageThumbnailGenerator;
    return *generator;
}

// The requests waiting for a decoding thread, newest last. Each generate() adds one entry and
// one pool job; a job takes whatever entry is newest when it starts, so the order of decoding
// follows the user's latest look. A cancel removes its entry, and the job that would have
// taken it finds the queue shorter (or empty) and ends.
struct ImageThumbnailGenerator::Queue {
    struct Entry {
        RequestID id;
        ThumbnailRequest request;
    };
    std::mutex mutex;
    std::deque<Entry> entries;
    QThreadPool pool;

    std::optional<Entry> takeNewest()
    {
        std::lock_guard lock(mutex);
        if (entries.empty())
            return std::nullopt;
        Entry newest = std::move(entries.back());
        entries.pop_back();
        return newest;
    }
};

ImageThumbnailGenerator::ImageThumbnailGenerator() : queue_(std::make_shared<Queue>())
{
    queue_->pool.setMaxThreadCount(decodingThreads);
    queue_->pool.setThreadPriority(QThread::LowPriority);
}

ImageThumbnailGenerator::~ImageThumbnailGenerator()
{
    {
        std::lock_guard lock(queue_->mutex);
        queue_->entries.clear();
    }
    queue_->pool.waitForDone();
}

ThumbnailGenerator::RequestID ImageThumbnailGenerator::generate(const ThumbnailRequest& request, Answer answer)
{
    const RequestID id = nextID_++;
    waiting_[id] = std::move(answer);
    {
        std::lock_guard lock(queue_->mutex);
        queue_->entries.push_back({id, request});
    }
    QPointer<ImageThumbnailGenerator> self = this;
    std::weak_ptr<Queue> queue = queue_;
    queue_->pool.start([self, queue] {
        const std::shared_ptr<Queue> shared = queue.lock();
        if (!shared)
            return;
        std::optional<Queue::Entry> entry = shared->takeNewest();
        if (!entry)
            return; // its request was cancelled before a thread took it
        std::optional<QImage> image;
        try {
            image = readThumbnail(entry->request);
        } catch (...) {
            image.reset(); // an image that cannot be read has no thumbnail
        }
        QMetaObject::invokeMethod(
            self.data(), [self, id = entry->id, image = std::move(image)]() mutable {
                if (self)
                    self->deliver(id, std::move(image));
            },
            Qt::QueuedConnection);
    });
    return id;
}

void ImageThumbnailGenerator::deliver(RequestID id, std::optional<QImage> image)
{
    const auto found = waiting_.find(id);
    if (found == waiting_.end())
        return; // cancelled while it was decoded
    const Answer answer = std::move(found->second);
    waiting_.erase(found);
    if (answer)
        answer(std::move(image));
}

void ImageThumbnailGenerator::cancel(RequestID request)
{
    waiting_.erase(request);
    std::lock_guard lock(queue_->mutex);
    std::erase_if(queue_->entries, [request](const Queue::Entry& entry) { return entry.id == request; });
}

int ImageThumbnailGenerator::queuedCount() const
{
    std::lock_guard lock(queue_->mutex);
    return int(queue_->entries.size());
}

namespace {

// Reads at most the box's pixels from the device: scaled while decoding where the format does
// it well (JPEG decodes at a fraction of its size), else decoded whole within the allocation
// limit and then scaled. Other readers scale their own pixels, and a palette or 1-bit image
// scaled as palette indexes comes out as noise.
std::optional<QImage> readScaled(QIODevice& device, double pixels)
{
    if (!std::isfinite(pixels) || pixels < 1)
        return std::nullopt;
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(ImageThumbnailGenerator::decodeAllocationLimitMiB);
    if (!reader.canRead())
        return std::nullopt;
    const int box = int(std::lround(std::min(pixels, 16384.0)));
    const QSize size = reader.size();
    // A claimed size beyond the limit is refused before anything is allocated, also for
    // formats that would scale while decoding: their header may lie.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(ImageThumbnailGenerator::decodeAllocationLimitMiB) * 1024 * 1024)
        return std::nullopt;
    // Orientation may swap the sides; the box is square, so fitting is the same either way.
    if (reader.format() == "jpeg" && size.isValid() && (size.width() > box || size.height() > box))
        reader.setScaledSize(size.scaled(box, box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.width() > box || image.height() > box) {
        // Colours, not palette indexes, are what scaling blends.
        if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB
            || image.format() == QImage::Format_Indexed8)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        image = image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

std::optional<QImage> ImageThumbnailGenerator::readThumbnail(const ThumbnailRequest& request)
{
    const double pixels = request.size * request.scale;
    if (!std::isfinite(pixels) || pixels < 1)
        return std::nullopt;
    // Non-blocking, so that opening a FIFO (named like a picture or not) returns at once;
    // only a regular file of a sane size is read.
    const int fd = LongPath::at(request.path, [](int dirFd, const char* relative) {
        return ::openat(dirFd, relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    });
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 || status.st_size > fileSizeLimit) {
        ::close(fd);
        return std::nullopt;
    }
    // A regular file read with O_NONBLOCK still reads normally; clear it for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return readScaled(file, pixels);
}

std::optional<QImage> ImageThumbnailGenerator::readThumbnail(const QByteArray& bytes, double pixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readScaled(buffer, pixels);
}

} // namespace qs
