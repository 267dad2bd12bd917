#pragma once

#include "operations/BatchRename.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the batch rename sheet shows, decided without a window: its controls' values become a
// rule, a kind's choice decides which controls show and what they say, and a plan becomes the
// summary line, the Rename button's state and the preview's cells. The sheet only copies
// these answers to its widgets.
namespace qs::BatchRenameSheetModel {

// The rule kinds of the pop-up, by index.
enum class Kind { replaceText = 0, addPrefix = 1, addSuffix = 2, numberFiles = 3, changeCase = 4 };

// The values of the sheet's controls.
struct Controls {
    Kind kind = Kind::replaceText;
    QString first;
    QString second;
    int caseSegment = 0; // lowercase, UPPERCASE, Capitalized
    bool matchCase = false;
    bool includeExtension = false;
    friend bool operator==(const Controls&, const Controls&) = default;
};

// What a kind shows; a label that is absent keeps the text it had.
struct KindLayout {
    std::optional<QString> firstLabel;
    std::optional<QString> secondLabel;
    bool firstRowShown = true;
    bool secondRowShown = true;
    bool caseStyleShown = false;
    bool matchCaseShown = false;
};

// The pop-up's titles and the case control's segment labels, in index order.
QStringList kindTitles();
QStringList caseStyleTitles();

KindLayout layout(Kind kind);
// The controls after the user chose the kind: both fields cleared, the start "1" for
// Number Files; the check boxes and the case segment stay.
Controls choosingKind(Controls controls, Kind kind);
// The rule the controls describe. A start that is empty, unreadable or out of range counts
// as 1; numbers are never padded.
BatchRename::Rule rule(const Controls& controls);

// "Rename 1 Item", "Rename 3 Items".
QString heading(int sourceCount);

enum class Tone { label, secondary, red };

struct Summary {
    QString text;
    Tone tone = Tone::secondary;
    bool canRename = false; // no row has a problem and at least one changes
};
Summary summary(const BatchRename::Plan& plan);

struct Cell {
    QString text;
    Tone tone = Tone::label;
    QString toolTip;
    QString accessibleText;
};
// The current-name column: the source's name as shown, on one line as every name is drawn.
QString currentNameText(const BatchRename::Row& row);
// The new-name column, with the row's problem spelled out.
Cell newNameCell(const BatchRename::Row& row);

} // namespace qs::BatchRenameSheetModel
