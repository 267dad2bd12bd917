#include "model/IconCache.h"

#include "platform/files/FileIcons.h"

#include <QByteArray>
#include <QCache>

namespace qs::IconCache {

QIcon icon(const FileURL& url)
{
    static auto* cache = new QCache<QByteArray, QIcon>(countLimit);
    const QByteArray key = QByteArray::fromStdString(url.path());
    if (const QIcon* cached = cache->object(key))
        return *cached;
    const QIcon fetched = FileIcons::icon(url.path());
    cache->insert(key, new QIcon(fetched));
    return fetched;
}

} // namespace qs::IconCache
