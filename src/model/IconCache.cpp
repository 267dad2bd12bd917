#include "model/IconCache.h"

#include "model/FileItem.h"

#include <QByteArray>
#include <QCache>

namespace qs::IconCache {

namespace {

QCache<QByteArray, QIcon>& cache()
{
    static auto* icons = new QCache<QByteArray, QIcon>(countLimit);
    return *icons;
}

// The type's mark first, then the path's bytes: one key per (type, path) pair.
QByteArray keyOf(const FileURL& url, FileIcons::ItemType type)
{
    QByteArray key;
    key.reserve(qsizetype(url.path().size()) + 1);
    key.append(char('0' + int(type)));
    key.append(url.path().data(), qsizetype(url.path().size()));
    return key;
}

} // namespace

QIcon icon(const FileURL& url, FileIcons::ItemType type)
{
    const QByteArray key = keyOf(url, type);
    if (const QIcon* cached = cache().object(key))
        return *cached;
    const QIcon fetched = FileIcons::icon(url.path(), type);
    cache().insert(key, new QIcon(fetched));
    return fetched;
}

QIcon icon(const FileItem& item)
{
    return icon(item.url, item.isDirectory ? FileIcons::ItemType::folder : FileIcons::ItemType::document);
}

QIcon icon(const FileURL& url)
{
    return icon(url, url.hasDirectoryPath() ? FileIcons::ItemType::folder : FileIcons::ItemType::document);
}

void removeAll()
{
    cache().clear();
}

} // namespace qs::IconCache
