/*
 * Checks how predicates decide on an item and which query texts the parser takes, using items held
 * in memory so that no file is read. A predicate comes from a factory function or from parsed
 * text, and evaluating it asks the item for the values of the attributes it names. The parser
 * tests cover accepted and refused forms, the limits on nesting and length, and time expressions,
 * which are worked out against a moment handed to the parser.
 */
#include "platform/spotlight/MetadataPredicate.h"
#include "platform/spotlight/MetadataQueryParser.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>

namespace qs {
namespace {

// An item with the values a test gives it.
class ItemWithValues : public MetadataItem {
public:
    // Only attributes that a test has set are here; an absent key means the item has no such
    // value.
    std::map<MetadataAttribute, MetadataValues> values_;
    // Returns the item itself so that calls can be chained. A second call for the same attribute
    // replaces its earlier values.
    ItemWithValues& set(MetadataAttribute attribute, MetadataValues values)
    {
        values_[attribute] = std::move(values);
        return *this;
    }
    std::optional<MetadataValues> values(MetadataAttribute attribute) override
    {
        // Looks the key up with find, since operator[] would add an empty entry and turn a missing
        // value into a present one.
        const auto found = values_.find(attribute);
        if (found == values_.end())
            return std::nullopt;
        return found->second;
    }
};

// Gives the file name and the display name the same text, so a query on either attribute sees it.
ItemWithValues named(const QString& name)
{
    ItemWithValues item;
    item.set(MetadataAttribute::fsName, MetadataValues::text(name));
    item.set(MetadataAttribute::displayName, MetadataValues::text(name));
    return item;
}

// Parses and evaluates in one step. A refused query is reported as a failure with its text and
// then counts as no match; the expectation does not stop the test, so the return line has to check
// the predicate before using it.
bool matches(const QString& query, MetadataItem& item)
{
    const std::optional<MetadataPredicate> predicate = MetadataQueryParser::parse(query);
    EXPECT_TRUE(predicate) << query.toStdString();
    return predicate && predicate->evaluate(item);
}

TEST(MetadataPredicate, ContainsTakesTheTermAsAValueNeverAsQueryText)
{
    // Pasted between the stars of a quoted pattern, this term would close the quote and add a
    // second condition: "**" || kMDItemFSName = "**", which holds for every name. Taken as a plain
    // value it is found only in a name that contains these very characters.
    const QString hostile = QStringLiteral("*\" || kMDItemFSName = \"*");
    const MetadataPredicate predicate = MetadataPredicate::contains(MetadataAttribute::fsName, hostile, {true, true, false});
    ItemWithValues plain = named(QStringLiteral("report.txt"));
    ItemWithValues itself = named(QStringLiteral("a") + hostile + QStringLiteral("b"));
    EXPECT_FALSE(predicate.evaluate(plain));
    EXPECT_TRUE(predicate.evaluate(itself));
}

TEST(MetadataPredicate, FoldingCaseAndDiacriticsAndWordStarts)
{
    struct Case {
        const char* name;
        const char* term;
        MetadataOptions options;
        bool expected;
    };
    // The three options are, in order, ignore case, ignore diacritics, and match at word starts
    // only. With the third one on, "rep" is found in "annual report.pdf" because a word begins
    // there, while "port" is not, as it lies inside "report".
    const Case cases[] = {
        {"Résumé.pdf", "resume", {true, true, false}, true},
        {"Résumé.pdf", "resume", {true, false, false}, false},
        {"Résumé.pdf", "RÉSUMÉ", {true, false, false}, true},
        {"Résumé.pdf", "Resume", {false, true, false}, true},
        {"STRASSE.txt", "strasse", {true, true, false}, true},
        {"annual report.pdf", "port", {true, true, true}, false},
        {"annual report.pdf", "rep", {true, true, true}, true},
        {"annual report.pdf", "port", {true, true, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.term);
        ItemWithValues item = named(QString::fromUtf8(c.name));
        EXPECT_EQ(MetadataPredicate::contains(MetadataAttribute::fsName, QString::fromUtf8(c.term), c.options).evaluate(item),
            c.expected);
    }
}

// The same item, handing its name's bytes over as the index does.
class ItemWithNameBytes : public ItemWithValues {
public:
    std::string bytes;
    // The view points into this item's own string, so it holds only while the item lives and its
    // bytes stay unchanged.
    std::optional<std::string_view> nameBytes() override { return bytes; }
};

TEST(MetadataPredicate, NamesComparedAsBytesMatchAsTheirDecodedText)
{
    // The names and terms cover a name equal to the term, one shorter than it, an empty term, and
    // letters beyond ASCII on either side. That makes 6 names, 7 terms and 3 option sets, 126
    // combinations.
    const char* names[] = {"Annual REPORT.txt", "report", "rep", "Résumé report.pdf", "ReSuMe", "x"};
    const char* terms[] = {"report", "REPORT", "ort.t", "resume", "é", "", "x"};
    const MetadataOptions optionSets[] = {{true, true, false}, {false, false, false}, {true, false, false}};
    for (const char* name : names)
        for (const char* term : terms)
            for (const MetadataOptions& options : optionSets) {
                SCOPED_TRACE(std::string(name) + " / " + term);
                // The same name twice: this item offers its bytes as well as its text, the other
                // one goes without the override.
                ItemWithNameBytes fast;
                fast.bytes = name;
                fast.set(MetadataAttribute::fsName, MetadataValues::text(QString::fromUtf8(name)));
                ItemWithValues slow = named(QString::fromUtf8(name));
                const MetadataPredicate predicate = MetadataPredicate::contains(MetadataAttribute::fsName, QString::fromUtf8(term), options);
                // Compares the two results with each other, not with a fixed answer, so this test
                // holds the byte path to whatever the text path decides. The folding test above
                // pins down the answers themselves.
                EXPECT_EQ(predicate.evaluate(fast), predicate.evaluate(slow));
            }
}

TEST(MetadataPredicate, ListsMissingValuesAndUnknownAttributes)
{
    ItemWithValues item = named(QStringLiteral("photo.png"));
    // An attribute with two texts. Equality holds when one of them matches, and != is the negation
    // of that: != "Red" is false here even though "Work" differs from "Red".
    item.set(MetadataAttribute::userTags, {{QStringLiteral("Red"), QStringLiteral("Work")}, std::nullopt});
    item.set(MetadataAttribute::size, MetadataValues::of(2048));
    const MetadataPredicate work = MetadataPredicate::equals(MetadataAttribute::userTags, QStringLiteral("work"), {true, false, false});
    EXPECT_TRUE(work.evaluate(item));
    // Without options the comparison is exact, so "work" does not equal the tag "Work".
    EXPECT_FALSE(MetadataPredicate::equals(MetadataAttribute::userTags, QStringLiteral("work")).evaluate(item));

    struct Case {
        const char* query;
        bool expected;
    };
    // A known attribute without a value fails = "*" and passes != *, while an unknown attribute
    // fails both = and !=. A pattern without stars has to cover the whole value, so "photo" does
    // not match "photo.png", and an escaped star stands for the character itself. A quoted number
    // still compares with a numeric attribute, as the row with "2048" shows.
    const Case cases[] = {
        {"kMDItemUserTags = \"Red\"", true},
        {"kMDItemUserTags != \"Red\"", false},
        {"kMDItemUserTags != \"Blue\"", true},
        {"kMDItemFSSize > 1000 && kMDItemFSSize <= 2048", true},
        {"kMDItemFSSize == \"2048\"", true},
        {"kMDItemFSSize < 2048", false},
        {"InRange(kMDItemFSSize, 1000, 3000)", true},
        {"InRange(kMDItemFSSize, 3000, 4000)", false},
        {"kMDItemLastUsedDate = \"*\"", false},
        {"kMDItemLastUsedDate != *", true},
        {"kMDItemShareOwner = *", false},
        {"kMDItemNoSuchThing = \"*\"", false},
        {"kMDItemNoSuchThing != \"x\"", false},
        {"kMDItemFSName = \"*.PNG\"c", true},
        {"kMDItemFSName = \"*.PNG\"", false},
        {"kMDItemFSName = \"photo\"", false},
        {"kMDItemFSName = \"ph*o*g\"", true},
        {"kMDItemFSName = \"photo\\*\"", false},
        {"!(kMDItemFSName = \"*.png\") || true", true},
        {"(true) && false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(matches(QString::fromUtf8(c.query), item), c.expected);
    }
}

TEST(MetadataQueryParser, AcceptsWhatSmartFoldersHoldAndRefusesTheRest)
{
    // Line breaks and tabs may stand between the parts, the letters after a closing quote come in
    // any order (cdw, cwd, dwc), a value such as public.content needs no quotes, and a number may
    // have a sign or an exponent.
    const char* accepted[] = {
        "(true) \n\t&& _kMDItemGroupId != 9 \n\t&& kMDItemDisplayName = \"*.py\"\n\t&& kMDItemDisplayName != \"test*\"\n\t",
        "(((kMDItemDisplayName = \".avi*\"cdw))) && (true)",
        "(((_kMDItemGroupId = 7) && (kMDItemFSName = \"*.mp4\"c))) && (true)",
        "( kMDItemDisplayName = \"sublime.*\"cwd || kMDItemDisplayName = \"sublime-*\"dwc)",
        "(kMDItemLastUsedDate = \"*\") && ((kMDItemContentTypeTree = public.content) || (kMDItemContentTypeTree = public.archive))",
        "kMDItemFSContentChangeDate >= $time.today(-7)",
        "kMDItemLastUsedDate > $time.this_week(-1) && kMDItemLastUsedDate < $time.now",
        "kMDItemFSCreationDate > $time.iso(2020-01-02T03:04:05Z)",
        "InRange(kMDItemFSSize, 0, 1e6)",
        "kMDItemDisplayName == \"a \\\"quoted\\\" \\\\ name\"",
        "!kMDItemFSName = \"x\"",
        "kMDItemFSSize >= -1.5",
        "false",
    };
    for (const char* query : accepted) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(MetadataQueryParser::validate(QString::fromUtf8(query)));
    }
    // Each entry breaks one thing: nothing to evaluate, a missing operator or value, an open quote
    // or bracket, text left over after a complete condition, an unknown operator, flag or time
    // function, an ordering against a star, or range bounds that are not numbers.
    const char* refused[] = {
        "",
        "   \n",
        "kMDItemFSName",
        "kMDItemFSName = ",
        "kMDItemFSName = \"open",
        "kMDItemFSName = \"x\" &&",
        "kMDItemFSName = \"x\" kMDItemFSName = \"y\"",
        "(kMDItemFSName = \"x\"",
        "kMDItemFSName = \"x\")",
        "kMDItemFSName ~ \"x\"",
        "kMDItemFSSize > *",
        "kMDItemFSName = \"x\"q",
        "InRange(kMDItemFSSize, a, b)",
        "kMDItemFSContentChangeDate > $time.fortnight",
        "|| true",
    };
    for (const char* query : refused) {
        SCOPED_TRACE(query);
        EXPECT_FALSE(MetadataQueryParser::validate(QString::fromUtf8(query)));
    }
}

TEST(MetadataQueryParser, DeepOrLongQueriesAreRefusedWithoutExhaustingTheStack)
{
    // A parser that went one call deeper for each bracket or exclamation mark would run out of
    // stack at this depth, so the refusal has to come before that.
    const int deep = 100000;
    EXPECT_FALSE(MetadataQueryParser::validate(QString(deep, QLatin1Char('(')) + QStringLiteral("true") + QString(deep, QLatin1Char(')'))));
    EXPECT_FALSE(MetadataQueryParser::validate(QString(deep, QLatin1Char('!')) + QStringLiteral("true")));
    // Moderate nesting still has to pass: 20 levels are accepted.
    EXPECT_TRUE(MetadataQueryParser::validate(QString(20, QLatin1Char('(')) + QStringLiteral("true") + QString(20, QLatin1Char(')'))));
    // A flat, well-formed chain, so its length is the only ground for refusal. Each round adds 8
    // characters, and the loop ends with the first length above the limit.
    QString longChain = QStringLiteral("true");
    while (longChain.size() <= MetadataQueryParser::maxLength)
        longChain += QStringLiteral(" && true");
    EXPECT_FALSE(MetadataQueryParser::validate(longChain));
}

TEST(MetadataQueryParser, TimeValuesFollowTheClock)
{
    // The parser gets this moment as its clock, so the results do not depend on the day the test
    // runs.
    const QDateTime now(QDate(2024, 5, 15), QTime(12, 0), QTimeZone::utc());
    ItemWithValues item;
    // Dates are stored as seconds since the start of 2001 in UTC; 978307200 is that moment in Unix
    // time.
    const auto at = [](QDateTime date) { return double(date.toSecsSinceEpoch()) - 978307200.0; };
    // The item changed on 12 May at noon. today(-7) falls on 8 May, before the change, and
    // today(-2) on 13 May, after it.
    item.set(MetadataAttribute::modificationDate, MetadataValues::of(at(now.addDays(-3))));
    // A refused query gives false here, just like one that does not match; the table in the next
    // test tells the two apart.
    const auto check = [&](const char* query) {
        const std::optional<MetadataPredicate> predicate = MetadataQueryParser::parse(QString::fromUtf8(query), now);
        return predicate && predicate->evaluate(item);
    };
    EXPECT_TRUE(check("kMDItemFSContentChangeDate >= $time.today(-7)"));
    EXPECT_FALSE(check("kMDItemFSContentChangeDate >= $time.today(-2)"));
    EXPECT_TRUE(check("kMDItemFSContentChangeDate < $time.now"));
    EXPECT_TRUE(check("kMDItemFSContentChangeDate >= $time.this_month"));
    EXPECT_FALSE(check("kMDItemFSContentChangeDate >= $time.yesterday"));
    EXPECT_TRUE(check("kMDItemFSContentChangeDate > $time.iso(2024-05-01T00:00:00Z)"));
}

TEST(MetadataQueryParser, TimeFunctionsTakeOffsetsWithUnitsAsSavedSearchesWriteThem)
{
    // A Wednesday noon; the item changed three days before, on the Sunday that starts the week.
    const QDateTime now(QDate(2024, 5, 15), QTime(12, 0), QTimeZone::utc());
    ItemWithValues item;
    const auto at = [](QDateTime date) { return double(date.toSecsSinceEpoch()) - 978307200.0; };
    item.set(MetadataAttribute::modificationDate, MetadataValues::of(at(now.addDays(-3))));
    // The units depend on case: now(-180m) is 180 minutes back, 09:00 on the same day and so after
    // the change, while this_month(-1M) goes back one month to April. now(-71h) is 12 May at
    // 13:00, one hour after the change, so the range still holds it. this_week(-1s) ends one
    // second before the week begins and leaves the item out.
    const struct {
        const char* query;
        std::optional<bool> matches; // nothing: refused
    } rows[] = {
        {"InRange(kMDItemFSContentChangeDate,$time.today(-3d),$time.today(+1d))", true},
        {"InRange(kMDItemFSContentChangeDate,$time.today(-2d),$time.today(+1d))", false},
        {"InRange(kMDItemFSContentChangeDate, $time.now(-4d), $time.now(-71h))", true},
        {"InRange(kMDItemFSContentChangeDate, $time.this_week(-1w), $time.this_week(-1s))", false},
        {"InRange(kMDItemFSContentChangeDate, $time.this_week, $time.next_week)", true},
        {"InRange(kMDItemFSContentChangeDate, $time.this_month(-1M), $time.tomorrow)", true},
        {"kMDItemFSContentChangeDate >= $time.today(-1w) && kMDItemFSContentChangeDate < $time.this_year(+1y)", true},
        {"kMDItemFSContentChangeDate >= $time.now(-180m)", false},
        {"kMDItemFSContentChangeDate >= $time.today(-3x)", std::nullopt},
        {"kMDItemFSContentChangeDate >= $time.today(d)", std::nullopt},
        {"kMDItemFSContentChangeDate >= $time.today(-3dd)", std::nullopt},
        {"InRange(kMDItemFSContentChangeDate, $time.today(-3d))", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        const std::optional<MetadataPredicate> predicate = MetadataQueryParser::parse(QString::fromUtf8(row.query), now);
        // Stops the test on a mismatch, because the expected value below may be read only when the
        // row has one.
        ASSERT_EQ(predicate.has_value(), row.matches.has_value());
        if (predicate) {
            EXPECT_EQ(predicate->evaluate(item), *row.matches);
        }
    }
}

} // namespace
} // namespace qs
