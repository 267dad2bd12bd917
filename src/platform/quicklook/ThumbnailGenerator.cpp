#include "platform/quicklook/ThumbnailGenerator.h"

#include "platform/foundation/Tasks.h"

#include <QFile>
#include <QImageReader>

#include <cmath>

namespace qs {

ThumbnailGenerator& ThumbnailGenerator::shared()
{
    // Lives until the process ends, like the caches that use it.
    static ImageThumbnailGenerator* generator = new ImageThumbnailGenerator;
    return *generator;
}

ImageThumbnailGenerator::ImageThumbnailGenerator() = default;

ImageThumbnailGenerator::~ImageThumbnailGenerator()
{
    for (auto& [id, handle] : running_)
        handle.cancel();
}

ThumbnailGenerator::RequestID ImageThumbnailGenerator::generate(const ThumbnailRequest& request, Answer answer)
{
    const RequestID id = nextID_++;
    // Results come back on the main thread only while this generator lives and the request
    // was not cancelled.
    running_[id] = Tasks::shared().run(
        this, [request](const CancellationToken&) { return readThumbnail(request); },
        [this, id, answer = std::move(answer)](std::optional<QImage> image) {
            running_.erase(id);
            if (answer)
                answer(std::move(image));
        },
        [this, id](std::exception_ptr) { running_.erase(id); });
    return id;
}

void ImageThumbnailGenerator::cancel(RequestID request)
{
    if (const auto found = running_.find(request); found != running_.end()) {
        found->second.cancel();
        running_.erase(found);
    }
}

std::optional<QImage> ImageThumbnailGenerator::readThumbnail(const ThumbnailRequest& request)
{
    const double pixels = request.size * request.scale;
    if (!std::isfinite(pixels) || pixels < 1)
        return std::nullopt;
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(request.path)));
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    const int box = int(std::lround(pixels));
    QSize size = reader.size();
    // Orientation may swap the sides; the box is square, so fitting is the same either way.
    if (size.isValid() && (size.width() > box || size.height() > box))
        reader.setScaledSize(size.scaled(box, box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.width() > box || image.height() > box)
        image = image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace qs
