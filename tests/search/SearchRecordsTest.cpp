/*
 * Checks searches and saved searches as plain values, without running a query. Predicates are
 * evaluated against an item held in memory, which answers attribute requests from a map, so a
 * match depends on what the test put there. The remaining tests compare the texts and scopes built
 * from a search with literal expectations. No state is shared between tests, so their order does
 * not matter.
 */
#include "search/SavedSearch.h"
#include "search/SearchQuery.h"

#include <gtest/gtest.h>

#include <map>

namespace qs {
namespace {

// An item with a name, contents, a type tree and tags.
class SampleItem : public MetadataItem {
public:
    std::map<MetadataAttribute, MetadataValues> values_;
    // A missing attribute answers nullopt, which is different from an attribute present with an
    // empty list.
    std::optional<MetadataValues> values(MetadataAttribute attribute) override
    {
        const auto found = values_.find(attribute);
        return found == values_.end() ? std::nullopt : std::optional<MetadataValues>(found->second);
    }
};

// Without tags the userTags entry is left out altogether, so the item answers nullopt for it, as
// for an attribute it never had.
SampleItem sampleItem(const QString& name, const QString& text, std::vector<QString> types, std::vector<QString> tags = {})
{
    SampleItem item;
    item.values_[MetadataAttribute::fsName] = MetadataValues::text(name);
    item.values_[MetadataAttribute::textContent] = MetadataValues::text(text);
    item.values_[MetadataAttribute::contentTypeTree] = {std::move(types), std::nullopt};
    if (!tags.empty())
        item.values_[MetadataAttribute::userTags] = {std::move(tags), std::nullopt};
    return item;
}

TEST(SearchRecords, PredicatesOfTheThreeCriteriaAndOfSavedSearches)
{
    // The name has an accent and capitals and the text has capitals, so the lower-case, unaccented
    // terms below match only if comparison ignores both. The type tree lists the specific type
    // first and the broader one after it.
    SampleItem report = sampleItem(QStringLiteral("Année Report.txt"), QStringLiteral("Quarterly FIGURES"),
        {QStringLiteral("public.plain-text"), QStringLiteral("public.text")}, {QStringLiteral("Work")});
    // The term is a run from the middle of two words: "annee rep" has to match across the space in
    // "Année Report.txt".
    const SearchQuery byName {QStringLiteral("annee rep"), SearchQuery::Criterion::name(), SearchQuery::Scope::everywhere()};
    const SearchQuery byContents {QStringLiteral("figures"), SearchQuery::Criterion::contents(), SearchQuery::Scope::everywhere()};
    // The first argument is the label shown to the user, the second the type looked for.
    // "public.text" is the second entry of the item's tree, so a kind search accepts a broader
    // type too.
    const SearchQuery byKind {QStringLiteral("whatever"), SearchQuery::Criterion::kind(QStringLiteral("Any Text-Like File"), QStringLiteral("public.text")),
        SearchQuery::Scope::everywhere()};
    // "public.image" is nowhere in the item's tree, which gives the kind criterion a case that
    // must fail.
    const SearchQuery images {QStringLiteral("x"), SearchQuery::Criterion::kind(QStringLiteral("Images"), QStringLiteral("public.image")),
        SearchQuery::Scope::everywhere()};
    EXPECT_TRUE(byName.predicate().evaluate(report));
    EXPECT_TRUE(byContents.predicate().evaluate(report));
    EXPECT_TRUE(byKind.predicate().evaluate(report));
    EXPECT_FALSE(images.predicate().evaluate(report));
    EXPECT_TRUE(SavedSearch::tag(QStringLiteral("WORK")).predicate().evaluate(report));
    EXPECT_FALSE(SavedSearch::tag(QStringLiteral("Home")).predicate().evaluate(report));
    // The item holds a name, text, types and a tag, and none of these may make it count as shared.
    EXPECT_FALSE(SavedSearch::shared().predicate().evaluate(report));

    // A kind search ignores its term, yet two terms make two searches.
    SearchQuery otherTerm = byKind;
    otherTerm.term = QStringLiteral("different");
    EXPECT_TRUE(otherTerm.predicate().evaluate(report));
    EXPECT_FALSE(otherTerm == byKind);
}

TEST(SearchRecords, DescriptionsAndTitles)
{
    const FileURL folder = FileURL::fromPath(std::string("/home/me/Projects"), true);
    // The full description is the criterion's text, a dash and the scope's name: "This Computer"
    // for everywhere, or the folder's last path component, so /home/me/Projects gives "Projects".
    // The title leaves the scope out. For a kind, the label replaces the term in all three texts,
    // so "im" appears in none of them.
    struct Case {
        SearchQuery query;
        QString criterion;
        QString description;
        QString title;
    };
    const Case cases[] = {
        {{QStringLiteral("report"), SearchQuery::Criterion::name(), SearchQuery::Scope::everywhere()},
            QStringLiteral("Name contains “report”"), QStringLiteral("Name contains “report” — This Computer"), QStringLiteral("Search: report")},
        {{QStringLiteral("tax"), SearchQuery::Criterion::contents(), SearchQuery::Scope::folder(folder)},
            QStringLiteral("Contents contain “tax”"), QStringLiteral("Contents contain “tax” — Projects"), QStringLiteral("Search: tax")},
        {{QStringLiteral("im"), SearchQuery::Criterion::kind(QStringLiteral("Images"), QStringLiteral("public.image")), SearchQuery::Scope::folder(folder)},
            QStringLiteral("Images"), QStringLiteral("Images — Projects"), QStringLiteral("Search: Images")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        EXPECT_EQ(c.query.criterionDescription(), c.criterion);
        EXPECT_EQ(c.query.description(), c.description);
        EXPECT_EQ(c.query.title(), c.title);
    }
}

TEST(SearchRecords, EmptyStateTextsOfSavedSearches)
{
    SmartFolder found {QStringLiteral("Movies"), QStringLiteral("true"), {SmartFolder::Scope::home()}, {}};
    // The last list holds the places that could not be found. It is joined with commas into the
    // empty-state text, while an empty list, as in the item above, gives the plain "No Results".
    SmartFolder missing {QStringLiteral("Clips"), QStringLiteral("true"), {}, {QStringLiteral("/Volumes/A"), QStringLiteral("/mnt/b")}};
    EXPECT_EQ(SavedSearch::tag(QStringLiteral("Red")).emptyStateText(), QStringLiteral("Nothing Tagged Red"));
    EXPECT_EQ(SavedSearch::file(found).emptyStateText(), QStringLiteral("No Results"));
    EXPECT_EQ(SavedSearch::file(missing).emptyStateText(),
        QStringLiteral("No Results — these places are not available: /Volumes/A, /mnt/b"));
    EXPECT_EQ(SavedSearch::shared().emptyStateText(), QStringLiteral("Nothing Shared"));
    EXPECT_EQ(SavedSearch::file(missing).title(), QStringLiteral("Clips"));
    EXPECT_EQ(SavedSearch::shared().title(), QStringLiteral("Shared"));
    // Tags and Shared look in the home folder only; a file in its places.
    EXPECT_EQ(SavedSearch::tag(QStringLiteral("Red")).searchScopes(), std::vector<MetadataScope> {MetadataScope::home()});
    EXPECT_EQ(SavedSearch::shared().searchScopes(), std::vector<MetadataScope> {MetadataScope::home()});
    // A file with no usable scope yields an empty list and does not fall back to the home folder.
    EXPECT_TRUE(SavedSearch::file(missing).searchScopes().empty());
}

} // namespace
} // namespace qs
