/*
 * Checks the wording of the alerts that go with undoing file operations. Transactions pass through
 * changedNames, which gathers the names of their items, and changedItems turns those into a
 * question with two buttons; failures joins failure texts into one message. Titles and bodies are
 * compared as whole strings, so a change to a quote, bullet or blank line shows up here.
 */
#include "commands/FileUndoAlerts.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// Changed transactions whose steps move the named items (one inner list per transaction).
std::vector<FileUndo::Transaction> changedTransactionsNamed(const std::vector<std::vector<QString>>& names)
{
    std::vector<FileUndo::Transaction> result;
    for (const std::vector<QString>& transactionNames : names) {
        FileUndo::Transaction transaction;
        // Each name becomes one step. Only its URL is filled in, and the last part of that path is
        // the name the alert shows.
        for (const QString& name : transactionNames)
            transaction.push_back({FileURL::fromPath(QStringLiteral("/work/copies/") + name), std::nullopt, {}});
        result.push_back(transaction);
    }
    return result;
}

TEST(FileUndoAlerts, TheQuestionNamesOneItemInQuotesAndListsAtMostEightOfMany)
{
    // Twelve transactions of one step each, where the two-item case is one transaction of two
    // steps: the title counts items, giving 12 here and 2 there.
    std::vector<std::vector<QString>> twelve;
    for (int n = 1; n <= 12; ++n)
        twelve.push_back({QStringLiteral("f%1.txt").arg(n)});
    // Follows the list in each case, straight after f8.txt when four names are left out.
    const QString footer = QStringLiteral("\n\nTrashed items can be recovered from the Trash.");
    struct Case {
        const char* name;
        std::vector<std::vector<QString>> changed;
        QString message;
        QString informative;
    } cases[] = {
        {"one item", {{QStringLiteral("Report.pdf")}}, QStringLiteral("\u201CReport.pdf\u201D changed since it was created"),
            QStringLiteral("Undoing Copy would move or trash edited items:\n\u2022 Report.pdf") + footer},
        {"two steps of one transaction, in order", {{QStringLiteral("b"), QStringLiteral("a")}},
            QStringLiteral("2 items changed since they were created"),
            QStringLiteral("Undoing Copy would move or trash edited items:\n\u2022 b\n\u2022 a") + footer},
        {"twelve: the first eight", twelve, QStringLiteral("12 items changed since they were created"),
            QStringLiteral("Undoing Copy would move or trash edited items:\n\u2022 f1.txt\n\u2022 f2.txt\n\u2022 f3.txt\n"
                           "\u2022 f4.txt\n\u2022 f5.txt\n\u2022 f6.txt\n\u2022 f7.txt\n\u2022 f8.txt")
                + footer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Alert alert = FileUndoAlerts::changedItems(FileUndoAlerts::changedNames(changedTransactionsNamed(c.changed)),
                                                         QStringLiteral("Copy"));
        EXPECT_EQ(alert.messageText, c.message);
        EXPECT_EQ(alert.informativeText, c.informative);
        EXPECT_EQ(alert.buttons, (QStringList {QStringLiteral("Undo Anyway"), QStringLiteral("Leave Them")}));
    }
}

TEST(FileUndoAlerts, FailuresAreSeparatedByAnEmptyLine)
{
    // A failure can hold a line break of its own, so only the empty line shows where the next one
    // begins.
    const Alert alert = FileUndoAlerts::failures({QStringLiteral("a: gone\nRollback failed"), QStringLiteral("b: taken")});
    EXPECT_EQ(alert.messageText, QStringLiteral("Some changes could not be undone"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("a: gone\nRollback failed\n\nb: taken"));
}

} // namespace
} // namespace qs
