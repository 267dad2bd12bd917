// The pane's title, focus and key map: what the pane's key monitor does with a key press
// before the menus and the focused widget see it (the decision itself: browser/PaneKeyMap.h).
#include "app/BrowserWindowController.h"
#include "browser/PaneKeyMap.h"
#include "browser/PaneRootView.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/PreviewPanel.h"
#include "platform/appkit/TextEditingResponder.h"
#include "platform/appkit/WindowServer.h"
#include "terminal/ThemedTerminalView.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace qs {

void BrowserWindowController::setPaneTitle(const QString& title, const std::optional<FileURL>& representing)
{
    // Titles name folders and searches; they are drawn on one line in the title bar and the tab.
    paneTitle = PlainText::displayName(title);
    paneRepresentedURL = representing;
    (host ? *host : *this).refreshWindowTitle();
}

void BrowserWindowController::firstResponderChanged()
{
    // Only a host follows the focus: the pane whose views hold it becomes the active one, and
    // the window shows that pane's toolbar.
    if (host || guests.empty() || !ownWindow)
        return;
    const QWidget* focus = ownWindow->firstResponder();
    if (!focus)
        return;
    BrowserWindowController* holder = nullptr;
    if (rootView->isAncestorOf(focus))
        holder = this;
    for (const auto& guest : guests)
        if (!holder && guest && guest->rootView->isAncestorOf(focus))
            holder = guest;
    if (!holder)
        return;
    holder->followFocusWithQuickLook();
    BrowserWindowController* newActive = holder == this ? nullptr : holder;
    QWidget* holderToolbar = holder->ownToolbar.data();
    if (newActive == activeGuest.data() && ownWindow->toolbar() == holderToolbar)
        return;
    activeGuest = newActive;
    if (ownWindow->toolbar() != holderToolbar)
        ownWindow->setToolbar(holderToolbar);
    refreshPaneChrome();
    for (const auto& guest : guests)
        if (guest)
            guest->refreshPaneChrome();
    refreshWindowTitle();
}

bool BrowserWindowController::isEditingText() const
{
    if (searchFieldRef && searchFieldRef->hasFocus())
        return true;
    const WindowServer* server = WindowServer::shared();
    const Window* key = server ? server->keyWindow() : nullptr;
    return key && TextEditingResponder::isTextWidget(key->firstResponder());
}

bool BrowserWindowController::isFileViewFirstResponder() const
{
    const Window* shown = window();
    if (!shown || isEditingText())
        return false;
    const QWidget* focus = shown->firstResponder();
    if (!focus)
        return false;
    if (focus == table || focus == iconCollectionView || focus == galleryFilmstrip)
        return true;
    return columnBrowser && (focus == columnBrowser || columnBrowser->isAncestorOf(focus));
}

void BrowserWindowController::giveKeysToFileView()
{
    // Called before the field or panel lets the keys go: a focused widget that hides passes
    // them to the next widget of the window, as likely the sidebar or the toolbar.
    if (Window* shown = window())
        shown->makeFirstResponder(currentFileView());
}

PaneKeyMap::Context BrowserWindowController::keyContext() const
{
    PaneKeyMap::Context context;
    const Window* shown = window();
    context.windowIsKey = shown && shown->isKeyWindow();
    if (!context.windowIsKey)
        return context;
    context.editingText = isEditingText();
    const ActionRouter* router = ActionRouter::shared();
    context.hasFirstResponder = router && router->firstResponder();
    // A focused terminal is asked in handleKeyDown, which has the key.
    context.fileViewFocused = isFileViewFirstResponder();
    const BrowserWindowController* hostPane = host ? host.data() : this;
    context.hasGuests = !hostPane->guests.empty();
    context.busy = busy;
    const PreviewPanel* panel = PreviewPanel::sharedIfMade();
    context.quickLookVisible = panel && panel->isPanelVisible();
    context.hasCutItems = !cutItems.empty();
    return context;
}

bool BrowserWindowController::handleKeyDown(const QKeyEvent& event)
{
    using Kind = PaneKeyMap::Decision::Kind;
    PaneKeyMap::Context context = keyContext();
    if (ThemedTerminalView* terminal = context.windowIsKey ? focusedTerminal() : nullptr)
        context.askTerminal = [&event, terminal] { return handleTerminalShortcut(event, event.modifiers(), *terminal); };
    const PaneKeyMap::Decision decision = PaneKeyMap::decide(PaneKeyMap::KeyChord::from(event), context);
    switch (decision.kind) {
    case Kind::pass:
        return false;
    case Kind::consume:
        return true;
    case Kind::editText:
        // Used up whether or not the editor answers, so the key never reaches a file command.
        if (ActionRouter* router = ActionRouter::shared())
            if (Responder* first = router->firstResponder())
                first->tryToPerform(decision.action, nullptr);
        return true;
    case Kind::paneAction:
        // A command that is not part of the program yet lets its key pass on.
        if (!respondsTo(decision.action))
            return false;
        perform(decision.action, nullptr);
        return true;
    case Kind::focusNextPane:
    case Kind::focusPreviousPane:
        tryToPerform(decision.kind == Kind::focusNextPane ? QStringLiteral("focusNextPane")
                                                          : QStringLiteral("focusPreviousPane"),
            nullptr);
        return true;
    case Kind::closeQuickLook:
        tryToPerform(QStringLiteral("closeQuickLookPanel"), nullptr);
        return true;
    case Kind::cancelCut:
        // As Edit > Cancel File Cut: the cut items are drawn undimmed again and the selection
        // stays as it is (a reload of the views would drop it).
        cancelCut();
        updateStatus();
        return true;
    }
    return false;
}

} // namespace qs
