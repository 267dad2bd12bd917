#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace qs {

// Keeps a window-modal dialog on its window the way a sheet belongs to it: its top edge at
// the top of the window's content, centred across it, following every move and resize of the
// window. It goes with the window when the window is minimised and comes back with it, with the
// keyboard; minimised on its own (through the window manager) it takes its window down with it.
// While it shows, the window hands the keyboard on to it whenever it is activated itself, since
// keys typed into a window blocked by its sheet would go nowhere.
//
// The window manager places a dialog once, when it first maps it, and leaves it there: without
// this the sheet stayed where it first showed, outside a window dragged away from it.
class SheetAttachment : public QObject {
    Q_OBJECT
public:
    // Attaches the dialog to the window of its parent widget; a dialog without a parent is a
    // window of its own and stays as it is. Call it before the dialog first shows; the
    // attachment lives as long as the dialog.
    static void attach(QWidget* sheet);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SheetAttachment(QWidget* sheet, QWidget* window);

    void place();
    void followWindowState();
    void followSheetState();
    void giveKeysToSheet();

    QPointer<QWidget> m_sheet;
    QPointer<QWidget> m_window;
    // The sheet was hidden because its window went down, and shows again when it comes back.
    bool m_hiddenWithWindow = false;
};

} // namespace qs
