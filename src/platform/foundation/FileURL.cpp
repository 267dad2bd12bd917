/*
 * Builds, takes apart and compares absolute byte paths, and converts them to and from
 * percent-encoded URL text. Text and outside paths enter through fromPath, which makes them
 * absolute and drops surplus slashes before the private constructor stores them. That constructor
 * does no cleaning, so methods calling it directly must pass a path already in that form. The
 * component, ancestor and extension methods rely on this form and work on the text alone; only the
 * working-directory lookup and realpath ask the system.
 */
#include "platform/foundation/FileURL.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace qs {

namespace {

// Joins components into a path without duplicate or trailing slashes.
std::string collapseSlashes(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(c);
    }
    // The size test keeps the root: "//" has become "/" here and must not shrink to an empty path,
    // while "/a//b/" ends as "/a/b".
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string currentDirectory()
{
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return "/";
    // The buffer is PATH_MAX bytes long, so it is cut at the terminating NUL; otherwise the
    // padding would become part of the path.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// Bytes a file URL path may carry unescaped: letters, digits and the path's safe marks.
bool isPathSafe(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@':
        return true;
    default:
        return false;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether an absolute path is standard already: no empty, "." or ".." component and no
// trailing slash, as nearly every path is.
bool isStandardPath(const std::string& path)
{
    if (path.empty() || path.front() != '/' || (path.size() > 1 && path.back() == '/')
        || path.find("//") != std::string::npos)
        return false;
    // A hit on "/." may be just a hidden name. The one or two dots must be followed by a slash or
    // the end to count, so "/a/.." is refused but "/.git" and "/a/..b" pass.
    for (size_t at = path.find("/."); at != std::string::npos; at = path.find("/.", at + 1)) {
        size_t end = at + 2;
        if (end < path.size() && path[end] == '.')
            ++end;
        if (end == path.size() || path[end] == '/')
            return false;
    }
    return true;
}

} // namespace

// The root is a directory whatever the caller says. The test reads *m_path because normalizedPath
// has been moved from, which needs m_path declared before isDirectory_.
FileURL::FileURL(std::string normalizedPath, bool isDirectory)
    : m_path(std::make_shared<const std::string>(std::move(normalizedPath))), isDirectory_(isDirectory || *m_path == "/")
{
}

FileURL FileURL::fromPath(std::string path, bool isDirectory)
{
    if (path.empty())
        return {};
    // The trailing slash must be noted before it is dropped below, as it is the only sign in the
    // text that the path is a directory.
    if (path.back() == '/')
        isDirectory = true;
    if (path.front() != '/')
        path = currentDirectory() + "/" + path;
    // Most paths have no slash to drop and are kept without a copy.
    if (path.find("//") == std::string::npos && (path.size() == 1 || path.back() != '/'))
        return FileURL(std::move(path), isDirectory);
    return FileURL(collapseSlashes(path), isDirectory);
}

FileURL FileURL::fromPath(const QString& path, bool isDirectory)
{
    return fromPath(QFile::encodeName(path).toStdString(), isDirectory);
}

std::optional<FileURL> FileURL::fromAbsoluteString(const std::string& text)
{
    static const std::string scheme = "file://";
    if (text.size() < scheme.size() || text.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    std::string rest = text.substr(scheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    auto path = percentDecode(rest.substr(slash));
    // The NUL test follows decoding because "%00" only becomes a NUL there; c_str() users would
    // see the path cut short at it.
    if (!path || path->find('\0') != std::string::npos)
        return std::nullopt;
    return fromPath(*path);
}

std::optional<FileURL> FileURL::fromAbsoluteString(const QString& text)
{
    return fromAbsoluteString(text.toStdString());
}

FileURL FileURL::asDirectory(bool isDirectory) const
{
    // An empty URL stays equal to a default one; setting its directory flag would make the two
    // compare unequal.
    if (isEmpty())
        return {};
    return FileURL(path(), isDirectory);
}

std::string FileURL::lastPathComponent() const
{
    if (path().empty() || path() == "/")
        return path();
    return path().substr(path().rfind('/') + 1);
}

std::string FileURL::pathExtension() const
{
    const std::string name = lastPathComponent();
    const auto dot = name.rfind('.');
    // With a dot at 0 or at the end there is no extension. "a.tar.gz" gives "gz", since the search
    // runs from the back.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

FileURL FileURL::deletingLastPathComponent() const
{
    if (path().empty() || path() == "/")
        return *this;
    const auto slash = path().rfind('/');
    // For "/a" the slash is at 0 and the part before it is empty, so the root is named outright
    // rather than yielding an empty URL.
    return FileURL(slash == 0 ? "/" : path().substr(0, slash), true);
}

FileURL FileURL::deletingPathExtension() const
{
    const std::string extension = pathExtension();
    if (extension.empty())
        return *this;
    // The extra 1 is the dot: "/a/b.txt" has 8 bytes, less 3 and 1 leaves "/a/b".
    return FileURL(path().substr(0, path().size() - extension.size() - 1), isDirectory_);
}

FileURL FileURL::appendingPathComponent(const std::string& component, bool isDirectory) const
{
    if (path().empty())
        return {};
    // Built in one piece: a folder's listing makes one of these per entry.
    std::string joined;
    joined.reserve(path().size() + 1 + component.size());
    joined.append(path()).append(1, '/').append(component);
    // fromPath tidies the joint: appending "x" to the root gives "//x", stored as "/x", and a
    // component ending in a slash marks the result a directory.
    return fromPath(std::move(joined), isDirectory);
}

FileURL FileURL::appendingPathComponent(const QString& component, bool isDirectory) const
{
    return appendingPathComponent(QFile::encodeName(component).toStdString(), isDirectory);
}

FileURL FileURL::appendingPathExtension(const std::string& extension) const
{
    if (path().empty() || path() == "/" || extension.empty())
        return *this;
    return FileURL(path() + "." + extension, isDirectory_);
}

FileURL FileURL::standardized() const
{
    if (path().empty())
        return {};
    if (isStandardPath(path()))
        return *this;
    std::vector<std::string> kept;
    for (const std::string& component : pathComponents()) {
        if (component == "/" || component == ".")
            continue;
        if (component == "..") {
            // For "/a/b/../c" the ".." drops "b", leaving "/a/c". Symlinks are not consulted, so
            // the result can differ from what realpath gives.
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(component);
    }
    std::string path;
    for (const std::string& component : kept)
        path += "/" + component;
    return FileURL(path.empty() ? "/" : path, isDirectory_);
}

FileURL FileURL::resolvingSymlinks() const
{
    if (path().empty())
        return {};
    // Given a null buffer, realpath allocates the result itself, so it must be freed here once the
    // URL has copied it. Failure for whatever reason, not just a missing file, takes the fallback.
    char* resolved = ::realpath(path().c_str(), nullptr);
    if (!resolved)
        return standardized();
    FileURL url(resolved, isDirectory_);
    std::free(resolved);
    return url;
}

std::vector<std::string> FileURL::pathComponents() const
{
    std::vector<std::string> components;
    if (path().empty())
        return components;
    components.push_back("/");
    // Starts past the leading slash, so the root yields just "/". Doubled slashes would produce
    // empty names here, which the stored form rules out.
    size_t start = 1;
    while (start < path().size()) {
        const auto slash = path().find('/', start);
        const auto end = slash == std::string::npos ? path().size() : slash;
        components.push_back(path().substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool FileURL::isAncestorOf(const FileURL& other) const
{
    if (path().empty() || other.path().size() <= path().size())
        return false;
    // The root needs its own case: in "/a" the byte after the prefix "/" is "a", not a slash.
    if (path() == "/")
        return true;
    // The slash after the prefix keeps "/a/b" from counting as an ancestor of "/a/bc"; the size
    // test above makes that index valid.
    return other.path().compare(0, path().size(), path()) == 0 && other.path()[path().size()] == '/';
}

std::string FileURL::absoluteString() const
{
    if (path().empty())
        return {};
    std::string text = "file://" + percentEncodePath(path());
    if (isDirectory_ && path() != "/")
        text += '/';
    return text;
}

QString FileURL::displayString() const
{
    return QString::fromUtf8(path().data(), qsizetype(path().size()));
}

QString FileURL::lastPathComponentDisplay() const
{
    const std::string name = lastPathComponent();
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

std::string percentEncodePath(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    // Bytes are taken as unsigned so that those from 0x80 up give digit indexes 0 to 15; 0xC3
    // becomes "%C3". "%" itself is not path-safe and is written "%25", which keeps decoding
    // unambiguous.
    for (unsigned char c : bytes) {
        if (isPathSafe(c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t plain = 0; // start of the run of bytes copied as they are
    for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', plain)) {
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(text.substr(plain, i - plain));
        out.push_back(char(high * 16 + low));
        // The search resumes after the escape, so decoded output is not decoded again: "%2541"
        // gives "%41", not "A".
        plain = i + 3;
    }
    out.append(text.substr(plain));
    return out;
}

const std::string& FileURL::emptyPath()
{
    // path() returns a reference, so a URL without stored bytes needs a string that outlives the
    // call.
    static const std::string empty;
    return empty;
}

} // namespace qs
