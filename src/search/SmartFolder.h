#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/spotlight/MetadataQuery.h"
#include "search/SearchQuery.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace qs {

// A parsed smart-folder file (a property list with the extension "savedSearch"): its query
// text and the places it searches. Equal when all four fields are equal.
//
// Files come from anywhere (other machines, hand edits): parsing never crashes or hangs on
// hostile input, and a file is read only when it is a regular file of at most maxFileSize.
struct SmartFolder {
    class Scope {
    public:
        enum class Kind { folder, computer, home };
        static Scope folder(FileURL url) { return Scope(Kind::folder, std::move(url)); }
        static Scope computer() { return Scope(Kind::computer, {}); }
        static Scope home() { return Scope(Kind::home, {}); }
        Kind kind() const { return kind_; }
        const FileURL& url() const { return url_; }
        friend bool operator==(const Scope&, const Scope&) = default;

    private:
        Scope(Kind kind, FileURL url) : kind_(kind), url_(std::move(url)) { }
        Kind kind_;
        FileURL url_;
    };

    // Why a file is not a smart folder.
    class Failure : public std::exception {
    public:
        enum class Kind { unreadableQuery, notAPropertyList, noQuery };
        static Failure unreadableQuery(QString query) { return Failure(Kind::unreadableQuery, std::move(query)); }
        static Failure notAPropertyList() { return Failure(Kind::notAPropertyList, {}); }
        static Failure noQuery() { return Failure(Kind::noQuery, {}); }
        Kind kind() const { return kind_; }
        const QString& query() const { return query_; }
        // The alert's detail text for this failure.
        QString detailText() const;
        const char* what() const noexcept override { return "not a smart folder"; }
        friend bool operator==(const Failure& a, const Failure& b) { return a.kind_ == b.kind_ && a.query_ == b.query_; }

    private:
        Failure(Kind kind, QString query) : kind_(kind), query_(std::move(query)) { }
        Kind kind_;
        QString query_;
    };

    // Smart-folder files are small; anything bigger is not one, and is never read into memory.
    static constexpr qint64 maxFileSize = 1024 * 1024;
    // Linux names are limited to this many bytes.
    static constexpr int maxFileNameBytes = 255;
    // A saved search's proposed name keeps at most this many characters of its title.
    static constexpr int maxTitleCharacters = 100;

    QString name;
    QString rawQuery;
    std::vector<Scope> scopes;
    std::vector<QString> missingFolders;

    friend bool operator==(const SmartFolder&, const SmartFolder&) = default;

    // "Library/Saved Searches" in the home folder.
    static FileURL savedSearchesFolder();
    // The smart-folder files directly in the folder (extension exactly "savedSearch", hidden
    // ones included), in the order names are shown; nothing when it cannot be listed. Reads
    // the disk: not on the main thread.
    static std::vector<FileURL> installed(const FileURL& folder);
    // The contents of a smart-folder file: a regular file of at most maxFileSize bytes, or a
    // symbolic link to one, opened without blocking. Throws qs::Error otherwise.
    static QByteArray readFile(const FileURL& url);
    // Reads and parses the file, named by its name without the extension. Throws qs::Error
    // (unreadable) or Failure.
    static SmartFolder read(const FileURL& url);

    using ExistenceTest = std::function<bool(const QString& path)>;
    // Parses file contents; throws Failure and nothing else.
    static SmartFolder parse(const QByteArray& data, const QString& name, const ExistenceTest& fileExists = {});

    // The predicate of rawQuery; the one that matches nothing when the query is not readable.
    MetadataPredicate predicate() const;
    // The scopes of a metadata query, in the order of `scopes`.
    std::vector<MetadataScope> searchScopes() const;

    // A file name for a new smart folder with this title: "/" and ":" become "-", blanks
    // trimmed, at most maxTitleCharacters characters, ".savedSearch" appended, and the whole
    // cut at a character boundary to fit maxFileNameBytes in UTF-8.
    static QString fileName(const QString& title);
    // The stored query text of a typed search (rawQuery(for:); the name is taken by the field).
    static QString rawQueryFor(const SearchQuery& query);
    // The file contents of a typed search: an XML property list.
    static QByteArray data(const SearchQuery& query);
    // Writes the contents to url atomically (a file of that name is replaced whole, never
    // left half written), creating missing folders on the way. Throws qs::Error (posix).
    // Reads and writes the disk: not on the main thread.
    static void save(const FileURL& url, const QByteArray& contents);
    // Makes the folder and the missing folders above it. Throws the POSIX error of a refusal.
    static void makeFolder(const FileURL& folder);
};

} // namespace qs
