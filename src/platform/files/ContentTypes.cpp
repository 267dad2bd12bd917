#include "platform/files/ContentTypes.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <string_view>
#include <vector>

#include <sys/stat.h>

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
        if (files.isEmpty()) {
            for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
                for (const QString& pattern : type.globPatterns())
                    add(pattern.toLower().toStdString());
            }
        }
    }

    // Whether a pattern other than a plain extension could match the name.
    bool matchesWholeName(const std::string& name) const
    {
        const std::string lower = lowercase(name);
        if (literalNames_.contains(lower))
            return true;
        // Asked of every name of a listing: a pattern is tried only when the name's first and
        // last bytes are ones it can begin and end with, which leaves few to try.
        return std::any_of(wildcards_.begin(), wildcards_.end(), [&](const Wildcard& wildcard) {
            return (lower.empty()
                       || (wildcard.firstBytes.test((unsigned char)lower.front())
                           && wildcard.lastBytes.test((unsigned char)lower.back())))
                && globMatches(wildcard.pattern, lower);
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

private:
    using ByteSet = std::bitset<256>;
    struct Wildcard {
        std::string pattern;
        ByteSet firstBytes; // the bytes a matching name can begin with
        ByteSet lastBytes; // and end with
    };

    static std::string lowercase(std::string text)
    {
        // The locale's case mapping of each byte, looked up once.
        static const std::array<char, 256> lower = [] {
            std::array<char, 256> table {};
            for (int c = 0; c < 256; ++c)
                table[size_t(c)] = char(std::tolower(c));
            return table;
        }();
        for (char& c : text)
            c = lower[(unsigned char)c];
        return text;
    }

    // The bytes each element of a pattern matches, in order: "*" is an element that matches
    // any byte (and any run of them), as "?" does; "[...]" is a class, as globMatches() reads it.
    static std::vector<ByteSet> patternElements(std::string_view pattern)
    {
        std::vector<ByteSet> elements;
        for (size_t at = 0; at < pattern.size();) {
            ByteSet bytes;
            if (pattern[at] == '*' || pattern[at] == '?') {
                bytes.set();
                ++at;
            } else if (pattern[at] == '[') {
                ++at;
                const bool negated = at < pattern.size() && pattern[at] == '!';
                if (negated)
                    ++at;
                for (bool first = true; at < pattern.size() && (first || pattern[at] != ']'); first = false) {
                    unsigned char low = pattern[at], high = low;
                    if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
                        high = pattern[at + 2];
                        at += 2;
                    }
                    for (unsigned c = low; c <= high; ++c)
                        bytes.set(c);
                    ++at;
                }
                ++at; // the closing ']'
                if (negated)
                    bytes.flip();
            } else {
                bytes.set((unsigned char)pattern[at]);
                ++at;
            }
            elements.push_back(bytes);
        }
        return elements;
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
                add(fields[2].toLower().toStdString());
        }
    }

    void add(const std::string& pattern)
    {
        if (pattern.starts_with("*.") && !hasWildcard(pattern.substr(2)))
            extensions_.insert(pattern.substr(2));
        else if (!hasWildcard(pattern))
            literalNames_.insert(pattern);
        else {
            const std::vector<ByteSet> elements = patternElements(pattern);
            wildcards_.push_back({pattern, elements.front(), elements.back()});
        }
    }

    std::unordered_set<std::string> extensions_;
    std::unordered_set<std::string> literalNames_;
    std::vector<Wildcard> wildcards_;
};

const GlobIndex& globIndex()
{
    static const GlobIndex index;
    return index;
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

// Answers per extension, shared by all threads; each thread keeps its own copies in front.
class TypeCache {
public:
    TypeFacts facts(const std::string& name)
    {
        const GlobIndex& globs = globIndex();
        if (globs.matchesWholeName(name))
            return lookUp(QFile::decodeName(QByteArray::fromStdString(name)));
        const auto extension = globs.knownExtension(name);
        if (!extension)
            return {}; // no pattern matches: the database would answer its default type
        thread_local std::unordered_map<std::string, TypeFacts> threadEntries;
        if (auto found = threadEntries.find(*extension); found != threadEntries.end())
            return found->second;
        TypeFacts facts = detached(sharedFacts(*extension));
        if (threadEntries.size() < maximumCachedExtensions)
            threadEntries.emplace(*extension, facts);
        return facts;
    }

private:
    TypeFacts sharedFacts(const std::string& extension)
    {
        {
            std::shared_lock lock(mutex_);
            if (auto found = entries_.find(extension); found != entries_.end())
                return found->second;
        }
        // One answer serves every name with this extension.
        TypeFacts facts = lookUp(QFile::decodeName(QByteArray::fromStdString("x" + extension)));
        std::unique_lock lock(mutex_);
        if (entries_.size() < maximumCachedExtensions)
            entries_.emplace(extension, facts);
        return facts;
    }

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

// The database's description of a type of its own, read once.
QString inodeTypeDescription(const char* typeName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromLatin1(typeName));
    return type.isValid() && !type.comment().isEmpty() ? type.comment() : QString::fromLatin1(typeName);
}

} // namespace

std::optional<QString> specialFileKind(uint32_t mode)
{
    static const QString fifo = inodeTypeDescription("inode/fifo");
    static const QString socket = inodeTypeDescription("inode/socket");
    static const QString blockDevice = inodeTypeDescription("inode/blockdevice");
    static const QString characterDevice = inodeTypeDescription("inode/chardevice");
    switch (mode & S_IFMT) {
    case S_IFIFO: return fifo;
    case S_IFSOCK: return socket;
    case S_IFBLK: return blockDevice;
    case S_IFCHR: return characterDevice;
    default: return std::nullopt;
    }
}

std::optional<QString> kindDescription(const std::string& name, FileStatus::Type type, bool isPackage, uint32_t mode)
{
    if (type == FileStatus::Type::other)
        if (std::optional<QString> special = specialFileKind(mode))
            return special;
    switch (type) {
    case FileStatus::Type::directory:
        if (isPackage) {
            const auto facts = cache().facts(name);
            if (facts.description)
                return *facts.description;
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
