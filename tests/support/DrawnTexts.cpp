/*
 * Captures the text that widgets paint by giving QPainter a device whose engine stores text runs
 * and drops the rest of the drawing. drawnTexts renders a widget into a TextRecorder and returns
 * its runs, and drawnLine then picks one baseline out of them and joins it.
 */
#include "support/DrawnTexts.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qs::test {

namespace {

// Keeps each text run with its baseline mapped through the painter's transform; draws nothing.
class RecordingEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating them itself, so the transform reaches
    // updateState instead of being applied beforehand.
    explicit RecordingEngine(std::vector<DrawnText>& drawn) : QPaintEngine(AllFeatures), m_drawn(drawn) { }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        // The state carries only what changed, so the last transform is kept for the text runs
        // that follow.
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF& point, const QTextItem& item) override
    {
        m_drawn.push_back({item.text(), m_transform.map(point), item.font()});
    }
    Type type() const override { return User; }

private:
    std::vector<DrawnText>& m_drawn;
    QTransform m_transform;
};

} // namespace

// The engine holds a reference to drawn, which is declared before m_engine and so is built earlier
// and destroyed later.
TextRecorder::TextRecorder(QSize size) : m_size(size), m_engine(std::make_unique<RecordingEngine>(drawn)) { }

TextRecorder::~TextRecorder() = default;

QPaintEngine* TextRecorder::paintEngine() const
{
    return m_engine.get();
}

int TextRecorder::metric(PaintDeviceMetric metric) const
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
        // A fixed resolution makes point-sized fonts come out the same whatever the screen.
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

std::vector<DrawnText> drawnTexts(QWidget& widget)
{
    TextRecorder recorder(widget.size());
    // An empty region means the whole widget. Passing only DrawChildren leaves out the window
    // background.
    widget.render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
    return recorder.drawn;
}

QString drawnLine(const std::vector<DrawnText>& texts, double y)
{
    std::vector<DrawnText> line;
    // Runs less than 1.5 away count as the same line: for y = 20, a baseline at 21.4 is taken and
    // one at 21.5 is not.
    for (const DrawnText& text : texts)
        if (std::abs(text.at.y() - y) < 1.5)
            line.push_back(text);
    // Runs at the same x keep the order in which they were drawn.
    std::stable_sort(line.begin(), line.end(), [](const DrawnText& a, const DrawnText& b) { return a.at.x() < b.at.x(); });
    QString joined;
    for (const DrawnText& text : line)
        joined += text.text;
    return joined;
}

} // namespace qs::test
