#pragma once

#include "views/FileListCell.h"
#include "views/FileListCellDelegate.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStandardItemModel>
#include <QTextItem>

#include <vector>

namespace qs::test {

// A paint device that keeps the texts drawn on it with their baselines, so a test sees what a
// cell shows (elided or whole, on one line or several) without reading pixels.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        double baseline;
    };
    std::vector<Drawn> drawn;

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 1000;
        case PdmHeight:
            return 100;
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
        explicit Engine(TextRecorder& device) : m_device(device) { }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override { }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawPath(const QPainterPath&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawTextItem(const QPointF& point, const QTextItem& item) override
        {
            m_device.drawn.push_back({item.text(), point.y()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder& m_device;
    };
    mutable Engine m_engine {*this};
};

// What a cell of the given kind and width shows of a text, drawn in the application's font:
// the texts drawn, in order, and whether they all sit on one baseline.
struct ShownCell {
    QString text;
    bool oneLine = true;
};

inline ShownCell paintedCell(FileListCell::Kind kind, const QString& text, int width)
{
    QStandardItemModel model(1, 1);
    const QModelIndex index = model.index(0, 0);
    model.setData(index, text, Qt::DisplayRole);
    model.setData(index, int(kind), FileListCell::KindRole);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, FileListCellDelegate::rowHeight);
    option.font = QApplication::font();
    option.palette = QApplication::palette();

    TextRecorder device;
    {
        QPainter painter(&device);
        FileListCellDelegate().paint(&painter, option, index);
    }
    ShownCell shown;
    for (const TextRecorder::Drawn& piece : device.drawn) {
        shown.text += piece.text;
        shown.oneLine = shown.oneLine && piece.baseline == device.drawn.front().baseline;
    }
    return shown;
}

} // namespace qs::test
