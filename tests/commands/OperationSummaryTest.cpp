/*
 * Checks the report shown after a file operation in which something was skipped, failed, left
 * undone or noted. A FileMoves::Result is built the way the engine leaves it, and
 * OperationSummary::report turns it, a verb and a list limit into a title and body, or into
 * nothing when all went through. The helpers number their items from 1, so that the URLs put in
 * and the bullets expected match by prefix and count.
 */
#include "commands/OperationSummary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qs {
namespace {

FileURL url(const std::string& name)
{
    return FileURL::fromPath("/source/" + name);
}

std::vector<FileURL> urls(const std::string& prefix, int count)
{
    std::vector<FileURL> list;
    for (int i = 1; i <= count; ++i)
        list.push_back(url(prefix + std::to_string(i)));
    return list;
}

// A result as the engine leaves it: what was skipped or failed is also in `remaining`, and
// what a cancel left follows after it.
FileMoves::Result result(int moved, std::vector<FileURL> skipped, std::vector<FileURL> failed,
    std::vector<QString> failures, std::vector<FileURL> pending = {}, std::vector<QString> warnings = {})
{
    FileMoves::Result r;
    // The reports show how many items moved and not their names, so just the count matters here.
    r.moved = urls("/destination/moved", moved);
    r.remaining = skipped;
    r.remaining.insert(r.remaining.end(), failed.begin(), failed.end());
    r.remaining.insert(r.remaining.end(), pending.begin(), pending.end());
    // Moved only now, because `remaining` above is filled by copying from both lists.
    r.skipped = std::move(skipped);
    r.failed = std::move(failed);
    r.failures = std::move(failures);
    r.warnings = std::move(warnings);
    return r;
}

// The expected lines for items made by urls with the same prefix and count, with no line break
// after the last.
QString bullets(const std::string& prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("• ") + QString::fromStdString(prefix) + QString::number(i);
    return lines.join(u'\n');
}

TEST(OperationSummary, ReportsWhatDidNotPlainlyGoThrough)
{
    const QString skippedHeading = QStringLiteral("Skipped (name already in use, kept where they were):\n");
    const QString failedHeading = QStringLiteral("Failed (still where they were):\n");
    const QString pendingHeading = QStringLiteral("Not attempted (still where they were):\n");
    struct Case {
        const char* what;
        FileMoves::Result result;
        QString verb;
        std::optional<OperationSummary::Report> expected;
    };
    // The total counts each item once: the last case has 2 moved, 1 skipped, 1 failed and 10
    // pending, hence "2 of 14". The failed section prints the failure texts and not the items, so
    // a failure without a failed item still gives a report while its title counts 3 of 3. A body
    // starts with a Completed line only if something moved, and a result with warnings alone gets
    // the "with notes" title.
    const Case cases[] = {
        {"everything went through", result(40, {}, {}, {}), QStringLiteral("Copied"), std::nullopt},
        {"every item failed", result(0, {}, {url("a"), url("b")}, {"a: gone", "b: denied"}),
            QStringLiteral("Moved"),
            OperationSummary::Report{"Nothing was moved", failedHeading + "a: gone\nb: denied"}},
        {"one item skipped", result(0, {url("a")}, {}, {}), QStringLiteral("Copied"),
            OperationSummary::Report{"Copied 0 of 1 item", skippedHeading + "• a"}},
        {"a failure line without a failed item", result(3, {}, {}, {"Some folder: unreadable"}),
            QStringLiteral("Copied"),
            OperationSummary::Report{"Copied 3 of 3 items",
                "Completed: 3 items.\n\n" + failedHeading + "Some folder: unreadable"}},
        {"eight skipped: all named", result(0, urls("s", 8), {}, {}), QStringLiteral("Moved"),
            OperationSummary::Report{"Moved 0 of 8 items", skippedHeading + bullets("s", 8)}},
        {"nine skipped: one left out", result(0, urls("s", 9), {}, {}), QStringLiteral("Moved"),
            OperationSummary::Report{"Moved 0 of 9 items", skippedHeading + bullets("s", 8) + "\n…and 1 more"}},
        {"warnings only, one item", result(1, {}, {}, {}, {}, {"The copy has no extended attributes."}),
            QStringLiteral("Copied"),
            OperationSummary::Report{"Copied 1 item with notes",
                "Completed: 1 item.\n\nNotes:\nThe copy has no extended attributes."}},
        {"warnings only, nothing moved", result(0, {}, {}, {}, {}, {"first\nsecond", "third"}),
            QStringLiteral("Duplicated"),
            OperationSummary::Report{"Duplicated 0 items with notes", "Notes:\nfirst\nsecond\nthird"}},
        {"every kind, in order", result(2, {url("s1")}, {url("f1")}, {"f1: gone"}, urls("p", 10), {"note"}),
            QStringLiteral("Moved"),
            OperationSummary::Report{"Moved 2 of 14 items",
                "Completed: 2 items.\n\n" + skippedHeading + "• s1\n\n" + failedHeading + "f1: gone\n\n"
                    + pendingHeading + bullets("p", 8) + "\n…and 2 more\n\nNotes:\nnote"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 8 limits the bullets under one heading: eight names are all listed, nine give eight
        // bullets and "…and 1 more", ten pending items end in "…and 2 more".
        const std::optional<OperationSummary::Report> report = OperationSummary::report(c.result, c.verb, 8);
        // Stops the test when just one side has a report, so `expected` surely holds a value where
        // it is read below.
        ASSERT_EQ(report.has_value(), c.expected.has_value());
        if (!report)
            continue;
        EXPECT_EQ(report->title, c.expected->title);
        EXPECT_EQ(report->body, c.expected->body);
    }
}

TEST(OperationSummary, AnItemLeftBehindIsListedOnceUnderItsReason)
{
    // The engine lists a skipped or failed source in `remaining` too, possibly as another URL
    // value of the same path.
    FileMoves::Result r = result(0, {url("taken")}, {url("broken")}, {"broken: gone"}, {url("later")});
    // The same path as another URL value, marked as a directory: comparing whole URLs would miss
    // that it was already skipped.
    r.remaining.push_back(url("taken").asDirectory());
    // Here the very same value comes twice. `remaining` now has five entries for three items, and
    // the title must still say 3.
    r.remaining.push_back(url("broken"));
    const std::optional<OperationSummary::Report> report = OperationSummary::report(r, QStringLiteral("Copied"), 8);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, QStringLiteral("Copied 0 of 3 items"));
    EXPECT_TRUE(report->body.endsWith(QStringLiteral("Not attempted (still where they were):\n• later")))
        << report->body.toStdString();
    // Once under the skipped heading, and not again among the items that were not attempted.
    EXPECT_EQ(report->body.count(QStringLiteral("taken")), 1);
}

} // namespace
} // namespace qs
