#pragma once

#include "platform/appkit/Responder.h"
#include "platform/foundation/FileURL.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace qs {

class TabGroup;
class Window;

// Whether a window joins the front window's tab group when it is first shown: `preferred`
// joins (with automatic tabbing on and the same tabbing identifier), `disallowed` never
// does, and `automatic` follows the desktop, which here means it opens on its own.
enum class TabbingMode { automatic, preferred, disallowed };

// Where a window added as a tab goes relative to another: right after it (above) or right
// before it (below).
enum class WindowOrdering { above, below };

// The events a window reports to its owner. The delegate is not owned; its owner clears it
// before it goes away.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Asked by performClose(); false keeps the window open.
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidMove(Window&) {}
    virtual void windowDidEndLiveResize(Window&) {}
};

// A logical window: one per pane. It owns a content view (a plain container its user fills)
// and a slot for its toolbar; it is shown as a tab of a TabGroup, the top-level frame. A
// window that is ordered out belongs to no group and keeps its views, frame and state, so it
// can come back later (a pinned pane's window is hidden while its content lives elsewhere).
// A window is a responder: its next responder is where its owner inserts itself in the chain.
// It answers the frame's standard actions (FrameActions.h) for its group.
class Window : public Responder {
    Q_OBJECT
public:
    // The size a window gets when it is first shown without a frame of its own.
    static constexpr QSize defaultSize{1080, 700};

    explicit Window(QObject* parent = nullptr);
    ~Window() override;

    // The container of the window's views. Widgets put into it with fill() take the whole
    // area; a widget leaves it by being reparented elsewhere.
    QWidget* contentView() const { return m_contentView; }
    void fill(QWidget* view);

    // The toolbar shown above the content while this window is the selected tab. The window
    // deletes the toolbar it holds when it is destroyed; replacing it hands the previous one
    // back, unparented and hidden, and returns it.
    QWidget* toolbar() const { return m_toolbar; }
    QWidget* setToolbar(QWidget* toolbar);
    QWidget* toolbarSlot() const { return m_toolbarSlot; }

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // The tab's own title; when empty the tab shows the window title.
    QString tabTitle() const { return m_tabTitle; }
    void setTabTitle(const QString& title);
    QString effectiveTabTitle() const { return m_tabTitle.isEmpty() ? m_title : m_tabTitle; }
    // A small widget shown on this window's tab (a pin button). Owned by the window.
    QWidget* tabAccessory() const { return m_tabAccessory; }
    void setTabAccessory(QWidget* accessory);

    std::optional<FileURL> representedURL() const { return m_representedURL; }
    void setRepresentedURL(std::optional<FileURL> url);

    QSize minimumSize() const { return m_minimumSize; }
    void setMinimumSize(const QSize& size);

    TabbingMode tabbingMode() const { return m_tabbingMode; }
    void setTabbingMode(TabbingMode mode) { m_tabbingMode = mode; }
    QString tabbingIdentifier() const { return m_tabbingIdentifier; }
    void setTabbingIdentifier(const QString& identifier) { m_tabbingIdentifier = identifier; }

    // The frame: the group's geometry while the window is in a group (tabs share one
    // frame), else the frame it will open with. Empty until one is set or it is shown.
    QRect frame() const;
    void setFrame(const QRect& frame);
    // Centres the frame (default size when it has none) on the primary screen's free area.
    void center();
    // Saved-frame text of the current frame, and setting the frame back from such text.
    QString savedFrameText() const;
    bool setFrameFromText(const QString& text);
    // Frame autosave: while a name is set, every move or resize stores the frame under it.
    QString frameAutosaveName() const { return m_autosaveName; }
    void setFrameAutosaveName(const QString& name);
    // Sets the frame from the frame stored under the name; false when none is stored.
    bool setFrameUsingName(const QString& name);

    WindowDelegate* delegate() const { return m_delegate; }
    void setDelegate(WindowDelegate* delegate) { m_delegate = delegate; }

    TabGroup* tabGroup() const;
    // The windows of this window's group in tab order (this window alone when it has no
    // group).
    std::vector<Window*> tabbedWindows() const;
    // Adds another window as a tab next to this one, taking it out of its former group.
    void addTabbedWindow(Window* other, WindowOrdering ordering);

    bool validate(const Selector& action, QAction* item) override;

    bool isVisible() const;
    bool isKeyWindow() const;
    void makeKeyAndOrderFront();
    // Takes the window off the screen: it leaves its tab group.
    void orderOut();
    // The close button: asks the delegate, then closes.
    void performClose();
    // Closes without asking: the delegate hears windowWillClose, the window is ordered out
    // and `closed` is emitted. The object itself stays alive for its owner.
    void close();
    // Whether close() has run: a closed window is not shown again.
    bool isClosed() const { return m_closed; }

    // The widget of this window that has (or last had) the keyboard focus.
    QWidget* firstResponder() const;
    // Gives a widget of this window the keyboard focus (a hidden or disabled one refuses it).
    void makeFirstResponder(QWidget* widget);
    bool contains(const QWidget* widget) const;

signals:
    void titleChanged();
    void tabTitleChanged();
    void representedURLChanged();
    void toolbarChanged();
    void tabAccessoryChanged();
    void minimumSizeChanged();
    void firstResponderChanged(QWidget* widget);
    void closed();

private:
    friend class TabGroup;
    friend class WindowServer;
    void groupDidChangeFrame(bool moved, bool resized);
    void noteFocus(QWidget* widget);

    QWidget* m_contentView = nullptr;
    QWidget* m_toolbarSlot = nullptr;
    QPointer<QWidget> m_toolbar;
    QPointer<QWidget> m_tabAccessory;
    QPointer<QWidget> m_lastFocus;
    QString m_title;
    QString m_tabTitle;
    std::optional<FileURL> m_representedURL;
    QSize m_minimumSize;
    TabbingMode m_tabbingMode = TabbingMode::automatic;
    QString m_tabbingIdentifier;
    QRect m_frame;
    QString m_autosaveName;
    WindowDelegate* m_delegate = nullptr;
    QPointer<TabGroup> m_group;
    bool m_closed = false;
};

} // namespace qs
