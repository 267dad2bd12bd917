#include "platform/appkit/PlainText.h"

#include <QTextDocument>

namespace qs::PlainText {

namespace {

bool breaksTheLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// The characters whose only effect is on the order in which the text around them is drawn:
// the marks (LRM, RLM, ALM), the embeddings and overrides (LRE to RLO) and the isolates (LRI to PDI).
bool isBidiControl(QChar c)
{
    const char16_t code = c.unicode();
    return code == 0x200E || code == 0x200F || code == 0x061C || (code >= 0x202A && code <= 0x202E)
        || (code >= 0x2066 && code <= 0x2069);
}

} // namespace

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

QString displayName(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        if (breaksTheLine(c) || c == u'\t')
            shown += u' ';
        else if (isBidiControl(c))
            shown += QStringLiteral("[U+%1]").arg(int(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

QString menuName(const QString& name)
{
    // About 400 px of menu text: the start and the end (an extension) stay.
    constexpr qsizetype longest = 60;
    const QString shown = displayName(name);
    if (shown.size() <= longest)
        return shown;
    qsizetype head = longest / 2;
    qsizetype tail = longest - head - 1;
    // A character outside the basic plane is kept whole or left out whole.
    if (shown.at(head - 1).isHighSurrogate())
        --head;
    if (shown.at(shown.size() - tail).isLowSurrogate())
        --tail;
    return shown.left(head) + QStringLiteral("…") + shown.right(tail);
}

} // namespace qs::PlainText
