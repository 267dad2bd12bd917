#pragma once

#include <QLabel>

namespace qs {

// A one-line label that shortens its text with an ellipsis where it does not fit (in the
// middle, at the end, ...), and that may be narrowed below its text's width: the text is
// elided when painted, so setText keeps the whole text for accessibility and tool tips.
// Plain text only.
class TruncatingLabel : public QLabel {
    Q_OBJECT
public:
    explicit TruncatingLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

    void setElideMode(Qt::TextElideMode mode);
    // Shows before + part + after; where the whole does not fit, only the part is shortened
    // in the middle, so the words and figures around it stay readable (a status line's
    // "Copying <name>: 55.6 MB…"). A later setText with other text drops the part.
    void setTextShortening(const QString& before, const QString& part, const QString& after);
    // The text as it is painted at the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
    // The text set through setTextShortening, with where its part starts and ends.
    QString m_shortenedText;
    qsizetype m_partStart = 0;
    qsizetype m_partEnd = 0;
};

} // namespace qs
