// Checks a window's labels and controls by their geometry, the way they are laid out when shown.
#include "support/LaidOutTexts.h"

#include "views/TruncatingLabel.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace qs::test {

namespace {

bool showsText(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget);
}

std::string described(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* popup = qobject_cast<const QComboBox*>(widget))
        text = popup->currentText();
    else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        text = field->text();
    return std::string(widget->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

// The visible widgets that show a text, outermost only (a pop-up's own children are its part).
std::vector<QWidget*> textWidgets(QWidget& window)
{
    std::vector<QWidget*> found;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!showsText(widget) || !widget->isVisibleTo(&window) || widget->size().isEmpty())
            continue;
        bool insideAnother = false;
        for (QWidget* up = widget->parentWidget(); up && up != &window; up = up->parentWidget())
            insideAnother = insideAnother || showsText(up);
        if (!insideAnother)
            found.push_back(widget);
    }
    return found;
}

// Whether the label's text, wrapped as the label wraps it, fits inside its contents.
bool labelFits(const QLabel& label)
{
    if (label.text().isEmpty())
        return true;
    const QRect room = label.contentsRect();
    // A label that shortens its text where it has no room only needs a line's height.
    if (qobject_cast<const TruncatingLabel*>(&label))
        return label.fontMetrics().height() <= room.height();
    const int wrap = label.wordWrap() ? int(Qt::TextWordWrap) : 0;
    const QRect needed = label.fontMetrics().boundingRect(room, int(label.alignment()) | wrap, label.text());
    return needed.width() <= room.width() && needed.height() <= room.height()
        && (!label.wordWrap() || label.height() >= label.heightForWidth(label.width()));
}

// The rectangle a widget must stay inside: the scrolled content holding it, or the window.
QRect allowedArea(QWidget& window, const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up && up != &window; up = up->parentWidget())
        if (const auto* scroll = qobject_cast<const QScrollArea*>(up); scroll && scroll->widget())
            return QRect(scroll->widget()->mapTo(&window, QPoint(0, 0)), scroll->widget()->size());
    return window.rect();
}

// The part of a widget's frame (in the window) that the scrolled areas holding it show, and
// whether they cut it where they offer no scroll bar to bring the rest into view.
struct Shown {
    QRect part;
    bool cut = false;
};

Shown shownPart(QWidget& window, const QWidget* widget, const QRect& frame)
{
    Shown shown {frame};
    for (const QWidget* up = widget->parentWidget(); up && up != &window; up = up->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(up);
        if (!scroll || !scroll->viewport()->isAncestorOf(widget))
            continue;
        const QRect viewport(scroll->viewport()->mapTo(&window, QPoint(0, 0)), scroll->viewport()->size());
        const QRect part = shown.part.intersected(viewport);
        const bool scrollsAcross = scroll->horizontalScrollBar()->isVisible() && scroll->horizontalScrollBar()->maximum() > 0;
        const bool scrollsDown = scroll->verticalScrollBar()->isVisible() && scroll->verticalScrollBar()->maximum() > 0;
        if (!part.isEmpty() && ((part.width() < shown.part.width() && !scrollsAcross) || (part.height() < shown.part.height() && !scrollsDown)))
            shown.cut = true;
        shown.part = part;
    }
    return shown;
}

} // namespace

std::vector<std::string> textLayoutFaults(QWidget& window)
{
    std::vector<std::string> faults;
    std::vector<QWidget*> widgets;
    std::vector<QRect> frames;
    for (QWidget* widget : textWidgets(window)) {
        const QRect frame(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        // A control scrolled out of view is not shown; one half in view of an area that
        // cannot scroll to the rest is cut.
        const Shown shown = shownPart(window, widget, frame);
        if (shown.part.isEmpty())
            continue;
        if (shown.cut)
            faults.push_back(described(widget) + " is cut by the area that holds it");
        widgets.push_back(widget);
        frames.push_back(shown.part);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (!labelFits(*label))
                faults.push_back(described(widget) + " is cut");
        } else {
            // A field scrolls its text: only its height must hold a line.
            const bool scrollsText = qobject_cast<const QLineEdit*>(widget) != nullptr;
            const QSize needed = widget->minimumSizeHint().expandedTo(widget->sizeHint());
            if ((!scrollsText && needed.width() > widget->width()) || needed.height() > widget->height())
                faults.push_back(described(widget) + " is smaller than its text");
        }
        if (!allowedArea(window, widget).contains(frame))
            faults.push_back(described(widget) + " lies outside the window");
    }
    for (size_t one = 0; one < widgets.size(); ++one)
        for (size_t other = one + 1; other < widgets.size(); ++other)
            if (frames[one].intersects(frames[other]))
                faults.push_back(described(widgets[one]) + " overlaps " + described(widgets[other]));
    return faults;
}

} // namespace qs::test
