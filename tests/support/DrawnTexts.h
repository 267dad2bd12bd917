#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

#include <vector>

class QWidget;

namespace qs::test {

// A text a widget drew, with the point of its baseline in the widget's coordinates and its font.
struct DrawnText {
    QString text;
    QPointF at;
    QFont font;
};

// Every text run the widget and its visible children draw when painted, in the order drawn: what
// the window shows of names (elided or whole, on one line or several) without reading pixels.
std::vector<DrawnText> drawnTexts(QWidget& widget);

// The runs drawn on one baseline near `y`, joined left to right.
QString drawnLine(const std::vector<DrawnText>& texts, double y);

} // namespace qs::test
