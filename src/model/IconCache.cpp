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

void removeAll()
{
    cache().clear();
}

} // namespace qs::IconCache
