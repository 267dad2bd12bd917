#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace qs {

class TaskHandle;

// One thumbnail wanted: the file, the box it must fit (points, square) and the display's
// scale factor (pixels per point).
struct ThumbnailRequest {
    std::string path;
    double size = 0;
    double scale = 1;
};

// Makes content thumbnails in the background. Each request gets an identity; its answer (an
// image, or nothing when the file has no thumbnail or it failed) comes on the main thread,
// at most once. A cancelled request may or may not still be answered.
class ThumbnailGenerator {
public:
    using RequestID = std::uint64_t;
    using Answer = std::function<void(std::optional<QImage>)>;

    virtual ~ThumbnailGenerator() = default;

    // The generator of the preview service: images read with QImageReader at the needed
    // size, on the thread pool.
    static ThumbnailGenerator& shared();

    virtual RequestID generate(const ThumbnailRequest& request, Answer answer) = 0;
    virtual void cancel(RequestID request) = 0;
};

// Thumbnails of image files: the reader decodes straight to the scaled size (JPEG decodes at
// a fraction of the full size), honouring the orientation the file records.
//
// Thumbnails are bulk work: they run on a small pool of their own, so that a fling over a
// folder of photos never queues ahead of a listing on the shared task pool. The newest request
// is decoded first (it is what the user now looks at), and a request cancelled while it waits
// is dropped from the queue without ever being read.
class ImageThumbnailGenerator : public QObject, public ThumbnailGenerator {
public:
    // Decoding threads: enough to keep a screenful coming, few enough to leave the cores to
    // listings and the interface.
    static constexpr int decodingThreads = 2;
    // Files above this size are not read for a thumbnail: a picture that large is rare, and
    // reading it would hold a decoding thread for seconds.
    static constexpr qint64 fileSizeLimit = 256LL * 1024 * 1024;
    // The largest image (MiB of decoded pixels) a decode may allocate; a small file that
    // claims 30,000 × 30,000 pixels (a "bomb") is refused instead of taking gigabytes.
    static constexpr int decodeAllocationLimitMiB = 256;

    ImageThumbnailGenerator();
    ~ImageThumbnailGenerator() override;

    RequestID generate(const ThumbnailRequest& request, Answer answer) override;
    void cancel(RequestID request) override;

    // Reads the image scaled to fit the box without enlarging it; nothing when the path is no
    // regular file (a folder, a FIFO, a link that loops), is too large, or holds no image that
    // can be read. Never blocks on a FIFO or a device. Safe on any thread.
    static std::optional<QImage> readThumbnail(const ThumbnailRequest& request);
    // The same for bytes already read (the fuzz target's entry).
    static std::optional<QImage> readThumbnail(const QByteArray& bytes, double pixels);

    // Requests waiting for a thread (tests).
    int queuedCount() const;

private:
    struct Queue;
    void deliver(RequestID id, std::optional<QImage> image);

    RequestID nextID_ = 1;
    std::unordered_map<RequestID, Answer> waiting_;
    std::shared_ptr<Queue> queue_;
};

} // namespace qs
