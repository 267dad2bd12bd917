#include "views/NameFilter.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

FileItemList namedItems(const QStringList& names)
{
    std::vector<FileItem> items;
    for (const QString& name : names) {
        FileItem item;
        item.name = name;
        items.push_back(item);
    }
    return FileItemList(std::move(items));
}

// The prepared, narrowed answers agree with a case-insensitive test of each name, whatever
// order the texts come in: narrowing, widening, other texts, and back.
TEST(NameFilter, AgreesWithACaseInsensitiveTestThroughATypedSequence)
{
    const QStringList names {QStringLiteral("Report.TXT"), QStringLiteral("déjà VU.md"), QStringLiteral("ÉCOLE Notes"),
        QStringLiteral("notes"), QStringLiteral(""), QStringLiteral("ﬁle straße"), QStringLiteral("REPORT-2")};
    const FileItemList items = namedItems(names);
    NameFilter filter;
    const QStringList texts {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("REP"), QStringLiteral("re"),
        QStringLiteral("DÉJÀ"), QStringLiteral("école"), QStringLiteral("notes"), QStringLiteral("note"),
        QStringLiteral("STRASSE"), QStringLiteral("straße"), QStringLiteral("."), QStringLiteral("x")};
    for (const QString& text : texts) {
        const std::vector<char>& flags = filter.matches(items, text);
        ASSERT_EQ(flags.size(), size_t(names.size()));
        size_t count = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            EXPECT_EQ(flags[size_t(i)] != 0, NameFilter::nameMatches(names[i], text)) << text.toStdString() << " in " << names[i].toStdString();
            count += flags[size_t(i)] ? 1 : 0;
        }
        EXPECT_EQ(filter.last()->count, count) << text.toStdString();
        EXPECT_TRUE(filter.answers(items, text));
    }
}

TEST(NameFilter, ANewListingIsPreparedAnewAndAnAnswerIsOnlyForItsOwnListing)
{
    NameFilter filter;
    const FileItemList first = namedItems({QStringLiteral("alpha"), QStringLiteral("beta")});
    const FileItemList second = namedItems({QStringLiteral("beta"), QStringLiteral("alphabet"), QStringLiteral("gamma")});
    EXPECT_EQ(filter.matches(first, QStringLiteral("al")), (std::vector<char> {1, 0}));
    EXPECT_FALSE(filter.answers(second, QStringLiteral("al")));
    // The narrower text over another listing starts from that listing's names.
    EXPECT_EQ(filter.matches(second, QStringLiteral("alp")), (std::vector<char> {0, 1, 0}));
    EXPECT_FALSE(filter.answers(first, QStringLiteral("alp")));
    // The same listing and text answer with the very answer kept.
    const auto kept = filter.last();
    EXPECT_EQ(NameFilter::answer(second, QStringLiteral("alp"), kept), kept);
}

} // namespace
} // namespace qs
