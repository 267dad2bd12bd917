#include "platform/appkit/PlainText.h"

#include <QTextDocument>

namespace qs::PlainText {

QString toolTip(const QString& text)
{
    // A tooltip is read as rich text exactly when Qt::mightBeRichText says so; any other text
    // shows as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped inside an explicit paragraph, the tooltip is rich text whose only content is
    // the text itself; `white-space: pre` keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString menuTitle(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace qs::PlainText
