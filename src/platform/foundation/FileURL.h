#pragma once

#include <QString>

#include <compare>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// A file URL: an absolute POSIX path held as bytes (Linux names need not be valid UTF-8),
// plus whether it names a directory (written as a trailing "/" in its text form).
// Paths are kept without duplicate or trailing slashes; "/" is the root.
class FileURL {
public:
    FileURL() = default;
    // A relative path is taken against the current working directory. A trailing "/"
    // marks a directory path.
    static FileURL fromPath(std::string path, bool isDirectory = false);
    static FileURL fromPath(const QString& path, bool isDirectory = false);
    // Parses "file://" text as absoluteString() writes it; nothing for other schemes, a host
    // other than empty or "localhost", or a malformed percent escape.
    static std::optional<FileURL> fromAbsoluteString(const std::string& text);
    static std::optional<FileURL> fromAbsoluteString(const QString& text);

    bool isEmpty() const { return path().empty(); }
    const std::string& path() const { return m_path ? *m_path : emptyPath(); }
    const char* c_str() const { return path().c_str(); }
    bool hasDirectoryPath() const { return isDirectory_; }
    FileURL asDirectory(bool isDirectory = true) const;

    std::string lastPathComponent() const;
    // Text after the last "." of the last component; none when the name starts with its
    // only "." (".bashrc") or ends with one ("a.").
    std::string pathExtension() const;
    FileURL deletingLastPathComponent() const;
    FileURL deletingPathExtension() const;
    FileURL appendingPathComponent(const std::string& component, bool isDirectory = false) const;
    FileURL appendingPathComponent(const QString& component, bool isDirectory = false) const;
    FileURL appendingPathExtension(const std::string& extension) const;
    // Removes "." and resolves ".." lexically; ".." above the root stays at the root.
    FileURL standardized() const;
    // realpath() of the path when it exists, the standardized URL otherwise.
    FileURL resolvingSymlinks() const;
    // "/" first, then each name.
    std::vector<std::string> pathComponents() const;
    bool isRoot() const { return path() == "/"; }
    // Whether the two are copies of one URL value (they share their path bytes): a cheap
    // identity test for records copied from one another.
    bool sharesPathWith(const FileURL& other) const { return m_path == other.m_path; }
    // Whether other lies inside this folder (strictly below it).
    bool isAncestorOf(const FileURL& other) const;

    // "file://" + percent-encoded path, "/" appended for directories.
    std::string absoluteString() const;
    QString absoluteQString() const { return QString::fromStdString(absoluteString()); }
    // For the screen only: invalid UTF-8 bytes become replacement characters.
    QString displayString() const;
    QString lastPathComponentDisplay() const;

    friend bool operator==(const FileURL& a, const FileURL& b)
    {
        return a.isDirectory_ == b.isDirectory_ && (a.m_path == b.m_path || a.path() == b.path());
    }
    friend std::strong_ordering operator<=>(const FileURL& a, const FileURL& b)
    {
        if (auto order = a.path() <=> b.path(); order != 0)
            return order;
        return a.isDirectory_ <=> b.isDirectory_;
    }

private:
    FileURL(std::string normalizedPath, bool isDirectory);
    static const std::string& emptyPath();
    // The path bytes, shared by every copy: URLs are copied far more often than made (records,
    // registries, selections), and a copy then costs a reference count, not a string.
    std::shared_ptr<const std::string> m_path;
    bool isDirectory_ = false;
};

// Percent-encodes a byte path so that every byte string survives a round trip.
std::string percentEncodePath(const std::string& bytes);
// Decodes %XX escapes; nothing for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text);

} // namespace qs

template <>
struct std::hash<qs::FileURL> {
    size_t operator()(const qs::FileURL& url) const noexcept
    {
        return std::hash<std::string>()(url.path()) ^ (url.hasDirectoryPath() ? 0x9e3779b9u : 0u);
    }
};
