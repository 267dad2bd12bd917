/*
 * Composes the wording of a pane's status line and of the message an empty view shows. The status
 * line starts with a count of items, which depends on the filter and the search cap, and then
 * gains a part each for the selection, the iCloud items and the cut items when there are some. The
 * empty-state text is chosen by the kind alone. The functions depend only on their arguments and
 * constant strings.
 */
#include "views/BrowseStatus.h"

#include "platform/foundation/CountFormatter.h"

#include <QStringList>

namespace qs::BrowseStatus {

namespace {

// Joins the parts of the line; the cut text follows after a wider gap so it reads as separate.
const QString partSeparator = QStringLiteral(" • ");
const QString cutGap = QStringLiteral("    |    ");
// What a search looks at, so that no results are not taken for a place it never read.
const QString searchCoverage = QStringLiteral("The search looks at every item it can open in the place searched, except "
                                              "hidden items, the contents of packages, and network or system file "
                                              "systems mounted inside it.");

// count only chooses between singular and plural; the digits shown are those in formatted, so both
// must stand for the same number. Zero gives "0 items".
QString itemCount(int count, const QString& formatted)
{
    return count == 1 ? QStringLiteral("1 item") : formatted + QStringLiteral(" items");
}

QString firstPart(const State& state)
{
    // The filter is tested before the cap, so a filtered search that reached its limit shows the
    // match count and not the advice to narrow it. With 3 shown of 1200 in a folder: "3 of 1,200
    // items match …".
    if (!state.filter.isEmpty()) {
        return number(state.shown) + QStringLiteral(" of ") + itemCount(state.total, number(state.total))
            + QStringLiteral(" match “") + state.filter + QStringLiteral("” — filtering ")
            + (state.limit ? QStringLiteral("these results") : QStringLiteral("this folder"))
            + QStringLiteral(" by name");
    }
    // Reaching the cap is enough: with a limit of 1000, a total of 999 reads "999 items" and a
    // total of 1000 takes the capped wording.
    if (!state.limit || state.total < *state.limit)
        return itemCount(state.shown, number(state.shown));
    return number(*state.limit) + QStringLiteral(" results shown — more matched; narrow the search to see the rest");
}

} // namespace

QString number(int value)
{
    return CountFormatter::string(value);
}

QString line(const State& state)
{
    QStringList parts{firstPart(state)};
    if (state.selected > 0)
        parts << number(state.selected) + QStringLiteral(" selected");
    if (state.cloudOnly > 0) {
        // The number is left out when it would repeat the selection's: 3 of 3 gives "3 selected •
        // in iCloud, not downloaded", 2 of 3 gives "3 selected • 2 in iCloud, not downloaded".
        parts << (state.cloudOnly == state.selected
                      ? QStringLiteral("in iCloud, not downloaded")
                      : number(state.cloudOnly) + QStringLiteral(" in iCloud, not downloaded"));
    }
    QString text = parts.join(partSeparator);
    // Added after the join, so that cutGap and not the bullet stands before it.
    if (state.cut > 0)
        text += cutGap + number(state.cut) + QStringLiteral(" cut — Control-V to move here · Esc to cancel");
    return text;
}

QString readingLine()
{
    return QStringLiteral("Reading…");
}

QString quitWaitingNote()
{
    return QStringLiteral(" — Quitting when this ends. Quit again to quit now.");
}

QString empty(const Kind& kind)
{
    switch (kind.kind()) {
    case Kind::Case::searching:
        return QStringLiteral("Searching ") + kind.text() + QStringLiteral("…");
    case Kind::Case::filtered:
        if (kind.flag()) {
            return QStringLiteral("None of these results have a name containing “") + kind.text()
                + QStringLiteral("”.\nThe field filters the results by name; clear it, or pick a new search under it.");
        }
        return QStringLiteral("No names in this folder contain “") + kind.text()
            + QStringLiteral("”.\nThe field filters by name; pick a search under it to look inside subfolders or file contents.");
    case Kind::Case::noResults:
        // The flag, not the text, tells whether a place was given, since a missing place is stored
        // as an empty string.
        return QStringLiteral("No results") + (kind.flag() ? QStringLiteral(" in ") + kind.text() : QString())
            + QStringLiteral(".\n") + searchCoverage;
    case Kind::Case::message:
        return kind.text();
    case Kind::Case::folderEmpty:
        return QStringLiteral("Folder is Empty");
    case Kind::Case::noRecents:
        return QStringLiteral("No Recent Items");
    case Kind::Case::reading:
        return QStringLiteral("Reading…");
    }
    return {};
}

} // namespace qs::BrowseStatus
