/*
 * Turns a transfer's result into a title and a body, or into nothing when there is nothing to
 * tell. report counts the moved, skipped, failed and pending items, picks one of three titles from
 * the counts, then adds a paragraph for each group that has something to show. The helpers build
 * bulleted name lists and join lines that arrive ready-made.
 */
#include "commands/OperationSummary.h"

#include "platform/foundation/CountFormatter.h"

#include <QStringList>

namespace qs::OperationSummary {

namespace {

QString itemCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 item") : CountFormatter::string(count) + QStringLiteral(" items");
}

QString joined(const std::vector<QString>& lines)
{
    QStringList list;
    for (const QString& line : lines)
        list << line;
    return list.join(u'\n');
}

// One bullet line per name up to the limit, then one line counting the names left out.
QString names(const std::vector<FileURL>& urls, int limit)
{
    QStringList lines;
    // A negative limit counts as 0, which leaves just the counting line. Twelve names with a limit
    // of 10 give ten bullets and "…and 2 more".
    const size_t shown = std::min(urls.size(), size_t(std::max(limit, 0)));
    for (size_t i = 0; i < shown; ++i)
        lines << QStringLiteral("\u2022 ") + urls[i].lastPathComponentDisplay();
    if (urls.size() > shown)
        lines << QStringLiteral("\u2026and ") + CountFormatter::string(std::int64_t(urls.size() - shown)) + QStringLiteral(" more");
    return lines.join(u'\n');
}

QString paragraph(const QString& heading, const QString& lines)
{
    return heading + u'\n' + lines;
}

} // namespace

std::optional<Report> report(const FileMoves::Result& result, const QString& pastTense, int nameLimit)
{
    const std::vector<FileURL> pending = result.pending();
    const qsizetype moved = qsizetype(result.moved.size());
    const qsizetype skipped = qsizetype(result.skipped.size());
    const qsizetype failed = qsizetype(result.failed.size());
    const qsizetype notAttempted = qsizetype(pending.size());
    const qsizetype total = moved + failed + skipped + notAttempted;
    const bool hasFailureLines = !result.failures.empty();
    const bool hasWarnings = !result.warnings.empty();

    // Failure lines count as falling short even when no item is listed as failed, so their reasons
    // still reach the user.
    const bool fellShort = skipped > 0 || failed > 0 || notAttempted > 0 || hasFailureLines;
    if (!fellShort && !hasWarnings)
        return std::nullopt;

    QString title;
    // Needs every counted item to have failed: 3 failures alone give "Nothing was copied", but
    // with 1 skipped item as well the title is "Copied 0 of 4 items".
    if (failed > 0 && moved == 0 && failed == total)
        title = QStringLiteral("Nothing was ") + pastTense.toLower();
    else if (fellShort)
        title = pastTense + u' ' + CountFormatter::string(moved) + QStringLiteral(" of ") + CountFormatter::string(total)
            + (total == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    else
        title = pastTense + u' ' + itemCount(moved) + QStringLiteral(" with notes");

    QStringList paragraphs;
    if (moved > 0)
        paragraphs << QStringLiteral("Completed: ") + itemCount(moved) + u'.';
    if (skipped > 0)
        paragraphs << paragraph(QStringLiteral("Skipped (name already in use, kept where they were):"),
            names(result.skipped, nameLimit));
    // The lines come from result.failures, which holds the reasons, and not from the URLs in
    // result.failed.
    if (failed > 0 || hasFailureLines)
        paragraphs << paragraph(QStringLiteral("Failed (still where they were):"), joined(result.failures));
    if (notAttempted > 0)
        paragraphs << paragraph(QStringLiteral("Not attempted (still where they were):"), names(pending, nameLimit));
    if (hasWarnings)
        paragraphs << paragraph(QStringLiteral("Notes:"), joined(result.warnings));
    return Report{title, paragraphs.join(QStringLiteral("\n\n"))};
}

} // namespace qs::OperationSummary
