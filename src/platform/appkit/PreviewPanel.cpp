/*
 * Shows one item of a controller's list at a time in a tool window that opens without taking the
 * keyboard. Opening, reloading and stepping set m_index and then go through loadCurrentItem(),
 * which asks the controller for the URL and starts PreviewContent::load through m_load. The result
 * arrives in show(), which fills one of three stacked pages and emits contentShown(). Apart from
 * this path, an event filter on the application remembers whether the latest input was a mouse
 * press, for telling how the panel became key.
 */
#include "platform/appkit/PreviewPanel.h"

#include "platform/appkit/PlainText.h"
#include "platform/files/FileIcons.h"
#include "platform/foundation/ByteCountFormatter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qs {

namespace {

// Notes the type of every input event the application delivers, so the panel can tell a
// click into it from anything else that made it key.
class LastInputRecorder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            lastWasMouseDown = true;
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            lastWasMouseDown = false;
            break;
        // Moves, activation changes and the like leave the note alone, so a press still counts
        // when the activation it causes arrives.
        default:
            break;
        }
        // The base filter returns false, so events are observed here and still reach their
        // receiver.
        return QObject::eventFilter(watched, event);
    }
    bool lastWasMouseDown = false;
};

LastInputRecorder* inputRecorder()
{
    // The recorder is a child of the application and dies with it; this pointer then reads null,
    // which keeps the raw pointer below from being returned dangling.
    static QPointer<QObject> installed;
    static LastInputRecorder* recorder = nullptr;
    if (!installed && qApp) {
        recorder = new LastInputRecorder;
        recorder->setParent(qApp);
        qApp->installEventFilter(recorder);
        installed = recorder;
    }
    return installed ? recorder : nullptr;
}

QPointer<PreviewPanel>& sharedPanel()
{
    static QPointer<PreviewPanel> panel;
    return panel;
}

} // namespace

PreviewPanel& PreviewPanel::shared()
{
    QPointer<PreviewPanel>& panel = sharedPanel();
    if (!panel) {
        panel = new PreviewPanel;
        // The panel goes with the application, while the application can still take down a
        // window: post routines run first thing in its destructor. Deleting it later, once the
        // application object is gone, crashes on a panel that was ever shown.
        qAddPostRoutine([] { delete sharedPanel().data(); });
    }
    return *panel;
}

PreviewPanel* PreviewPanel::sharedIfMade()
{
    // Null until shared() has run, and again once the panel is deleted; asking never creates one.
    return sharedPanel().data();
}

bool PreviewPanel::lastInputWasMouseDown()
{
    const LastInputRecorder* recorder = inputRecorder();
    return recorder && recorder->lastWasMouseDown;
}

PreviewPanel::PreviewPanel()
    : QWidget(nullptr, Qt::Tool), m_stack(new QStackedWidget(this)), m_picture(new QLabel), m_text(new QPlainTextEdit),
      m_icon(new QLabel), m_facts(new QLabel)
{
    // Installed now because input delivered before the filter exists goes unrecorded, and the
    // first click into the panel has to be seen.
    inputRecorder();
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Quick Look"));
    resize(defaultSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_picture->setAlignment(Qt::AlignCenter);
    m_text->setReadOnly(true);
    // Without focus in the text view, the keys go to the panel's own keyPressEvent().
    m_text->setFocusPolicy(Qt::NoFocus);
    auto* fallback = new QWidget;
    auto* column = new QVBoxLayout(fallback);
    column->addStretch();
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_facts, 0, Qt::AlignHCenter);
    column->addStretch();
    m_facts->setAlignment(Qt::AlignCenter);
    // The facts contain a file name, which a label would otherwise lay out as rich text if it
    // looked like markup.
    m_facts->setTextFormat(Qt::PlainText);
    // The order of these three calls gives the pages the indexes 0, 1 and 2 that show() selects by
    // number.
    m_stack->addWidget(m_picture);
    m_stack->addWidget(m_text);
    m_stack->addWidget(fallback);
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::setController(Controller controller)
{
    m_controller = std::move(controller);
}

void PreviewPanel::clearController()
{
    // Later loads find no items; the content already on screen stays.
    m_controller = {};
}

void PreviewPanel::orderFront(const QWidget* over)
{
    m_index = 0;
    // Only a hidden panel is placed, so one that is already open keeps its position.
    if (!isVisible()) {
        if (over)
            placeOver(*over);
        // Qualified because show(const PreviewContent&) hides the inherited overload.
        QWidget::show();
    }
    raise();
    loadCurrentItem();
}

void PreviewPanel::floatAbove(const QWidget* widget)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (window == m_floatingAbove)
        return;
    if (m_floatingAbove)
        m_floatingAbove->removeEventFilter(this);
    m_floatingAbove = window;
    if (window)
        window->installEventFilter(this);
    winId(); // the window handle that carries the relation
    windowHandle()->setTransientParent(window ? window->windowHandle() : nullptr);
    // The window system reads the relation when a window is shown.
    if (isVisible()) {
        hide();
        QWidget::show();
    }
}

bool PreviewPanel::eventFilter(QObject* watched, QEvent* event)
{
    // When the window below changes its place in the stacking order, the panel is raised again to
    // stay above it.
    if (watched == m_floatingAbove && event->type() == QEvent::ZOrderChange && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

void PreviewPanel::placeOver(const QWidget& window)
{
    const QWidget* top = window.window();
    QRect placed(QPoint(0, 0), frameGeometry().size());
    placed.moveCenter(top->frameGeometry().center());
    if (const QScreen* screen = top->screen()) {
        // Kept on the screen, its top edge first when the panel is taller than the screen.
        const QRect room = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a panel
        // 800 wide goes no further right than 1920 - 800 = 1120; a left edge of -50 becomes 0.
        placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    }
    move(placed.topLeft());
}

void PreviewPanel::orderOut()
{
    m_load.cancel();
    hide();
}

void PreviewPanel::reloadData()
{
    m_index = 0;
    loadCurrentItem();
}

void PreviewPanel::loadCurrentItem()
{
    const int count = m_controller.numberOfItems ? m_controller.numberOfItems() : 0;
    const std::optional<FileURL> url = m_index < count && m_controller.itemAt ? m_controller.itemAt(m_index) : std::nullopt;
    // With no controller, an empty list or no URL for the index, nothing is loaded and the page
    // last shown remains.
    if (!url) {
        m_load.cancel();
        return;
    }
    const QSize bounds = size().isValid() && !size().isEmpty() ? size() : defaultSize;
    // The work captures copies of the URL and the bounds and uses no member, since it runs in the
    // background; the widgets are left to the second function.
    m_load.run(
        this, [url = *url, bounds](const CancellationToken&) { return PreviewContent::load(url, bounds); },
        [this](PreviewContent content) { show(content); });
}

void PreviewPanel::show(const PreviewContent& content)
{
    switch (content.kind) {
    case PreviewContent::Kind::image:
        m_picture->setPixmap(QPixmap::fromImage(content.image));
        m_stack->setCurrentIndex(0);
        break;
    case PreviewContent::Kind::text:
        m_text->setPlainText(content.text);
        m_stack->setCurrentIndex(1);
        break;
    case PreviewContent::Kind::fallback: {
        // Pictures and PDFs that could not be drawn also land here, with the icon of their MIME
        // type.
        const QIcon icon = content.isFolder ? FileIcons::icon(FileIcons::ItemType::folder)
                                            : FileIcons::icon(FileIcons::ItemType::document, content.mimeType);
        m_icon->setPixmap(icon.pixmap(128, 128));
        QStringList facts {PlainText::displayName(content.url.lastPathComponentDisplay()), content.kindText};
        // Size stays -1 for folders, special files and files that could not be opened, which get
        // two lines; an empty file has size 0 and gets three.
        if (content.size >= 0)
            facts << ByteCountFormatter::fileString(content.size);
        m_facts->setText(facts.join(QLatin1Char('\n')));
        m_stack->setCurrentIndex(2);
        break;
    }
    }
    // Set before the signal, so that a slot finds the item now on screen.
    m_shownKind = content.kind;
    m_shownURL = content.url;
    emit contentShown();
}

void PreviewPanel::step(int by)
{
    const int count = m_controller.numberOfItems ? m_controller.numberOfItems() : 0;
    if (count < 2)
        return;
    // Stepping stops at the ends instead of wrapping: index 2 of 3 items plus 1 stays 2. It also
    // recovers from a list that shrank: index 4 with 2 items left, minus 1, gives 1.
    m_index = std::clamp(m_index + by, 0, count - 1);
    loadCurrentItem();
}

void PreviewPanel::keyPressEvent(QKeyEvent* event)
{
    // The controller sees each key first, so it can take the arrows for itself before the panel
    // steps.
    if (m_controller.handle && m_controller.handle(*event)) {
        event->accept();
        return;
    }
    // Left and Right left to the panel step through the items it was given.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        step(event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The same event is sent when the panel loses activation, which isActiveWindow() filters out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit didBecomeKey();
}

} // namespace qs
