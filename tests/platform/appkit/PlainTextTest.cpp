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
    for (const QString& name : {QStringLiteral("report.txt"), QStringLiteral("<h1>heading"),
             QStringLiteral("<img src=\"&#47;dev&#47;zero\">.bin"), QStringLiteral("<b>bold</b> &amp; more"),
             QStringLiteral("a  b & c")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(shownToolTip(PlainText::toolTip(name)), name);
    }
    // Text Qt would show as it is stays untouched, and no tooltip stays none.
    EXPECT_EQ(PlainText::toolTip(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(PlainText::toolTip(QString()), QString());
    EXPECT_EQ(PlainText::menuTitle(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom && Jerry"));
}

} // namespace
} // namespace qs
