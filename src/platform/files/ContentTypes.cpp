#include "platform/files/ContentTypes.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace qs::ContentTypes {

namespace {

// A folder's kind text, as the system writes it.
const QString folderKind = QStringLiteral("Folder");

// The cache keys on the last two extensions (enough for globs such as "*.tar.gz"); names
// made of many dotted parts could make every key unique, so the cache stops growing here.
constexpr size_t maximumCachedExtensions = 16384;

struct TypeFacts {
    std::optional<QString> mimeName;
    std::optional<QString> description;
    bool isMedia = false;
};

bool isMediaName(const QString& mimeName)
{
    return mimeName.startsWith(QLatin1String("image/")) || mimeName.startsWith(QLatin1String("video/"));
}

TypeFacts lookUp(const QString& fileName)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    TypeFacts facts;
    if (!type.isValid() || type.isDefault())
        return facts;
    facts.mimeName = type.name();
    const QString comment = type.comment();
    if (!comment.isEmpty())
        facts.description = comment;
    facts.isMedia = isMediaName(type.name());
    for (const QString& ancestor : type.allAncestors())
        facts.isMedia = facts.isMedia || isMediaName(ancestor);
    return facts;
}

// The part of a name that decides its type by glob: from the second-to-last dot on, or the
// whole name when it has no extension at all (names such as "Makefile" have globs of their own).
std::string cacheKey(const std::string& name)
{
    const size_t last = name.rfind('.');
    if (last == std::string::npos || last == 0)
        return name;
    const size_t previous = last > 1 ? name.rfind('.', last - 1) : std::string::npos;
    const size_t start = (previous == std::string::npos || previous == 0) ? last : previous;
    return name.substr(start);
}

class TypeCache {
public:
    TypeFacts facts(const std::string& name)
    {
        const std::string key = cacheKey(name);
        const bool cacheable = key.size() < name.size() || key.front() == '.';
        if (cacheable) {
            std::shared_lock lock(mutex_);
            if (auto found = entries_.find(key); found != entries_.end())
                return found->second;
        }
        // Look up by a stand-in name with the same extension, so that one answer serves
        // every name sharing the key.
        TypeFacts facts = lookUp(QFile::decodeName(QByteArray::fromStdString(cacheable ? "x" + key : name)));
        if (cacheable) {
            std::unique_lock lock(mutex_);
            if (entries_.size() < maximumCachedExtensions)
                entries_.emplace(key, facts);
        }
        return facts;
    }

private:
    std::shared_mutex mutex_;
    std::unordered_map<std::string, TypeFacts> entries_;
};

TypeCache& cache()
{
    static TypeCache shared;
    return shared;
}

std::optional<QString> symbolicLinkDescription()
{
    static const std::optional<QString> description = [] () -> std::optional<QString> {
        const QMimeType type = QMimeDatabase().mimeTypeForName(QStringLiteral("inode/symlink"));
        if (!type.isValid() || type.comment().isEmpty())
            return std::nullopt;
        return type.comment();
    }();
    return description;
}

} // namespace

std::optional<QString> kindDescription(const std::string& name, FileStatus::Type type, bool isPackage)
{
    switch (type) {
    case FileStatus::Type::directory:
        if (isPackage) {
            if (auto description = cache().facts(name).description)
                return description;
        }
        return folderKind;
    case FileStatus::Type::symbolicLink:
        return symbolicLinkDescription();
    default:
        return cache().facts(name).description;
    }
}

bool isImageOrMovieExtension(const std::string& extension)
{
    if (extension.empty())
        return false;
    return cache().facts("x." + extension).isMedia;
}

std::optional<QString> mimeTypeName(const std::string& name)
{
    return cache().facts(name).mimeName;
}

} // namespace qs::ContentTypes
