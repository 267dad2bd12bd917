#include "platform/appkit/PlainText.h"

namespace qs::PlainText {

QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Escaped inside an explicit paragraph, the tooltip is rich text whose only content is
    // the text itself; `white-space: pre` keeps its spaces and line breaks.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString menuTitle(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace qs::PlainText
