// Predicates and texts of a typed search.
#include "search/SearchQuery.h"

namespace qs {

namespace {

// The comparison the platform spells "[cd]": case and diacritics do not matter.
constexpr MetadataOptions ignoringCaseAndDiacritics {true, true, false};

} // namespace

// Turns a typed search into a metadata predicate and into the texts that describe it. A kind
// search goes by its content type and label and leaves the term out, so kindCase() is asked before
// the term is used. The scope has no part in the predicate; it shows only in scopeDescription()
// and in description(), which joins the two halves.
MetadataPredicate SearchQuery::predicate() const
{
    if (const Criterion::Kind* kind = criterion.kindCase())
        return MetadataPredicate::equals(MetadataAttribute::contentTypeTree, kind->contentType);
    const MetadataAttribute attribute = criterion.isName() ? MetadataAttribute::fsName : MetadataAttribute::textContent;
    return MetadataPredicate::contains(attribute, term, ignoringCaseAndDiacritics);
}

QString SearchQuery::criterionDescription() const
{
    if (const Criterion::Kind* kind = criterion.kindCase())
        return kind->label;
    if (criterion.isName())
        return QStringLiteral("Name contains “") + term + QStringLiteral("”");
    return QStringLiteral("Contents contain “") + term + QStringLiteral("”");
}

QString SearchQuery::scopeDescription() const
{
    if (const FileURL* folder = scope.folderURL())
        return folder->path() == "/" ? QStringLiteral("/") : folder->lastPathComponentDisplay();
    return QStringLiteral("This Computer");
}

QString SearchQuery::description() const
{
    // The term "report" searched by name everywhere gives: Name contains “report” — This Computer.
    return criterionDescription() + QStringLiteral(" — ") + scopeDescription();
}

QString SearchQuery::title() const
{
    if (const Criterion::Kind* kind = criterion.kindCase())
        return QStringLiteral("Search: ") + kind->label;
    return QStringLiteral("Search: ") + term;
}

} // namespace qs
