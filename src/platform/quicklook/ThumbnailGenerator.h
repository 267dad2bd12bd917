#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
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
class ImageThumbnailGenerator : public QObject, public ThumbnailGenerator {
public:
    ImageThumbnailGenerator();
    ~ImageThumbnailGenerator() override;

    RequestID generate(const ThumbnailRequest& request, Answer answer) override;
    void cancel(RequestID request) override;

    // Reads the image scaled to fit the box without enlarging it; nothing when the file is
    // no image that can be read. Safe on any thread.
    static std::optional<QImage> readThumbnail(const ThumbnailRequest& request);

private:
    RequestID nextID_ = 1;
    std::unordered_map<RequestID, TaskHandle> running_;
};

} // namespace qs
