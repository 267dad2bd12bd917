#include "model/IconCache.h"

#include "platform/files/FileIcons.h"

#include <QByteArray>
#include <QCache>

namespace qs::IconCache {

namespace {

QCache<QByteArray, QIcon>& cache()
{
    static auto* icons = new QCache<QByteArray, QIcon>(countLimit);
    return *icons;
}

} // namespace

QIcon icon(const FileURL& url)
{
    const QByteArray key = QByteArray::fromStdString(url.path());
    if (const QIcon* cached = cache().object(key))
        return *cached;
    const QIcon fetched = FileIcons::icon(url.path());
    cache().insert(key, new QIcon(fetched));
    return fetched;
}

QIcon icon(const FileURL& url, bool isDirectory)
{
    // Apart from the icons looked up on disk: the same path may be asked both ways.
    const QByteArray key = (isDirectory ? QByteArrayLiteral("\x01d") : QByteArrayLiteral("\x01f"))
        + QByteArray::fromStdString(url.path());
    if (const QIcon* cached = cache().object(key))
        return *cached;
    const QIcon made = FileIcons::iconForName(url.lastPathComponent(), isDirectory);
    cache().insert(key, new QIcon(made));
    return made;
}

void removeAll()
{
    cache().clear();
}

} // namespace qs::IconCache
