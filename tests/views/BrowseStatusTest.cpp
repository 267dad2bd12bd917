/*
 * Checks the exact wording of the status line and of the text shown in an empty table. Small
 * builders make a State by value and return the changed copy, so a table row can nest them and
 * name just the fields that matter to it. The table tests pass each state or kind to one call and
 * compare whole strings.
 */
#include "views/BrowseStatus.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace qs {
namespace {

using BrowseStatus::Kind;
using BrowseStatus::State;

State counts(int shown, int total, int selected = 0, int cut = 0)
{
    State state;
    state.shown = shown;
    state.total = total;
    state.selected = selected;
    state.cut = cut;
    return state;
}

// This sets the limit as well as the filter, so without a third argument it clears a limit given
// earlier. A filter over limited results therefore passes its limit here instead of nesting
// withLimit inside.
State withFilter(State state, QString filter, std::optional<int> limit = std::nullopt)
{
    state.filter = std::move(filter);
    state.limit = limit;
    return state;
}

State withLimit(State state, int limit)
{
    state.limit = limit;
    return state;
}

State withCloud(State state, int cloudOnly)
{
    state.cloudOnly = cloudOnly;
    return state;
}

TEST(BrowseStatusTest, NumberGroupsWithCommasRegardlessOfLocale)
{
    // A default-built QLocale takes the current default, so it has to be made before setDefault.
    // German groups digits with dots, so 1000 would come out as "1.000" if number() followed the
    // default locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(BrowseStatus::number(0), "0");
    EXPECT_EQ(BrowseStatus::number(999), "999");
    EXPECT_EQ(BrowseStatus::number(1000), "1,000");
    EXPECT_EQ(BrowseStatus::number(12345), "12,345");
    EXPECT_EQ(BrowseStatus::number(1234567), "1,234,567");
    // The default locale belongs to the whole process and would leak into later tests. The checks
    // above are EXPECT, which carry on after a failure, so this line is still reached.
    QLocale::setDefault(previous);
}

TEST(BrowseStatusTest, LineTable)
{
    const QString cutTail = QStringLiteral(" cut — Control-V to move here · Esc to cancel");
    // The limit text appears once the count reaches the limit: 1,000 of 1,000 says more matched,
    // 999 is plain "999 items". The cloud count loses its number when it equals the selection (3
    // of 3) and keeps it otherwise (2 of 3). With a filter the noun follows the total, hence "0 of
    // 1 item", and a limit turns "this folder" into "these results".
    const struct {
        State state;
        QString expected;
    } cases[] = {
        {counts(0, 0), "0 items"},
        {counts(1, 1), "1 item"},
        {counts(2, 2, 1), "2 items • 1 selected"},
        {counts(1500, 1500, 1200), "1,500 items • 1,200 selected"},
        {withCloud(counts(100000, 100000, 100000), 2500), "100,000 items • 100,000 selected • 2,500 in iCloud, not downloaded"},
        {withCloud(counts(5, 5, 3), 3), "5 items • 3 selected • in iCloud, not downloaded"},
        {withCloud(counts(5, 5, 3), 2), "5 items • 3 selected • 2 in iCloud, not downloaded"},
        {withLimit(counts(1000, 1000), 1000),
         "1,000 results shown — more matched; narrow the search to see the rest"},
        {withLimit(counts(999, 999), 1000), "999 items"},
        {withLimit(counts(1000, 1000, 2), 1000),
         "1,000 results shown — more matched; narrow the search to see the rest • 2 selected"},
        {withFilter(counts(3, 1200), "inv"), "3 of 1,200 items match “inv” — filtering this folder by name"},
        {withFilter(counts(0, 1), "x"), "0 of 1 item match “x” — filtering this folder by name"},
        {withFilter(counts(2, 1000), "ab", 1000), "2 of 1,000 items match “ab” — filtering these results by name"},
        {counts(5, 5, 0, 2), "5 items    |    2" + cutTail},
        {counts(5, 5, 1, 1500), "5 items • 1 selected    |    1,500" + cutTail},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseStatus::line(c.state), c.expected) << c.expected.toStdString();
}

TEST(BrowseStatusTest, EmptyTable)
{
    // The flag of filtered() chooses between the folder wording and the results wording.
    // noResults() without a place drops " in Documents" but keeps the same explanation.
    const struct {
        Kind kind;
        QString expected;
    } cases[] = {
        {Kind::searching("This Computer"), "Searching This Computer…"},
        {Kind::filtered("inv", false),
         "No names in this folder contain “inv”.\nThe field filters by name; pick a search under it to look inside "
         "subfolders or file contents."},
        {Kind::filtered("inv", true),
         "None of these results have a name containing “inv”.\nThe field filters the results by name; clear it, or "
         "pick a new search under it."},
        {Kind::noResults(QStringLiteral("Documents")),
         "No results in Documents.\nThe search looks at every item it can open in the place searched, except hidden "
         "items, the contents of packages, and network or system file systems mounted inside it."},
        {Kind::noResults(std::nullopt),
         "No results.\nThe search looks at every item it can open in the place searched, except hidden items, the "
         "contents of packages, and network or system file systems mounted inside it."},
        {Kind::message("Saved search has no matches"), "Saved search has no matches"},
        {Kind::folderEmpty(), "Folder is Empty"},
        {Kind::noRecents(), "No Recent Items"},
        {Kind::reading(), "Reading…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseStatus::empty(c.kind), c.expected) << c.expected.toStdString();
}

} // namespace
} // namespace qs
