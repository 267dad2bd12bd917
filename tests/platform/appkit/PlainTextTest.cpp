/*
 * Checks how file names become text for tooltips, menu rows and one-line labels without their
 * markup, line breaks or direction controls taking effect. Tooltips are judged by what Qt would
 * show, not by the escaped string, so a helper here repeats Qt's choice between plain and rich
 * text. The other conversions are compared with exact strings.
 */
#include "platform/appkit/PlainText.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace qs {
namespace {

// What Qt shows of a tooltip: rich text when it guesses so, else the text itself.
QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

TEST(PlainText, TooltipsAndMenuRowsShowNamesAsTheyAre)
{
    // Read as HTML, "<b>bold</b> &amp; more" would show as "bold & more", and the two blanks in
    // the last name would collapse into one.
    for (const QString& name : {QStringLiteral("report.txt"), QStringLiteral("<h1>heading"),
             QStringLiteral("<img src=\"&#47;dev&#47;zero\">.bin"), QStringLiteral("<b>bold</b> &amp; more"),
             QStringLiteral("a  b & c")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(shownToolTip(PlainText::toolTip(name)), name);
    }
    // Text Qt would show as it is stays untouched, and no tooltip stays none.
    EXPECT_EQ(PlainText::toolTip(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(PlainText::toolTip(QString()), QString());
    // Qt takes a single & in a menu title as the mark of a shortcut letter, so it is doubled to
    // show one.
    EXPECT_EQ(PlainText::menuTitle(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom && Jerry"));
}

TEST(PlainText, ANameIsDrawnOnOneLineWithItsDirectionControlsShown)
{
    // Each line-breaking character becomes a blank of its own, so \r\n gives two. Direction
    // controls are spelled out because they change the order on screen: with U+202E in effect,
    // "rlo" followed by "txt.exe" would be drawn as "rloexe.txt".
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("report.txt"), QStringLiteral("report.txt")},
        {QStringLiteral("two\nlines.txt"), QStringLiteral("two lines.txt")},
        {QStringLiteral("a\r\nb\u2028c\u2029d\u0085e\vf\fg"), QStringLiteral("a  b c d e f g")},
        {QStringLiteral("tab\there.txt"), QStringLiteral("tab here.txt")},
        {QStringLiteral("rlo\u202Etxt.exe"), QStringLiteral("rlo[U+202E]txt.exe")},
        {QStringLiteral("\u202A\u202B\u202C\u202D"), QStringLiteral("[U+202A][U+202B][U+202C][U+202D]")},
        {QStringLiteral("i\u2066s\u2067o\u2068l\u2069"), QStringLiteral("i[U+2066]s[U+2067]o[U+2068]l[U+2069]")},
        {QStringLiteral("m\u200Ea\u200Fr\u061Ck"), QStringLiteral("m[U+200E]a[U+200F]r[U+061C]k")},
        // Right-to-left letters keep their own order: only the controls are shown.
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD.txt"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD.txt")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(PlainText::displayName(c.name), c.shown);
    }
}

TEST(PlainText, AMenuShowsALongNameShortenedInItsMiddle)
{
    // 118 + 116 + 4 = 238 UTF-16 units. Each emoji takes two units, so 40 of them make 80.
    const QString long238 = QStringLiteral("a").repeated(118) + QStringLiteral("b").repeated(116) + QStringLiteral(".txt");
    const QString emoji = QStringLiteral("\U0001F600").repeated(40);
    // Sixty units fit unchanged. A longer name keeps 30 in front, the ellipsis and 29 at the end,
    // here 25 letters and ".txt", which is 60 again. For the emoji a tail of 29 units would begin
    // inside a pair, so 14 whole ones, 28 units, are kept and the result is 59 long.
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("report.txt"), QStringLiteral("report.txt")},
        {QStringLiteral("two\nlines.txt"), QStringLiteral("two lines.txt")},
        {QStringLiteral("x").repeated(60), QStringLiteral("x").repeated(60)},
        {long238, QStringLiteral("a").repeated(30) + QStringLiteral("…") + QStringLiteral("b").repeated(25) + QStringLiteral(".txt")},
        // A character outside the basic plane is never cut in half.
        {emoji, QStringLiteral("\U0001F600").repeated(15) + QStringLiteral("…") + QStringLiteral("\U0001F600").repeated(14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(PlainText::menuName(c.name), c.shown);
    }
}

} // namespace
} // namespace qs
