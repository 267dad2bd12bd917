#pragma once

#include <QString>

#include <optional>

namespace qs {

// The pure text builders behind a pane's status line and its empty-state message.
namespace BrowseStatus {

// What the status line counts, filled by the pane from its items, filter, selection and cut list.
struct State {
    int shown = 0;                 // items the views show (after the name filter)
    int total = 0;                 // items listed (before the filter)
    QString filter;                // toolbar name filter, empty when none
    int selected = 0;              // selected items
    int cut = 0;                   // items cut and waiting to be pasted
    std::optional<int> limit;      // result cap of a search listing; absent for a folder
    int cloudOnly = 0;             // selected items that exist only in iCloud
};

// Why a view has nothing to show.
class Kind {
public:
    enum class Case { searching, filtered, noResults, message, folderEmpty, noRecents, reading };

    static Kind searching(QString place) { return Kind(Case::searching, std::move(place)); }
    static Kind filtered(QString filter, bool isSearch) { return Kind(Case::filtered, std::move(filter), isSearch); }
    static Kind noResults(std::optional<QString> place) { return Kind(Case::noResults, place.value_or(QString()), place.has_value()); }
    static Kind message(QString text) { return Kind(Case::message, std::move(text)); }
    static Kind folderEmpty() { return Kind(Case::folderEmpty); }
    static Kind noRecents() { return Kind(Case::noRecents); }
    // A folder whose listing has not arrived: not to be taken for an empty one.
    static Kind reading() { return Kind(Case::reading); }

    Case kind() const { return m_case; }
    // The place (searching, noResults), the filter (filtered) or the text (message).
    const QString& text() const { return m_text; }
    // filtered: the pane shows search results; noResults: a place was given.
    bool flag() const { return m_flag; }

private:
    explicit Kind(Case c, QString text = {}, bool flag = false) : m_case(c), m_text(std::move(text)), m_flag(flag) { }
    Case m_case;
    QString m_text;
    bool m_flag;
};

// The number grouped the en_US way (1,000), whatever the user's locale.
QString number(int value);
// The status text for the counts.
QString line(const State& state);
// What the status line says while the folder's listing is on its way.
QString readingLine();
// What follows an operation's progress while the program waits for it to quit.
QString quitWaitingNote();
// The empty-state text; may hold one line break.
QString empty(const Kind& kind);

} // namespace BrowseStatus
} // namespace qs
