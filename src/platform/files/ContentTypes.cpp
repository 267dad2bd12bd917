#include "platform/files/ContentTypes.h"

#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <string_view>
#include <vector>

namespace qs::ContentTypes {

namespace {

// A folder's kind text, as the system writes it.
const QString folderKind = QStringLiteral("Folder");

// The cache keys on known extensions (letter case kept), so it stays small; this bound only
// guards against a folder whose names use every case variant of every extension.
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

// What the type says of itself. Its description comes from the type's own file in the
// database, read here: call this only while the facts are being read.
TypeFacts factsOf(const QMimeType& type)
{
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

// Shell-style matching of bytes ("*", "?", "[a-z]", "[!x]"), as the database's patterns
// use it. fnmatch(3) would convert every name to wide characters first, which costs more
// than the rest of a record in a UTF-8 locale.
bool globMatches(std::string_view pattern, std::string_view name)
{
    size_t p = 0, n = 0;
    size_t starPattern = std::string_view::npos, starName = 0;
    auto matchClass = [&](size_t& at, unsigned char c) {
        // at points after '['; returns whether c is in the class and moves at past ']'.
        const bool negated = at < pattern.size() && pattern[at] == '!';
        if (negated)
            ++at;
        bool found = false;
        for (bool first = true; at < pattern.size() && (first || pattern[at] != ']'); first = false) {
            unsigned char low = pattern[at], high = low;
            if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
                high = pattern[at + 2];
                at += 2;
            }
            found = found || (c >= low && c <= high);
            ++at;
        }
        ++at; // the closing ']'
        return found != negated;
    };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
            continue;
        }
        if (p < pattern.size()) {
            size_t next = p + 1;
            bool matched = false;
            if (pattern[p] == '?')
                matched = true;
            else if (pattern[p] == '[')
                matched = matchClass(next, (unsigned char)name[n]);
            else
                matched = pattern[p] == name[n];
            if (matched) {
                p = next;
                ++n;
                continue;
            }
        }
        if (starPattern == std::string_view::npos)
            return false;
        p = starPattern;
        n = ++starName;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// What the database's glob patterns can match, so that most names are decided without
// asking it (a full lookup costs several microseconds, for a name without extension tens):
// the extensions of "*.ext" patterns (one or two parts, "tar.gz"), and the few patterns
// that match whole names ("Makefile", "README*", "*~"), for which the name itself is asked.
// It also keeps the types the patterns name, and the extensions of the patterns that only
// match in their own letter case ("*.C" is C++, "*.c" is C).
class GlobIndex {
public:
    GlobIndex()
    {
        // The shared MIME database keeps every pattern in one small text file per data
        // folder ("weight:type:pattern[:flags]"); reading it costs a millisecond, while
        // asking Qt for each type's patterns parses the whole database's XML.
        const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
            QStringLiteral("mime/globs2"));
        for (const QString& path : files)
            addPatternsOf(path);
        // The file repeats each own-case pattern without its flag, for readers that know no
        // flags; the flagged line is the one that holds.
        for (const auto& [extension, type] : ownCaseTypes_) {
            const auto found = anyCaseTypes_.find(lowercase(extension));
            if (found != anyCaseTypes_.end() && found->second.erase(type) && found->second.empty())
                anyCaseTypes_.erase(found);
        }
        if (files.isEmpty()) {
            for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
                for (const QString& pattern : type.globPatterns())
                    add(pattern.toStdString(), type.name(), false);
            }
        }
    }

    // Whether a pattern other than a plain extension could match the name.
    bool matchesWholeName(const std::string& name) const
    {
        const std::string lower = lowercase(name);
        if (literalNames_.contains(lower))
            return true;
        return std::any_of(wildcards_.begin(), wildcards_.end(), [&](const std::string& pattern) {
            return globMatches(pattern, lower);
        });
    }

    // The longest known extension the name ends with (".tar.gz" before ".gz"), with its dot.
    std::optional<std::string> knownExtension(const std::string& name) const
    {
        const size_t last = name.rfind('.');
        if (last == std::string::npos || last == 0)
            return std::nullopt;
        if (last > 1) {
            const size_t previous = name.rfind('.', last - 1);
            if (previous != std::string::npos && previous > 0
                && extensions_.contains(lowercase(name.substr(previous + 1))))
                return name.substr(previous);
        }
        if (extensions_.contains(lowercase(name.substr(last + 1))))
            return name.substr(last);
        return std::nullopt;
    }

    // The extensions of every "*.ext" pattern that matches in any letter case, in lower case,
    // and those of the patterns that match in their own case only, as written.
    std::vector<std::string> anyCaseExtensions() const { return keysOf(anyCaseTypes_); }
    std::vector<std::string> ownCaseExtensions() const { return keysOf(ownCaseTypes_); }
    const std::unordered_set<QString>& typeNames() const { return typeNames_; }

    static std::string lowercase(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    }

private:
    template <typename Map>
    static std::vector<std::string> keysOf(const Map& map)
    {
        std::vector<std::string> keys;
        for (const auto& entry : map)
            keys.push_back(entry.first);
        return keys;
    }
    static bool hasWildcard(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

    void addPatternsOf(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split(':');
            if (fields.size() >= 3 && !fields[2].isEmpty())
                add(fields[2].toStdString(), QString::fromUtf8(fields[1]),
                    fields.size() >= 4 && fields[3].split(',').contains("cs"));
        }
    }

    void add(const std::string& asWritten, const QString& type, bool ownCase)
    {
        typeNames_.insert(type);
        const std::string pattern = lowercase(asWritten);
        if (pattern.starts_with("*.") && !hasWildcard(pattern.substr(2))) {
            extensions_.insert(pattern.substr(2));
            if (ownCase)
                ownCaseTypes_.emplace(asWritten.substr(2), type);
            else
                anyCaseTypes_[pattern.substr(2)].insert(type);
        } else if (!hasWildcard(pattern)) {
            literalNames_.insert(pattern);
        } else {
            wildcards_.push_back(pattern);
        }
    }

    std::unordered_set<std::string> extensions_;
    std::unordered_map<std::string, std::unordered_set<QString>> anyCaseTypes_;
    std::unordered_multimap<std::string, QString> ownCaseTypes_;
    std::unordered_set<QString> typeNames_;
    std::unordered_set<std::string> literalNames_;
    std::vector<std::string> wildcards_;
};

// Everything the answers need, read once. Answers read no file: an extension's come from the
// tables, a whole name's from the database's memory-mapped patterns and the type's facts here.
struct Catalog {
    GlobIndex globs;
    // The facts of "x.ext" for each extension, in lower case for the patterns that match in
    // any case, as written for those that match in their own case only.
    std::unordered_map<std::string, TypeFacts> byAnyCaseExtension;
    std::unordered_map<std::string, TypeFacts> byOwnCaseExtension;
    // The facts of each type a pattern names.
    std::unordered_map<QString, TypeFacts> byType;
    std::optional<QString> symbolicLinkDescription;

    // The facts of the type, as read; a type no pattern names is known by its name alone.
    TypeFacts ofType(const QMimeType& type) const
    {
        if (!type.isValid() || type.isDefault())
            return {};
        if (auto found = byType.find(type.name()); found != byType.end())
            return found->second;
        return {type.name(), std::nullopt, isMediaName(type.name())};
    }
};

const QMimeDatabase& database()
{
    static const QMimeDatabase shared;
    return shared;
}

QMimeType typeOfName(const std::string& name)
{
    return database().mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(name)), QMimeDatabase::MatchExtension);
}

// Reads the patterns, then each type's own facts once, then the answer for each extension.
Catalog readCatalog()
{
    Catalog catalog;
    for (const QString& name : catalog.globs.typeNames())
        catalog.byType.emplace(name, factsOf(database().mimeTypeForName(name)));
    for (const std::string& extension : catalog.globs.anyCaseExtensions())
        catalog.byAnyCaseExtension.emplace(extension, catalog.ofType(typeOfName("x." + extension)));
    for (const std::string& extension : catalog.globs.ownCaseExtensions())
        catalog.byOwnCaseExtension.emplace(extension, catalog.ofType(typeOfName("x." + extension)));
    const QMimeType link = database().mimeTypeForName(QStringLiteral("inode/symlink"));
    if (link.isValid() && !link.comment().isEmpty())
        catalog.symbolicLinkDescription = link.comment();
    return catalog;
}

std::atomic<const Catalog*> loadedCatalog {nullptr};
std::atomic<bool> loadingInBackground {false};

const Catalog& readOnce()
{
    static std::once_flag once;
    // Kept for the life of the process, as the database's own data is.
    std::call_once(once, [] { loadedCatalog.store(new Catalog(readCatalog()), std::memory_order_release); });
    return *loadedCatalog.load(std::memory_order_acquire);
}

bool onGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The facts, or nothing on the GUI thread while the background read has not answered.
const Catalog* catalog()
{
    if (const Catalog* loaded = loadedCatalog.load(std::memory_order_acquire))
        return loaded;
    if (loadingInBackground.load() && onGuiThread())
        return nullptr;
    return &readOnce();
}

// A copy of the facts that shares no string data with other threads: records of a large
// listing are made on several threads, and copying a shared string would make them all
// update one reference count.
TypeFacts detached(const TypeFacts& facts)
{
    auto copy = [](const std::optional<QString>& text) -> std::optional<QString> {
        if (!text)
            return std::nullopt;
        return QString(text->constData(), text->size());
    };
    return {copy(facts.mimeName), copy(facts.description), facts.isMedia};
}

const TypeFacts* extensionFacts(const Catalog& catalog, const std::string& extension)
{
    if (auto found = catalog.byOwnCaseExtension.find(extension); found != catalog.byOwnCaseExtension.end())
        return &found->second;
    const std::string lower = GlobIndex::lowercase(extension);
    if (auto found = catalog.byAnyCaseExtension.find(lower); found != catalog.byAnyCaseExtension.end())
        return &found->second;
    return nullptr;
}

// The facts of a name; each thread keeps its own copies of the answers per extension in front.
TypeFacts factsOfName(const std::string& name)
{
    const Catalog* facts = catalog();
    if (!facts)
        return {};
    if (facts->globs.matchesWholeName(name))
        return detached(facts->ofType(typeOfName(name)));
    const auto extension = facts->globs.knownExtension(name);
    if (!extension)
        return {}; // no pattern matches: the database would answer its default type
    thread_local std::unordered_map<std::string, TypeFacts> threadEntries;
    if (auto found = threadEntries.find(*extension); found != threadEntries.end())
        return found->second;
    const TypeFacts* shared = extensionFacts(*facts, extension->substr(1));
    TypeFacts answer = shared ? detached(*shared) : TypeFacts {};
    if (threadEntries.size() < maximumCachedExtensions)
        threadEntries.emplace(*extension, answer);
    return answer;
}

} // namespace

void loadInBackground()
{
    if (isLoaded() || loadingInBackground.exchange(true))
        return;
    Tasks::shared().run([](const CancellationToken&) { readOnce(); });
}

void load()
{
    readOnce();
}

bool isLoaded()
{
    return loadedCatalog.load(std::memory_order_acquire) != nullptr;
}

std::optional<QString> kindDescription(const std::string& name, FileStatus::Type type, bool isPackage)
{
    switch (type) {
    case FileStatus::Type::directory:
        if (isPackage) {
            const auto facts = factsOfName(name);
            if (facts.description)
                return *facts.description;
        }
        return folderKind;
    case FileStatus::Type::symbolicLink: {
        const Catalog* facts = catalog();
        return facts ? facts->symbolicLinkDescription : std::nullopt;
    }
    default:
        return factsOfName(name).description;
    }
}

bool isImageOrMovieExtension(const std::string& extension)
{
    if (extension.empty())
        return false;
    return factsOfName("x." + extension).isMedia;
}

std::optional<QString> mimeTypeName(const std::string& name)
{
    return factsOfName(name).mimeName;
}

} // namespace qs::ContentTypes
