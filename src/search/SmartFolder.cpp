// Reading, parsing and writing smart-folder files.
#include "search/SmartFolder.h"

#include "platform/files/FileStatus.h"
#include "platform/files/LocalizedStandardOrder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyList.h"
#include "platform/spotlight/MetadataQueryParser.h"

#include <QDir>
#include <QTextBoundaryFinder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qs {

namespace {

// Kept without its dot: installed compares it with a path extension, while read and fileName put
// the dot in front themselves.
const QString savedSearchExtension = QStringLiteral("savedSearch");

// The platform's white space and line breaks, trimmed at both ends.
QString trimmedSmartFolderText(const QString& text)
{
    return text.trimmed();
}

// Gives nothing when the value is absent, is no array or holds even one element that is not a
// string, so that parse can turn to its second source. An empty array is a valid answer and gives
// an empty list.
std::optional<QStringList> plistStringArray(const PlistValue* value)
{
    if (!value)
        return std::nullopt;
    const PlistArray* array = value->get<PlistArray>();
    if (!array)
        return std::nullopt;
    QStringList strings;
    for (const PlistValue& element : *array) {
        const QString* text = element.get<QString>();
        if (!text)
            return std::nullopt;
        strings.append(*text);
    }
    return strings;
}

// Doubles every backslash, then escapes every double quote.
QString escapedQueryValue(const QString& value)
{
    QString text = value;
    // Backslashes must go first, or the ones added before quotes would be doubled too. Example:
    // a"b becomes a\"b; in the other order it would become a\\"b, where the quote ends the value
    // early.
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    text.replace(QLatin1String("\""), QLatin1String("\\\""));
    return text;
}

// The first `count` user-perceived characters of the text.
QString firstSmartFolderCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // No boundary is left, so the text is no longer than the limit and is returned whole.
        // Example: "abc" with a count of 5 passes boundaries 1, 2 and 3 and then ends here.
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

// The longest start of the text, cut between characters, whose UTF-8 fits in `bytes`.
QString fittingNameBytes(const QString& text, qsizetype bytes)
{
    if (text.toUtf8().size() <= bytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        // Each start is measured as UTF-8, since one character may take several bytes. Example:
        // "aé" with room for 2 bytes keeps "a", because both together need 3. If even the first
        // character is too large, the result is empty.
        if (text.left(next).toUtf8().size() > bytes)
            break;
        fits = next;
    }
    return text.left(fits);
}

bool smartFolderPathExists(const QString& path)
{
    struct stat status {};
    // Links are followed, so a link whose target is gone counts as missing, as does a path that
    // can't be examined for another reason. A plain file counts as existing: the type is not
    // looked at.
    return ::stat(path.toUtf8().constData(), &status) == 0;
}

} // namespace

QString SmartFolder::Failure::detailText() const
{
    switch (kind_) {
    case Kind::notAPropertyList: return QStringLiteral("The file is not a saved search.");
    case Kind::noQuery: return QStringLiteral("The file has no search query.");
    case Kind::unreadableQuery: return QStringLiteral("The file's search query could not be understood.");
    }
    return {};
}

FileURL SmartFolder::savedSearchesFolder()
{
    return FileURL::fromPath(QDir::homePath() + QStringLiteral("/Library/Saved Searches"), true);
}

std::vector<FileURL> SmartFolder::installed(const FileURL& folder)
{
    std::vector<std::pair<QString, FileURL>> found;
    // O_DIRECTORY makes the open fail on anything but a folder. A folder that is missing or can't
    // be opened gives an empty list, not an error.
    const int descriptor = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return {};
    // On success the stream takes over the descriptor and closedir closes it; only when this call
    // fails must the descriptor be closed by hand.
    DIR* listing = ::fdopendir(descriptor);
    if (!listing) {
        ::close(descriptor);
        return {};
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const FileURL url = folder.appendingPathComponent(name);
        // The extension must match exactly, including its case. Only the name is judged here; the
        // contents are not read until the folder is opened through read.
        if (url.pathExtension() == savedSearchExtension.toStdString())
            found.emplace_back(QString::fromUtf8(name), url);
    }
    ::closedir(listing);
    // The decoded names travel with their URLs just for this sort. Names that compare as equal
    // keep the order in which the directory gave them.
    std::stable_sort(found.begin(), found.end(),
        [](const auto& a, const auto& b) { return LocalizedStandardOrder::compare(a.first, b.first) < 0; });
    std::vector<FileURL> urls;
    urls.reserve(found.size());
    for (auto& [name, url] : found)
        urls.push_back(std::move(url));
    return urls;
}

QByteArray SmartFolder::readFile(const FileURL& url)
{
    // A smart folder kept elsewhere and linked into place is read through its link. A FIFO
    // would block a read, opening a device may act on it, and a huge file would fill memory:
    // only what the link leads to is looked at first, the open does not block, and the
    // descriptor's own status decides before anything is read.
    const auto notOpened = [&url] {
        return Error(Error::cocoaDomain, 256,
            QStringLiteral("The file “%1” couldn’t be opened.").arg(url.lastPathComponentDisplay()));
    };
    struct stat status {};
    if (::stat(url.path().c_str(), &status) != 0)
        throw Error::posix(errno, url.path());
    if (!S_ISREG(status.st_mode))
        throw notOpened();
    const int descriptor = ::open(url.path().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        throw Error::posix(errno, url.path());
    // The path may lead to another file by now, so type and size are taken from the descriptor
    // that will be read. A file of exactly maxFileSize bytes is still accepted.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxFileSize) {
        ::close(descriptor);
        throw notOpened();
    }
    QByteArray data(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        // A read may deliver less than was asked for, so each round continues after the bytes
        // already received; one interrupted by a signal is simply repeated.
        const ssize_t count = ::read(descriptor, data.data() + done, size_t(data.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            throw Error::posix(error, url.path());
        }
        // The file became shorter after its size was taken. Bytes added since then are not read
        // either, as the buffer keeps the size first seen.
        if (count == 0)
            break;
        done += count;
    }
    ::close(descriptor);
    // The buffer started uninitialized, so whatever was not filled must be cut off before it is
    // handed out.
    data.truncate(done);
    return data;
}

SmartFolder SmartFolder::read(const FileURL& url)
{
    QString name = url.lastPathComponentDisplay();
    const QString suffix = QStringLiteral(".") + savedSearchExtension;
    // Example: "Recent.savedSearch" is shown as "Recent". A name without this exact ending stays
    // whole.
    if (name.endsWith(suffix))
        name.chop(suffix.size());
    return parse(readFile(url), name);
}

SmartFolder SmartFolder::parse(const QByteArray& data, const QString& name, const ExistenceTest& fileExists)
{
    const std::optional<PlistValue> list = PropertyList::read(data);
    if (!list || !list->is<PlistDictionary>())
        throw Failure::notAPropertyList();
    const PlistValue* queryDictionary = list->find(QStringLiteral("RawQueryDict"));
    // A value of the wrong type is treated as if it were absent, so the query and the places can
    // still come from their second sources.
    if (queryDictionary && !queryDictionary->is<PlistDictionary>())
        queryDictionary = nullptr;

    // The query: the dictionary's first, the top level's second.
    std::optional<QString> query;
    if (queryDictionary)
        if (const PlistValue* text = queryDictionary->find(QStringLiteral("RawQuery")))
            query = text->toString();
    if (!query)
        if (const PlistValue* text = list->find(QStringLiteral("RawQuery")))
            query = text->toString();
    // The trimmed text serves only this test; the query is kept as it was written. A blank query
    // found in the dictionary is refused here without a look at the top level.
    if (!query || trimmedSmartFolderText(*query).isEmpty())
        throw Failure::noQuery();
    // Checked while reading, so that an unreadable query is reported to the caller at once;
    // predicate has no way to report it later.
    if (!MetadataQueryParser::validate(*query))
        throw Failure::unreadableQuery(*query);

    // The places: the dictionary's scopes first, the criteria's paths second.
    std::optional<QStringList> places;
    if (queryDictionary)
        places = plistStringArray(queryDictionary->find(QStringLiteral("SearchScopes")));
    if (!places)
        if (const PlistValue* criteria = list->find(QStringLiteral("SearchCriteria")); criteria && criteria->is<PlistDictionary>())
            places = plistStringArray(criteria->find(QStringLiteral("FXScopeArrayOfPaths")));

    SmartFolder folder {name, *query, {}, {}};
    // A caller may pass its own test to decide which folders exist; without one the disk is asked.
    const ExistenceTest exists = fileExists ? fileExists : ExistenceTest(smartFolderPathExists);
    for (const QString& place : places.value_or(QStringList())) {
        if (place == QLatin1String("kMDQueryScopeComputer") || place == QLatin1String("kMDQueryScopeComputerIndexed")
            || place == QLatin1String("kMDQueryScopeAllIndexed"))
            folder.scopes.push_back(Scope::computer());
        else if (place == QLatin1String("kMDQueryScopeHome"))
            folder.scopes.push_back(Scope::home());
        else if (place.startsWith(QLatin1Char('/'))) {
            // Missing folders are set apart instead of dropped, so they remain known although they
            // are not searched. Entries that are neither a known scope nor an absolute path are
            // passed over.
            if (exists(place))
                folder.scopes.push_back(Scope::folder(FileURL::fromPath(place, true)));
            else
                folder.missingFolders.push_back(place);
        }
    }
    // Home stands in only when no place was recognized at all. Example: with "/gone" as the
    // single, missing place, scopes stays empty and the search is not widened to the home folder.
    if (folder.scopes.empty() && folder.missingFolders.empty())
        folder.scopes.push_back(Scope::home());
    return folder;
}

MetadataPredicate SmartFolder::predicate() const
{
    // A query that can't be parsed matches nothing. parse has already refused such queries, so
    // this concerns objects filled in some other way.
    return MetadataQueryParser::parse(rawQuery).value_or(MetadataPredicate::constant(false));
}

std::vector<MetadataScope> SmartFolder::searchScopes() const
{
    std::vector<MetadataScope> result;
    for (const Scope& scope : scopes) {
        switch (scope.kind()) {
        case Scope::Kind::folder: result.push_back(MetadataScope::inFolder(scope.url())); break;
        case Scope::Kind::computer: result.push_back(MetadataScope::computer()); break;
        case Scope::Kind::home: result.push_back(MetadataScope::home()); break;
        }
    }
    return result;
}

// Makes a file name from a title in a fixed order: separators are replaced, the ends trimmed, an
// empty rest given a default, and the length cut. Example: " a/b: c " becomes "a-b-
// c.savedSearch".
QString SmartFolder::fileName(const QString& title)
{
    QString base = title;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.replace(QLatin1Char(':'), QLatin1Char('-'));
    base = trimmedSmartFolderText(base);
    if (base.isEmpty())
        base = QStringLiteral("Saved Search");
    else
        base = firstSmartFolderCharacters(base, maxTitleCharacters);
    const QString extension = QStringLiteral(".") + savedSearchExtension;
    // The character limit alone does not bound the bytes, so a second cut follows. The 12 bytes of
    // the extension are set aside first, which keeps it whole however long the title is.
    return fittingNameBytes(base, maxFileNameBytes - extension.toUtf8().size()) + extension;
}

// A kind criterion wins and leaves the typed term unused; otherwise the term is looked for in
// names or in text. Example: the term a"b as a name gives kMDItemDisplayName = "*a\"b*"cdw, where
// the letters after the closing quote ask to ignore case and diacritics and to match by words.
QString SmartFolder::rawQueryFor(const SearchQuery& query)
{
    if (const SearchQuery::Criterion::Kind* kind = query.criterion.kindCase())
        return QStringLiteral("kMDItemContentTypeTree = \"") + escapedQueryValue(kind->contentType) + QStringLiteral("\"cd");
    if (query.criterion.isName())
        return QStringLiteral("kMDItemDisplayName = \"*") + escapedQueryValue(query.term) + QStringLiteral("*\"cdw");
    return QStringLiteral("kMDItemTextContent = \"") + escapedQueryValue(query.term) + QStringLiteral("*\"cdw");
}

QByteArray SmartFolder::data(const SearchQuery& query)
{
    const QString raw = rawQueryFor(query);
    // One scope is written: the query's folder if it has one, otherwise the whole computer, under
    // a name that parse recognizes.
    const QString scope = query.scope.folderURL()
        ? QString::fromUtf8(FileURL::fromPath(query.scope.folderURL()->path(), false).path())
        : QStringLiteral("kMDQueryScopeComputer");
    PlistDictionary queryDictionary {{QStringLiteral("RawQuery"), PlistValue(raw)},
        {QStringLiteral("SearchScopes"), PlistValue(PlistArray {PlistValue(scope)})},
        {QStringLiteral("UserFilesOnly"), PlistValue(false)}};
    // The same query text is stored at the top level and in the dictionary, the two places where
    // parse looks for it; both must change together.
    PlistDictionary top {{QStringLiteral("CompatibleVersion"), PlistValue(1)}, {QStringLiteral("RawQuery"), PlistValue(raw)},
        {QStringLiteral("RawQueryDict"), PlistValue(std::move(queryDictionary))}, {QStringLiteral("Version"), PlistValue(1)}};
    return PropertyList::writeXml(PlistValue(std::move(top)));
}

} // namespace qs
