// Predicates, scopes and texts of saved searches.
#include "search/SavedSearch.h"

#include "platform/spotlight/MetadataQueryParser.h"

namespace qs {

// Gives a saved search what is needed to run it and show it: a predicate, the places to look in,
// and its texts. Each method asks for the tag or the smart folder it treats apart, and what is
// left falls through to the last return, so the order of these tests decides the answer.
MetadataPredicate SavedSearch::predicate() const
{
    if (const Tag* tag = tagCase())
        return MetadataPredicate::equals(MetadataAttribute::userTags, tag->name, MetadataOptions {true, false, false});
    if (const SmartFolder* folder = fileCase())
        return folder->predicate();
    // If the fixed text did not parse, the constant false would match nothing rather than
    // everything.
    return MetadataQueryParser::parse(QStringLiteral("kMDItemShareOwner = *")).value_or(MetadataPredicate::constant(false));
}

std::vector<MetadataScope> SavedSearch::searchScopes() const
{
    if (const SmartFolder* folder = fileCase())
        return folder->searchScopes();
    return {MetadataScope::home()};
}

QString SavedSearch::emptyStateText() const
{
    if (const Tag* tag = tagCase())
        return QStringLiteral("Nothing Tagged ") + tag->name;
    if (const SmartFolder* folder = fileCase()) {
        if (folder->missingFolders.empty())
            return QStringLiteral("No Results");
        // The unavailable places are named, because the search may be empty only for lack of them.
        QStringList missing(folder->missingFolders.begin(), folder->missingFolders.end());
        return QStringLiteral("No Results — these places are not available: ") + missing.join(QStringLiteral(", "));
    }
    return QStringLiteral("Nothing Shared");
}

QString SavedSearch::title() const
{
    if (const Tag* tag = tagCase())
        return tag->name;
    if (const SmartFolder* folder = fileCase())
        return folder->name;
    return QStringLiteral("Shared");
}

} // namespace qs
