/*
 * Turns the values of the rename sheet's controls into a rename rule, and a finished plan into the
 * words, tones and button state the sheet shows. The functions work from their arguments and keep
 * no changing state, so summary() can run in the planning task while the sheet calls the others on
 * the main thread. Titles, enum values and switches must keep the same order, since an index is
 * all that links them. summary() and newNameCell() judge a row by the same tests, first its
 * problem, then whether its name changes, so the line and the table agree.
 */
#include "commands/BatchRenameSheetModel.h"

#include "operations/OperationError.h"
#include "platform/appkit/PlainText.h"
#include "platform/foundation/CountFormatter.h"

namespace qs::BatchRenameSheetModel {

namespace {

const QString batchRenameEmptyNameText = QStringLiteral("(empty name)");

BatchRename::CaseStyle batchRenameCaseStyleOfSegment(int segment)
{
    switch (segment) {
    case 1:
        return BatchRename::CaseStyle::upper;
    case 2:
        return BatchRename::CaseStyle::capitalized;
    default:
        return BatchRename::CaseStyle::lower;
    }
}

bool batchRenameRowChanges(const BatchRename::Row& row)
{
    return !BatchRename::sameName(row.newName, row.source.lastPathComponent());
}

} // namespace

QStringList kindTitles()
{
    return {QStringLiteral("Replace Text"), QStringLiteral("Add Prefix"), QStringLiteral("Add Suffix"),
            QStringLiteral("Number Files"), QStringLiteral("Change Case")};
}

QStringList caseStyleTitles()
{
    return {QStringLiteral("lowercase"), QStringLiteral("UPPERCASE"), QStringLiteral("Capitalized")};
}

KindLayout layout(Kind kind)
{
    switch (kind) {
    // The four flags are, in order, first row, second row, case style and match case; a nullopt
    // label goes with a row that is hidden.
    case Kind::replaceText:
        return {QStringLiteral("Find:"), QStringLiteral("Replace with:"), true, true, false, true};
    case Kind::addPrefix:
        return {QStringLiteral("Prefix:"), std::nullopt, true, false, false, false};
    case Kind::addSuffix:
        return {QStringLiteral("Suffix:"), std::nullopt, true, false, false, false};
    case Kind::numberFiles:
        return {QStringLiteral("Name:"), QStringLiteral("Start at:"), true, true, false, false};
    case Kind::changeCase:
        return {std::nullopt, std::nullopt, false, false, true, false};
    }
    return {};
}

Controls choosingKind(Controls controls, Kind kind)
{
    controls.kind = kind;
    controls.first.clear();
    controls.second = kind == Kind::numberFiles ? QStringLiteral("1") : QString();
    return controls;
}

BatchRename::Rule rule(const Controls& controls)
{
    // Each kind takes only the values it shows, so one left in a hidden control has no effect. The
    // file extension choice is not part of the rule; the sheet passes it to BatchRename::plan()
    // separately.
    switch (controls.kind) {
    case Kind::replaceText:
        return BatchRename::FindReplace {controls.first, controls.second, controls.matchCase};
    case Kind::addPrefix:
        return BatchRename::Prefix {controls.first};
    case Kind::addSuffix:
        return BatchRename::Suffix {controls.first};
    case Kind::numberFiles:
        return BatchRename::Sequence {controls.first, BatchRename::sequenceStart(controls.second), 1};
    case Kind::changeCase:
        return BatchRename::ChangeCase {batchRenameCaseStyleOfSegment(controls.caseSegment)};
    }
    return BatchRename::FindReplace {};
}

QString heading(int sourceCount)
{
    return sourceCount == 1 ? QStringLiteral("Rename 1 Item") : QStringLiteral("Rename %1 Items").arg(sourceCount);
}

Summary summary(const BatchRename::Plan& plan)
{
    int problems = 0;
    int changes = 0;
    // A row with a problem is not counted as a change, and one problem is enough to block the
    // batch: of 5 rows with 1 problem and 3 changes, the line names the 1 problem and canRename is
    // false. With no problem and 3 changes it reads "3 of 5 will be renamed."
    for (const BatchRename::Row& row : plan.rows) {
        if (row.problem)
            ++problems;
        else if (batchRenameRowChanges(row))
            ++changes;
    }
    if (problems > 0) {
        const QString what = problems == 1 ? QStringLiteral("name has a problem") : QStringLiteral("names have problems");
        return {QStringLiteral("%1 %2 — fix them to continue.").arg(CountFormatter::string(problems), what), Tone::red, false};
    }
    if (changes > 0)
        return {QStringLiteral("%1 of %2 will be renamed.").arg(CountFormatter::string(changes), CountFormatter::string(std::int64_t(plan.rows.size()))), Tone::secondary, true};
    return {QStringLiteral("No names would change."), Tone::secondary, false};
}

QString currentNameText(const BatchRename::Row& row)
{
    return PlainText::displayName(OperationErrors::displayName(row.source.lastPathComponent()));
}

Cell newNameCell(const BatchRename::Row& row)
{
    const QString name = PlainText::displayName(OperationErrors::displayName(row.newName));
    Cell cell;
    if (!row.problem) {
        cell.text = name;
        cell.tone = batchRenameRowChanges(row) ? Tone::label : Tone::secondary;
        cell.accessibleText = QStringLiteral("New name ") + name;
        return cell;
    }
    cell.tone = Tone::red;
    switch (row.problem->kind) {
    case BatchRename::Problem::Kind::invalidName:
        // Without this text an empty name would be a blank cell, with nothing drawn in red.
        cell.text = name.isEmpty() ? batchRenameEmptyNameText : name;
        cell.toolTip = QStringLiteral("Names cannot be empty or contain a slash.");
        break;
    case BatchRename::Problem::Kind::duplicate:
        cell.text = name + QStringLiteral(" — same name as another item");
        break;
    case BatchRename::Problem::Kind::exists:
        cell.text = name + QStringLiteral(" — already exists");
        break;
    }
    // Built after the switch to include the reason added there; the prefix says in words what the
    // red tone shows, as in "Problem: a.txt — already exists".
    cell.accessibleText = QStringLiteral("Problem: ") + cell.text;
    return cell;
}

} // namespace qs::BatchRenameSheetModel
