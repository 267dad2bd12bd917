// The suggestions offered under the search field.
#include "search/SearchSuggestions.h"

namespace qs::SearchSuggestions {

// Turns a typed term into sections of complete queries, ready to be listed and run. suggestions()
// trims the term, pairs it with each scope for names and contents, then goes through the kinds
// table for rows the term names. The table is built once, on first use, and shared by later calls.
const std::vector<KindRow>& kinds()
{
    // The order matters beyond display: matching stops at maxKinds, so earlier rows win. The term
    // "p" yields the text, image and PDF rows, and Presentations further down is left out.
    static const std::vector<KindRow> rows {
        {QStringLiteral("Any Text-Like File"), QStringLiteral("public.text"),
            {"text", "txt", "code", "source", "plain", "markdown", "md"}},
        {QStringLiteral("Images"), QStringLiteral("public.image"),
            {"image", "images", "picture", "photo", "photos", "png", "jpg", "jpeg", "heic", "gif", "svg"}},
        {QStringLiteral("PDF Documents"), QStringLiteral("com.adobe.pdf"), {"pdf", "pdfs", "document", "documents"}},
        {QStringLiteral("Movies"), QStringLiteral("public.movie"), {"movie", "movies", "video", "videos", "film", "mp4", "mov"}},
        {QStringLiteral("Audio"), QStringLiteral("public.audio"),
            {"audio", "music", "sound", "song", "songs", "mp3", "wav", "aiff"}},
        {QStringLiteral("Spreadsheets"), QStringLiteral("public.spreadsheet"),
            {"spreadsheet", "spreadsheets", "excel", "xlsx", "csv", "numbers"}},
        {QStringLiteral("Presentations"), QStringLiteral("public.presentation"),
            {"presentation", "presentations", "slides", "keynote", "powerpoint", "pptx"}},
        {QStringLiteral("Archives"), QStringLiteral("public.archive"), {"archive", "archives", "zip", "compressed", "tar", "dmg"}},
        {QStringLiteral("Folders"), QStringLiteral("public.folder"), {"folder", "folders", "directory", "directories"}},
        {QStringLiteral("Applications"), QStringLiteral("com.apple.application"), {"app", "apps", "application", "applications"}},
    };
    return rows;
}

namespace {

// The blank, the other space separators and the tab; line breaks are not trimmed.
bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The label may match anywhere, a keyword only at its start: "df" finds PDF Documents by its
// label, while "lsx" misses the keyword "xlsx". The term must not be empty, since an empty one
// matches every row.
bool kindNamedBy(const KindRow& row, const QString& term)
{
    if (row.label.contains(term, Qt::CaseInsensitive))
        return true;
    const QString lower = term.toLower();
    for (const QString& keyword : row.keywords)
        if (keyword.startsWith(lower))
            return true;
    return false;
}

} // namespace

QString trimmedTerm(const QString& term)
{
    qsizetype start = 0;
    qsizetype end = term.size();
    while (start < end && isTrimmedSpace(term[start]))
        ++start;
    // Stopping at start keeps the range from turning negative when the whole term is blank; the
    // result is then empty.
    while (end > start && isTrimmedSpace(term[end - 1]))
        --end;
    return term.mid(start, end - start);
}

std::vector<Section> suggestions(const QString& term, const std::optional<FileURL>& folder)
{
    const QString trimmed = trimmedTerm(term);
    if (trimmed.isEmpty())
        return {};
    std::vector<SearchQuery::Scope> scopes;
    if (folder)
        scopes.push_back(SearchQuery::Scope::folder(*folder));
    // Added last and without condition, so scopes is not empty and front() below is the folder if
    // there is one.
    scopes.push_back(SearchQuery::Scope::everywhere());

    Section filename {QStringLiteral("Filename"), {}};
    Section contents {QStringLiteral("Contents"), {}};
    for (const SearchQuery::Scope& scope : scopes) {
        filename.queries.push_back({trimmed, SearchQuery::Criterion::name(), scope});
        contents.queries.push_back({trimmed, SearchQuery::Criterion::contents(), scope});
    }
    std::vector<Section> sections {std::move(filename), std::move(contents)};

    Section kindSection {QStringLiteral("Kinds"), {}};
    for (const KindRow& row : kinds()) {
        if (kindSection.queries.size() >= size_t(maxKinds))
            break;
        // A kind is offered once, in the first scope only, unlike names and contents, which get a
        // query for each scope.
        if (kindNamedBy(row, trimmed))
            kindSection.queries.push_back({trimmed, SearchQuery::Criterion::kind(row.label, row.contentType), scopes.front()});
    }
    if (!kindSection.queries.empty())
        sections.push_back(std::move(kindSection));
    return sections;
}

} // namespace qs::SearchSuggestions
