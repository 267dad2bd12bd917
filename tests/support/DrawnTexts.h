#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace qs::test {

// A text a widget drew, with the point of its baseline in the widget's coordinates and its font.
struct DrawnText {
    QString text;
    QPointF at;
    QFont font;
};

// A paint device of a given size that keeps the text runs drawn on it, in the order drawn, with
// their baselines in its own coordinates: what a widget or a cell shows of names (elided or
// whole, on one line or several) without reading pixels.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size);
    ~TextRecorder() override;
    TextRecorder(const TextRecorder&) = delete;
    TextRecorder& operator=(const TextRecorder&) = delete;

    std::vector<DrawnText> drawn;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<QPaintEngine> m_engine;
};

// Every text run the widget and its visible children draw when painted, in the order drawn.
std::vector<DrawnText> drawnTexts(QWidget& widget);

// The runs drawn on one baseline near `y`, joined left to right.
QString drawnLine(const std::vector<DrawnText>& texts, double y);

} // namespace qs::test
