#include "support/DrawnTexts.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qs::test {

namespace {

// A paint device of the widget's size that keeps the text runs drawn on it.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : m_size(size) { }
    std::vector<DrawnText> drawn;

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder& device) : QPaintEngine(AllFeatures), m_device(device) { }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawPath(const QPainterPath&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawTextItem(const QPointF& point, const QTextItem& item) override
        {
            m_device.drawn.push_back({item.text(), m_transform.map(point), item.font()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder& m_device;
        QTransform m_transform;
    };
    QSize m_size;
    mutable Engine m_engine {*this};
};

} // namespace

std::vector<DrawnText> drawnTexts(QWidget& widget)
{
    TextRecorder recorder(widget.size());
    widget.render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return recorder.drawn;
}

QString drawnLine(const std::vector<DrawnText>& texts, double y)
{
    std::vector<DrawnText> line;
    for (const DrawnText& text : texts)
        if (std::abs(text.at.y() - y) < 1.5)
            line.push_back(text);
    std::stable_sort(line.begin(), line.end(), [](const DrawnText& a, const DrawnText& b) { return a.at.x() < b.at.x(); });
    QString joined;
    for (const DrawnText& text : line)
        joined += text.text;
    return joined;
}

} // namespace qs::test
