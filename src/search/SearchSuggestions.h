#pragma once

#include "search/SearchQuery.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qs {

// The searches offered for a typed term: by file name and by contents, in the folder and on
// the whole computer, and by kind when the term names one. Pure.
namespace SearchSuggestions {

struct KindRow {
    QString label;
    QString contentType;
    QStringList keywords; // lower case
};

struct Section {
    QString section;
    std::vector<SearchQuery> queries;
    friend bool operator==(const Section&, const Section&) = default;
};

// At most this many kinds are offered for one term.
inline constexpr int maxKinds = 3;

// The ten kinds, in the order they are offered.
const std::vector<KindRow>& kinds();

// "Filename" and "Contents" (a query per scope: the folder first when there is one, then
// the whole computer), then "Kinds" when the term names any; nothing for a blank term.
std::vector<Section> suggestions(const QString& term, const std::optional<FileURL>& folder);

// The term without blanks and tabs at either end (line breaks stay).
QString trimmedTerm(const QString& term);

} // namespace SearchSuggestions
} // namespace qs
