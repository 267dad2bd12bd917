#pragma once

#include "platform/appkit/PreviewContent.h"
#include "platform/foundation/FileURL.h"
#include "platform/foundation/LatestTask.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace qs {

// The shared preview panel: one tool window for the whole application that shows the items
// of its controller (the pane that showed it last) one at a time. It is shown without taking
// the keyboard, so the arrow keys keep working in the window it previews; a click into it
// makes it key. It floats above the window it previews. Content loads in the background, the
// latest request winning. Main thread only.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // What the panel asks of the object that controls it.
    struct Controller {
        QPointer<QObject> owner;
        std::function<int()> numberOfItems;
        std::function<std::optional<FileURL>(int index)> itemAt;
        // A key pressed in the panel; true when the controller handled it.
        std::function<bool(const QKeyEvent& event)> handle;
    };

    static constexpr QSize defaultSize {640, 520};

    // The panel, made on first use; sharedIfMade() does not make it.
    static PreviewPanel& shared();
    static PreviewPanel* sharedIfMade();

    ~PreviewPanel() override;

    void setController(Controller controller);
    // The object that controls the panel, null for none.
    QObject* controllerOwner() const { return m_controller.owner.data(); }
    void clearController();

    // Shows the panel in front without taking the keyboard, and loads the current item. A
    // panel not shown yet is placed over the middle of `over` (a window of the application),
    // within its screen: without a window manager nothing else would place it.
    void orderFront(const QWidget* over = nullptr);
    void orderOut();
    bool isPanelVisible() const { return isVisible(); }
    // Keeps the panel above the window that holds `widget`: the window system keeps a window
    // above the one it is transient for, and when the program raises that window (where no
    // window manager runs, nothing else would) the panel is raised after it.
    void floatAbove(const QWidget* widget);
    // Asks the controller again for the items: back to the first item, loaded afresh.
    void reloadData();
    int currentIndex() const { return m_index; }
    // What shows now, and for which item (tests).
    std::optional<PreviewContent::Kind> shownKind() const { return m_shownKind; }
    std::optional<FileURL> shownURL() const { return m_shownURL; }

    // Whether the last input event the application saw was a mouse button press: the panel
    // becoming key by a click keeps the keyboard, by anything else it gives it back.
    static bool lastInputWasMouseDown();

signals:
    void didBecomeKey();
    // The content of an item arrived and shows.
    void contentShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PreviewPanel();
    void loadCurrentItem();
    void show(const PreviewContent& content);
    void step(int by);
    void placeOver(const QWidget& window);

    Controller m_controller;
    // The window the panel floats above.
    QPointer<QWidget> m_floatingAbove;
    int m_index = 0;
    QStackedWidget* m_stack;
    QLabel* m_picture;
    QPlainTextEdit* m_text;
    QLabel* m_icon;
    QLabel* m_facts;
    LatestTask m_load {QStringLiteral("preview content")};
    std::optional<PreviewContent::Kind> m_shownKind;
    std::optional<FileURL> m_shownURL;
};

} // namespace qs
