// Panes side by side: a tab pinned first becomes the host, and every tab pinned to it later
// becomes a guest whose view tree moves into the host's window, left to right. Unpinning puts
// a guest back into a tab of its own; closing a pane closes its window. The panes refer to
// each other only: the application delegate owns every one of them.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "app/SessionSaveScheduler.h"
#include "browser/PaneFocusStripe.h"
#include "browser/PaneRootView.h"
#include "browser/TabPinning.h"
#include "platform/appkit/Appearance.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/TabGroup.h"

#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>

namespace qs {

namespace {

// Used for the drawn pixmaps and for the button's icon size, so the two stay equal.
constexpr int pinSymbolPoints = 10;
constexpr int paneDividerThickness = 1;

// A null window counts as showing no sheet, so callers can pass a window pointer without testing
// it first.
bool showsSheet(const Window* window)
{
    return window && SheetPresenter::shared().attachedSheet(window);
}

// Called last in pin and detach, once the pane lists, views and titles have settled, so observers
// see the finished arrangement.
void announcePaneChange()
{
    NotificationCenter::defaultCenter().post(sessionDidChangeNotification);
}

// The symbol drawn in one colour, its fill kept (a filled pin stays filled).
QIcon tintedSymbol(const QString& symbol, const QColor& tint)
{
    const QIcon source = Symbols::icon(symbol);
    QIcon icon;
    // One pixmap is made per scale, 10 and 20 points a side, so the icon has a sharper source on
    // dense displays.
    for (const int scale : {1, 2}) {
        QPixmap pixmap = source.pixmap(QSize(pinSymbolPoints, pinSymbolPoints) * scale);
        QPainter painter(&pixmap);
        // SourceIn keeps the alpha already in the pixmap and replaces only its colour, so the fill
        // takes the symbol's shape and not the whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), tint);
        // Painting ends before the icon takes the pixmap; a pixmap should not be copied while a
        // painter is still active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// The handlers are found by these exact strings: handleKeyDown sends focusNextPane and
// focusPreviousPane by name, so renaming one here alone would leave its key without effect.
void BrowserWindowController::registerPaneActions()
{
    setActionHandler(QStringLiteral("pinButtonClicked"), [this](QObject*) { togglePin(); });
    setActionHandler(QStringLiteral("togglePinFromMenu:"), [this](QObject*) { togglePinFromMenu(); });
    setActionHandler(QStringLiteral("closePaneFromMenu:"), [this](QObject*) { closePaneFromMenu(); });
    setActionHandler(QStringLiteral("unpinPaneFromBar"), [this](QObject*) { unpinPaneFromBar(); });
    setActionHandler(QStringLiteral("closePaneFromBar"), [this](QObject*) { closePaneFromBar(); });
    setActionHandler(QStringLiteral("focusNextPane"), [this](QObject*) { focusNeighbourPane(true); });
    setActionHandler(QStringLiteral("focusPreviousPane"), [this](QObject*) { focusNeighbourPane(false); });
}

// Goes from the tabs of the window to the panes that own them, in tab order. A tab whose window
// belongs to no listed pane is left out, and without a window or tab group the result is empty.
std::vector<BrowserWindowController*> BrowserWindowController::otherTabsInGroup() const
{
    std::vector<BrowserWindowController*> others;
    if (!ownWindow || !ownWindow->tabGroup())
        return others;
    for (Window* tab : ownWindow->tabbedWindows()) {
        if (tab == ownWindow.get())
            continue;
        // Guests are passed over because each keeps a hidden window of its own while its views sit
        // in the host's window; such a window does not stand for a tab.
        const auto owner = std::find_if(app.controllers.begin(), app.controllers.end(),
            [tab](const auto& pane) { return !pane->host && pane->ownWindow.get() == tab; });
        if (owner != app.controllers.end())
            others.push_back(owner->get());
    }
    return others;
}

// Collects the state of this tab and its neighbours, lets TabPinning choose, and carries out the
// choice: release, join a tab pinned earlier, or wait for a partner. A guest returns at once,
// since its unpinning goes through its host's detach.
void BrowserWindowController::togglePin()
{
    if (host)
        return;
    const TabGroup* group = ownWindow ? ownWindow->tabGroup() : nullptr;
    const Window* selected = group ? group->selectedWindow() : nullptr;
    std::vector<TabPinning::Tab<BrowserWindowController*>> tabs;
    for (BrowserWindowController* other : otherTabsInGroup()) {
        const bool isSelected = other->ownWindow ? other->ownWindow.get() == selected : selected == nullptr;
        tabs.push_back({other, !other->guests.empty(), other->waitingToPin, isSelected});
    }
    using Kind = TabPinning::Action<BrowserWindowController*>::Kind;
    const auto decision = TabPinning::action(!guests.empty(), waitingToPin, tabs);
    switch (decision.kind) {
    case Kind::release:
        if (decision.hasPanes) {
            // Detaching edits the list, so it walks a copy.
            const std::vector<QPointer<BrowserWindowController>> former = guests;
            for (const auto& guest : former)
                if (guest)
                    detach(*guest, false);
        } else {
            // No panes are joined yet, so releasing only withdraws the wait; no view has moved.
            waitingToPin = false;
            refreshPinButton();
        }
        break;
    case Kind::pinInto:
        // The tab pinned earlier becomes the host of this one.
        (*decision.target)->pin(*this, true);
        break;
    case Kind::wait:
        waitingToPin = true;
        refreshPinButton();
        break;
    }
}

// Makes the given pane a guest of this one. Every condition is tested before anything changes, so
// a refusal leaves both panes as they were. A guest may not be hosted already or have guests
// itself, which keeps the arrangement one level deep: one host and a flat list. Callers that move
// several panes in a row pass false for bringForward and raise the window themselves at the end.
void BrowserWindowController::pin(BrowserWindowController& guest, bool bringForward)
{
    const bool refused = host || &guest == this || guest.host || !guest.guests.empty() || !ownWindow
        || !guest.ownWindow || showsSheet(ownWindow.get()) || showsSheet(window())
        || showsSheet(guest.ownWindow.get()) || showsSheet(guest.window());
    if (refused) {
        Beep::beep();
        return;
    }
    waitingToPin = false;
    guest.waitingToPin = false;

    // The guest's window lives on, hidden and without its toolbar, so the guest can return.
    guest.ownWindow->orderOut();
    // The toolbar stays with the guest through ownToolbar; firstResponderChanged puts it on the
    // host's window when the focus enters the guest's views.
    guest.ownWindow->setToolbar(nullptr);
    guest.rootView->setParent(nullptr);
    guest.host = this;
    guest.rootView->setPaneController(&guest);
    // The sidebar is hidden without being remembered, so the saved setting is untouched. The flag
    // tells detach to bring it back; toggleSidebar clears the flag, so a choice made while pinned
    // is not overridden later.
    if (guest.sidebarVisible) {
        guest.setSidebarVisible(false, false);
        guest.sidebarHiddenForPane = true;
    }

    // The list must hold the guest before layoutPanes runs, because the split's contents are built
    // from it.
    guests.emplace_back(&guest);
    layoutPanes();
    if (bringForward)
        ownWindow->makeKeyAndOrderFront();
    if (Window* shown = guest.window())
        shown->makeFirstResponder(guest.currentFileView());
    refreshPinButton();
    guest.refreshPinButton();
    announcePaneChange();
}

// Takes a pane out of this window, and is to be called on the host. There are three cases: the
// host leaving its guests, a host without guests, and a guest. With closing set the pane's window
// is closed; otherwise a guest returns to a tab. The sheet and busy checks come first, so a
// refused call changes nothing.
void BrowserWindowController::detach(BrowserWindowController& pane, bool closing)
{
    if (host)
        return;
    const auto listed = std::find(guests.begin(), guests.end(), &pane);
    if (&pane != this && listed == guests.end())
        return;
    if (showsSheet(ownWindow.get()) || showsSheet(window())) {
        Beep::beep();
        return;
    }
    // Only closing is refused while an operation runs; unpinning a busy pane goes ahead, since the
    // pane itself lives on.
    if (closing && pane.busy) {
        Alert alert;
        alert.messageText = QStringLiteral("Wait for the operation to finish");
        alert.informativeText = QStringLiteral("A file operation is still running in this pane.");
        SheetPresenter::shared().begin(pane.window(), alert, {});
        return;
    }

    if (&pane == this && !guests.empty()) {
        // The host leaves: its first guest takes the others, in order.
        const std::vector<QPointer<BrowserWindowController>> former = guests;
        // Each guest first becomes a free tab, because pin refuses a pane that still has a host.
        // With host A and guests B, C and D, all three are detached, then B pins C and D, leaving
        // A alone in its window.
        for (const auto& guest : former)
            if (guest)
                detach(*guest, false);
        QPointer<BrowserWindowController> newHost = former.front();
        if (newHost) {
            for (size_t i = 1; i < former.size(); ++i)
                if (former[i])
                    newHost->pin(*former[i], false);
            if (newHost->ownWindow) {
                newHost->ownWindow->makeKeyAndOrderFront();
                newHost->ownWindow->makeFirstResponder(newHost->currentFileView());
            }
        }
        // The close gate is not asked: a busy leaving pane was refused above.
        if (closing && ownWindow)
            ownWindow->close();
        return;
    }
    // A host without guests has nothing to unpin, so only closing does anything. It uses
    // performClose here, not the direct close used above.
    if (&pane == this) {
        if (closing && ownWindow)
            ownWindow->performClose();
        return;
    }

    BrowserWindowController& guest = pane;
    // The window may be showing the guest's toolbar. The host's own goes back first, so the
    // guest's is free to return to its own window below.
    if (ownWindow && guest.ownToolbar && ownWindow->toolbar() == guest.ownToolbar.data())
        ownWindow->setToolbar(ownToolbar);
    if (activeGuest == &guest)
        activeGuest = nullptr;
    // This uses the iterator found at the top, so guests must not be edited between that search
    // and this line on the guest's path.
    guests.erase(listed);
    if (paneSplit)
        paneSplit->removeArrangedSubview(guest.rootView);
    else
        guest.rootView->setParent(nullptr);
    guest.rootView->setPaneController(nullptr);
    // Cleared before the refreshes below: refreshWindowTitle returns early for a hosted pane, and
    // refreshPaneChrome would still read the old host's state.
    guest.host = nullptr;
    layoutPanes();
    refreshPinButton();

    // A closing guest's views are not installed again; its hidden window is simply closed.
    if (closing) {
        if (guest.ownWindow)
            guest.ownWindow->close();
    } else if (guest.ownWindow) {
        install(guest.rootView, guest.ownWindow->contentView());
        guest.ownWindow->setToolbar(guest.ownToolbar);
        // Only a sidebar that pinning hid comes back, again without writing the saved setting.
        if (guest.sidebarHiddenForPane) {
            guest.sidebarHiddenForPane = false;
            guest.setSidebarVisible(true, false);
        }
        // layoutPanes refreshed the host and the remaining guests only, so the pane that left must
        // refresh itself.
        guest.refreshPaneChrome();
        guest.refreshWindowTitle();
        guest.refreshPinButton();
        if (ownWindow) {
            // The guest's window joins the host's tab group, then the host's window is brought
            // forward so that it stays the one in front.
            ownWindow->addTabbedWindow(guest.ownWindow.get(), WindowOrdering::above);
            ownWindow->makeKeyAndOrderFront();
        }
    }
    if (Window* shown = window())
        shown->makeFirstResponder(currentFileView());
    announcePaneChange();
}

// For a guest this unpins that pane alone; for a host it goes through togglePin, which releases
// all its guests.
void BrowserWindowController::togglePinFromMenu()
{
    if (host)
        host->detach(*this, false);
    else
        togglePin();
}

// Closes the pane marked active in the window, which need not be the pane that received the
// command.
void BrowserWindowController::closePaneFromMenu()
{
    BrowserWindowController& windowHost = host ? *host : *this;
    BrowserWindowController& active = windowHost.activeGuest ? *windowHost.activeGuest : windowHost;
    windowHost.detach(active, true);
}

// Acts on the pane whose bar was used, active or not. On a host with guests, detach hands the
// others to the first guest.
void BrowserWindowController::unpinPaneFromBar()
{
    (host ? *host : *this).detach(*this, false);
}

void BrowserWindowController::closePaneFromBar()
{
    (host ? *host : *this).detach(*this, true);
}

// Brings the window's views in line with the guests list, so it must run after each change to that
// list. The split is made for the first guest and taken down when the last one has gone.
void BrowserWindowController::layoutPanes()
{
    if (!ownWindow || !ownWindow->contentView())
        return;
    QWidget* content = ownWindow->contentView();
    if (!guests.empty()) {
        if (!paneSplit) {
            paneSplit = new SplitView(Qt::Horizontal);
            paneSplit->setDividerThickness(paneDividerThickness);
            paneSplit->setAccessibleName(QStringLiteral("Side-by-side panes"));
            install(paneSplit, content);
        }
        // The host, then its guests in pinning order. A pane already in place stays where it
        // is, so its views are not hidden and shown again.
        std::vector<QWidget*> order{rootView};
        for (const auto& guest : guests)
            if (guest)
                order.push_back(guest->rootView);
        for (int i = 0; i < int(order.size()); ++i)
            if (paneSplit->widget(i) != order[size_t(i)])
                paneSplit->insertArrangedSubview(i, order[size_t(i)]);
        while (paneSplit->count() > int(order.size()))
            paneSplit->removeArrangedSubview(paneSplit->widget(paneSplit->count() - 1));

        // Activating the layout applies pending geometry now; otherwise the split's width read
        // below could be out of date.
        if (QLayout* layout = content->layout())
            layout->activate();
        const int thickness = paneSplit->dividerThickness();
        const int width = paneSplit->width() > 0 ? paneSplit->width() : content->width();
        const std::vector<int> dividers = TabPinning::dividerPositions(width, int(order.size()), thickness);
        if (width <= 0) {
            // A window not laid out yet (a tab behind another): equal shares, which the split
            // keeps in proportion when it gets its size.
            paneSplit->setSizes(QList<int>(qsizetype(order.size()), 1000));
        } else if (!dividers.empty()) {
            // Turns divider positions into pane sizes, leaving out the dividers themselves. With a
            // width of 1001, a thickness of 1 and a divider at 500, the first pane gets 500 and
            // the second 1001 - 501 = 500.
            QList<int> sizes;
            int start = 0;
            for (const int position : dividers) {
                sizes << std::max(0, position - start);
                start = position + thickness;
            }
            sizes << std::max(0, width - start);
            paneSplit->setSizes(sizes);
        }
    } else if (paneSplit) {
        // The root view moves out before the split is deleted, because a Qt widget deletes its
        // children with it.
        install(rootView, content);
        SplitView* split = paneSplit;
        paneSplit = nullptr;
        split->hide();
        split->setParent(nullptr);
        delete split;
    }

    refreshPaneChrome();
    for (const auto& guest : guests)
        if (guest)
            guest->refreshPaneChrome();
    refreshWindowTitle();
}

// Works for host and guest alike by reading the host's state. The controls show only when the
// window holds several panes, and the stripe only on the active one; no active guest means the
// host is active.
void BrowserWindowController::refreshPaneChrome()
{
    const BrowserWindowController& windowHost = host ? *host : *this;
    const bool several = !windowHost.guests.empty();
    const BrowserWindowController* active = windowHost.activeGuest ? windowHost.activeGuest.data() : &windowHost;
    for (QWidget* button : paneControls->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        button->setVisible(several);
    paneControls->setVisible(several);
    focusStripe->setVisible(several && active == this);
    // Raising puts the stripe above its sibling views, which would otherwise be able to cover it.
    if (focusStripe->isVisible())
        focusStripe->raise();
}

// The title and represented item follow the active pane, while the tab lists every pane, host
// first, as in "Documents  |  Music". Guests return early, so a change to a guest's title has to
// be passed on through its host, as setPaneTitle does.
void BrowserWindowController::refreshWindowTitle()
{
    if (host || !ownWindow)
        return;
    const BrowserWindowController& active = activeGuest ? *activeGuest : *this;
    ownWindow->setTitle(active.paneTitle);
    ownWindow->setRepresentedURL(active.paneRepresentedURL);
    if (guests.empty()) {
        ownWindow->setTabTitle(active.paneTitle);
        return;
    }
    QStringList titles{paneTitle};
    for (const auto& guest : guests)
        if (guest)
            titles << guest->paneTitle;
    ownWindow->setTabTitle(titles.join(QStringLiteral("  |  ")));
}

// Having guests outranks waiting. A guest has neither, so its button shows the plain pin.
void BrowserWindowController::refreshPinButton()
{
    struct Look {
        const char* symbol;
        SystemColor tint;
        const char* text;
    };
    const Look look = !guests.empty()
        ? Look{"pin.fill", SystemColor::accent, "Unpin: Put the Side-by-Side Panes Back in Tabs of Their Own"}
        : waitingToPin ? Look{"pin.fill", SystemColor::accent, "Pinned. Pin Another Tab to Show It Beside This One"}
                       : Look{"pin", SystemColor::tertiaryLabel, "Pin to Show This Tab Side by Side with Other Pinned Tabs"};
    const QString text = QString::fromUtf8(look.text);
    pinButton->setIcon(tintedSymbol(QString::fromUtf8(look.symbol), Appearance::shared().color(look.tint)));
    pinButton->setIconSize(QSize(pinSymbolPoints, pinSymbolPoints));
    pinButton->setProperty("symbol", QString::fromUtf8(look.symbol));
    pinButton->setToolTip(text);
    pinButton->setAccessibleName(text);
    pinButton->setAccessibleDescription(text);
}

// Moves the focus through the host and its guests in order, wrapping at both ends.
void BrowserWindowController::focusNeighbourPane(bool forward)
{
    BrowserWindowController& windowHost = host ? *host : *this;
    std::vector<BrowserWindowController*> panes{&windowHost};
    for (const auto& guest : windowHost.guests)
        if (guest)
            panes.push_back(guest);
    if (panes.size() < 2)
        return;
    // Every pane of the window watches the keys and the first to see Tab acts for the window,
    // so the move starts at the pane that holds the focus, whichever pane was asked.
    BrowserWindowController* from = this;
    if (const Window* shown = window())
        if (const QWidget* focus = shown->firstResponder())
            for (BrowserWindowController* pane : panes)
                if (pane->rootView->isAncestorOf(focus))
                    from = pane;
    const size_t count = panes.size();
    const size_t i = size_t(std::find(panes.begin(), panes.end(), from) - panes.begin());
    // Count is added before subtracting because the index is unsigned. With three panes, going
    // back from 0 gives (0 + 2) % 3 = 2, and going forward from 2 gives 3 % 3 = 0.
    BrowserWindowController* next = panes[forward ? (i + 1) % count : (i + count - 1) % count];
    if (Window* shown = next->window())
        shown->makeFirstResponder(next->currentFileView());
}

TabPinning::PinTabItem BrowserWindowController::pinTabItem() const
{
    const int tabs = ownWindow ? int(ownWindow->tabbedWindows().size()) : 0;
    return TabPinning::pinTabItem(bool(host), !guests.empty(), waitingToPin, tabs);
}

// Judged by the host's guests, so each pane of a window gives the same answer.
bool BrowserWindowController::closePaneEnabled() const
{
    const BrowserWindowController& windowHost = host ? *host : *this;
    return TabPinning::closePaneEnabled(!windowHost.guests.empty());
}

Responder* BrowserWindowController::nextResponder() const
{
    // A guest's chain goes on where its views are: up the host window's views, then the
    // host's window and the host.
    if (host) {
        if (QWidget* parent = rootView->parentWidget())
            if (Responder* owner = Responder::owning(parent))
                return owner;
        // Reached when no responder owns the parent of the root view, so commands still get to the
        // host's window.
        if (host->ownWindow)
            return host->ownWindow.get();
    }
    return Responder::nextResponder();
}

} // namespace qs
