// From MIME types to the type identifiers of queries.
#include "platform/spotlight/MetadataContentTypes.h"

#include "platform/files/ContentTypes.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace qs::MetadataContentTypes {

namespace {

// Turns an entry's name, file type and package flag into a list of type identifiers, and turns
// such a list into a search group. Directories, links and special files get fixed lists, while a
// regular file mostly goes from its name to a MIME type and on through a cache to treeOfMime,
// which consults the MIME database's ancestry. The cache is the one state that changes, and a
// mutex guards it. Order within a list matters, because groupId looks at the first identifier
// alone.
const QString item = QStringLiteral("public.item");
const QString data = QStringLiteral("public.data");
const QString content = QStringLiteral("public.content");

// MIME types of the kinds the suggestions offer that the database does not group by prefix.
const QStringList spreadsheetTypes = {QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
    QStringLiteral("application/vnd.ms-excel"),
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
    QStringLiteral("application/x-gnumeric"), QStringLiteral("text/csv"), QStringLiteral("application/x-iwork-numbers-sffnumbers")};
const QStringList presentationTypes = {QStringLiteral("application/vnd.oasis.opendocument.presentation"),
    QStringLiteral("application/vnd.ms-powerpoint"),
    QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
    QStringLiteral("application/x-iwork-keynote-sffkey")};
const QStringList documentTypes = {QStringLiteral("application/vnd.oasis.opendocument.text"),
    QStringLiteral("application/msword"),
    QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
    QStringLiteral("application/rtf")};
// These lists are compared with the MIME name itself, not with its ancestors, so a type that
// merely inherits from application/zip is not an archive by this list and goes on to the later
// tests.
const QStringList archiveTypes = {QStringLiteral("application/zip"), QStringLiteral("application/x-tar"),
    QStringLiteral("application/gzip"), QStringLiteral("application/x-bzip2"), QStringLiteral("application/x-xz"),
    QStringLiteral("application/x-7z-compressed"), QStringLiteral("application/vnd.rar"),
    QStringLiteral("application/x-rar"), QStringLiteral("application/x-compressed-tar"),
    QStringLiteral("application/x-bzip-compressed-tar"), QStringLiteral("application/x-xz-compressed-tar"),
    QStringLiteral("application/zstd"), QStringLiteral("application/x-zstd-compressed-tar"),
    QStringLiteral("application/x-apple-diskimage"), QStringLiteral("application/x-lzma"),
    QStringLiteral("application/x-cpio"), QStringLiteral("application/x-archive")};
// Source text the database types by language.
bool isSourceCode(const QString& mime, const QStringList& lineage)
{
    return mime.startsWith(QLatin1String("text/x-")) || mime == QLatin1String("application/x-shellscript")
        || mime == QLatin1String("application/javascript") || mime == QLatin1String("application/json")
        || mime == QLatin1String("application/x-perl") || mime == QLatin1String("application/x-ruby")
        || lineage.contains(QStringLiteral("text/x-csrc"));
}

// The first branch that fits decides, so the order of the tests matters. For example, text/csv
// stops at the spreadsheets before the text test, and image/svg+xml, which descends from plain
// text through XML, stops at the images.
std::vector<QString> treeOfMime(const QString& mime)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mime);
    QStringList lineage = type.isValid() ? type.allAncestors() : QStringList();
    // The ancestors do not include the type itself, so it is put in front. A name the database
    // does not know then still has a lineage of one, and the prefix tests below work on it.
    lineage.prepend(mime);
    const auto inLineage = [&](QLatin1String prefix) {
        return std::any_of(lineage.begin(), lineage.end(), [&](const QString& name) { return name.startsWith(prefix); });
    };
    std::vector<QString> tree;
    if (mime == QLatin1String("application/pdf")) {
        tree = {QStringLiteral("com.adobe.pdf"), QStringLiteral("public.composite-content"), content};
    } else if (archiveTypes.contains(mime)) {
        tree = {QStringLiteral("public.archive")};
    } else if (spreadsheetTypes.contains(mime)) {
        tree = {QStringLiteral("public.spreadsheet"), QStringLiteral("public.composite-content"), content};
    } else if (presentationTypes.contains(mime)) {
        tree = {QStringLiteral("public.presentation"), QStringLiteral("public.composite-content"), content};
    } else if (documentTypes.contains(mime)) {
        tree = {QStringLiteral("public.composite-content"), content};
    } else if (inLineage(QLatin1String("image/"))) {
        tree = {QStringLiteral("public.image"), content};
    } else if (inLineage(QLatin1String("video/"))) {
        tree = {QStringLiteral("public.movie"), QStringLiteral("public.audiovisual-content"), content};
    } else if (inLineage(QLatin1String("audio/"))) {
        tree = {QStringLiteral("public.audio"), QStringLiteral("public.audiovisual-content"), content};
    } else if (inLineage(QLatin1String("text/")) || isSourceCode(mime, lineage)) {
        // For text/x-csrc, which descends from text/plain, the steps from here on add up to
        // source-code, plain-text, text, content, data and item, in that order.
        if (isSourceCode(mime, lineage))
            tree.push_back(QStringLiteral("public.source-code"));
        if (lineage.contains(QStringLiteral("text/plain")))
            tree.push_back(QStringLiteral("public.plain-text"));
        tree.push_back(QStringLiteral("public.text"));
        tree.push_back(content);
    }
    // Added whichever branch ran, even none, so the tree is never empty and callers may take its
    // first element.
    tree.push_back(data);
    tree.push_back(item);
    return tree;
}

// Trees by MIME type: few distinct types, read by every thread of a walk.
std::vector<QString> cachedTreeOfMime(const QString& mime)
{
    static std::mutex lock;
    static std::unordered_map<QString, std::vector<QString>> trees;
    {
        std::lock_guard guard(lock);
        if (const auto found = trees.find(mime); found != trees.end())
            return found->second;
    }
    // Worked out with the lock free, so that a slow lookup holds up no other thread. Two threads
    // may work out the same type at once; emplace then keeps the first tree, and both return equal
    // copies.
    std::vector<QString> tree = treeOfMime(mime);
    std::lock_guard guard(lock);
    trees.emplace(mime, tree);
    return tree;
}

bool hasExtension(const std::string& name, std::string_view extension)
{
    // At least one character must stand before the dot: for app, "a.app" has 5 characters, more
    // than 4, and passes, while ".app" has just 4 and fails. The length test comes first because
    // the subtractions after it would wrap on a shorter name. Case counts.
    return name.size() > extension.size() + 1 && name.compare(name.size() - extension.size(), extension.size(), extension) == 0
        && name[name.size() - extension.size() - 1] == '.';
}

} // namespace

std::vector<QString> tree(const std::string& name, FileStatus::Type type, bool isPackage)
{
    switch (type) {
    case FileStatus::Type::directory:
        if (isPackage && hasExtension(name, "app"))
            return {QStringLiteral("com.apple.application-bundle"), QStringLiteral("com.apple.application"),
                QStringLiteral("com.apple.package"), QStringLiteral("public.directory"), item};
        if (isPackage)
            return {QStringLiteral("com.apple.package"), QStringLiteral("public.directory"), item};
        return {QStringLiteral("public.folder"), QStringLiteral("public.directory"), item};
    case FileStatus::Type::symbolicLink:
        return {QStringLiteral("public.symlink"), item};
    case FileStatus::Type::other:
        return {item};
    case FileStatus::Type::regular:
        break;
    }
    // Asked before the MIME lookup, which would otherwise decide the tree of such a file.
    if (hasExtension(name, "desktop"))
        return {QStringLiteral("com.apple.application"), QStringLiteral("public.executable"), data, item};
    if (const std::optional<QString> mime = ContentTypes::mimeTypeName(name))
        return cachedTreeOfMime(*mime);
    return {data, item};
}

int groupId(const std::vector<QString>& tree)
{
    if (tree.empty())
        return otherGroup;
    // A package's list starts with com.apple.package or com.apple.application-bundle, so packages
    // land in the other group although they are directories.
    if (tree.front() == QLatin1String("public.folder"))
        return folderGroup;
    if (tree.front() == QLatin1String("public.movie"))
        return movieGroup;
    return otherGroup;
}

} // namespace qs::MetadataContentTypes
