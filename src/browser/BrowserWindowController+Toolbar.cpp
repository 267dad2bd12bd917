// The pane's toolbar: its item identifiers, the default and allowed lists, the factory that
// makes each item (segmented controls in a rounded group, the Update button, the search
// field), the handlers of the Back/Forward and Actions controls, and the tab's pin button.
#include "app/BrowserWindowController.h"
#include "browser/ToolbarGroupView.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/Toolbar.h"
#include "platform/foundation/WeakCallback.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace qs {

namespace {

constexpr int searchFieldWidth = 220;
// Where More's menu opens, in the control's coordinates: under its trailing segment.
constexpr int moreMenuInsetFromTrailingEdge = 20;
constexpr int moreMenuGapBelow = 4;

using SegmentTracking = SegmentedControl::Tracking;

// A segment's position in the list is its index for good: the click handlers, the enabling calls
// and the view mode conversion all go by that number. Reordering the segments of a control changes
// what its clicks do.
struct ControlSpec {
    std::vector<SegmentedControl::Segment> segments;
    SegmentTracking tracking;
    QString label;
    bool navigational;
};

// Has no answer for an unknown identifier: whatever matches no branch gets the Actions segments.
// The factory therefore checks the identifier against its own list before it calls this.
ControlSpec controlSpec(const QString& identifier)
{
    using Ids = BrowserWindowController::ToolbarIdentifiers;
    if (identifier == Ids::navigation)
        return {{{"chevron.left", "Back"}, {"chevron.right", "Forward"}}, SegmentTracking::momentary, "Back/Forward", true};
    if (identifier == Ids::refresh)
        return {{{"arrow.clockwise", "Refresh (Ctrl+R)"}}, SegmentTracking::momentary, "Refresh", true};
    if (identifier == Ids::folderTree)
        return {{{"chevron.left.2", "Collapse All Folders"}, {"chevron.left", "Close the Deepest Open Level"},
                    {"chevron.right", "Open Every Folder on the Next Level"},
                    {"chevron.right.2", "Open All Folders and Everything Inside Them"}},
            SegmentTracking::momentary, "Folders", true};
    if (identifier == Ids::panelToggles)
        return {{{"sidebar.left", "Sidebar"}, {"rectangle.bottomthird.inset.filled", "Terminal"},
                    {"sidebar.right", "Claude & Codex"}},
            SegmentTracking::selectAny, "Panels", false};
    // The order must follow ViewMode's raw values, because the factory selects segment
    // int(viewMode) and turns a clicked index back into a mode with viewModeFromRawValue.
    if (identifier == Ids::viewMode)
        return {{{"square.grid.2x2", "Icons"}, {"list.bullet", "List"}, {"rectangle.split.3x1", "Columns"},
                    {"squares.below.rectangle", "Gallery"}},
            SegmentTracking::selectOne, "View", false};
    return {{{"square.and.arrow.up", "Share"}, {"tag", "Tags"}, {"ellipsis", "More"}}, SegmentTracking::momentary, "Actions",
        false};
}

} // namespace

// Update is missing here and appears only in the allowed list. The two flexible spaces set the
// view mode control apart from the groups on either side.
QStringList BrowserWindowController::toolbarDefaultItemIdentifiers(Toolbar&)
{
    using Ids = ToolbarIdentifiers;
    return {Ids::navigation, Ids::refresh, Ids::folderTree, Toolbar::flexibleSpaceIdentifier, Ids::viewMode,
        Toolbar::flexibleSpaceIdentifier, Ids::actions, Ids::panelToggles, Ids::search};
}

QStringList BrowserWindowController::toolbarAllowedItemIdentifiers(Toolbar&)
{
    using Ids = ToolbarIdentifiers;
    return {Ids::navigation, Ids::refresh, Ids::folderTree, Ids::update, Ids::viewMode, Ids::actions,
        Ids::panelToggles, Ids::search, Toolbar::flexibleSpaceIdentifier, Toolbar::spaceIdentifier};
}

// Update and search are answered first because they are plain widgets without segments. The rest
// share one path: look up the spec, build the control, store it, set its state, wire its click,
// wrap it in a group. An identifier with no item of its own, the space identifiers included, gives
// nullopt.
std::optional<ToolbarItem> BrowserWindowController::toolbarItemForItemIdentifier(
    Toolbar&, const QString& identifier, bool)
{
    using Ids = ToolbarIdentifiers;
    if (identifier == Ids::update)
        return makeUpdateItem();
    if (identifier == Ids::search)
        return ToolbarItem {identifier, makeSearchField(), QStringLiteral("Search"), QString(), false};
    // A new segmented control must be added here as well as in controlSpec and the branches below;
    // otherwise its identifier ends in nullopt.
    const QStringList controls {Ids::navigation, Ids::refresh, Ids::folderTree, Ids::panelToggles, Ids::viewMode,
        Ids::actions};
    if (!controls.contains(identifier))
        return std::nullopt;

    ControlSpec spec = controlSpec(identifier);
    // Only the segments are moved out of the spec; its label and navigational flag are still read
    // in the return at the end.
    auto* control = new SegmentedControl(std::move(spec.segments), spec.tracking);
    // Each creation replaces the stored control of its kind.
    if (identifier == Ids::navigation) {
        navControl = control;
        // The lambda captures this control, not navControl, so a click is read from the control
        // that was clicked even if a later creation has replaced the stored one. The pointer is
        // held by a callback that belongs to the same control.
        control->onClick = whileAlive(this, [control](BrowserWindowController& pane, int) { pane.navSegmentClicked(*control); });
        // Has to come after navControl is stored, since the update works on that member and would
        // otherwise skip or change the wrong control.
        updateNavigationControl();
    } else if (identifier == Ids::refresh) {
        control->onClick = whileAlive(this, [](BrowserWindowController& pane, int) { pane.refresh(); });
    } else if (identifier == Ids::folderTree) {
        treeControl = control;
        control->onClick = whileAlive(this, &BrowserWindowController::treeSegmentClicked);
        setTreeControlEnabled(treeControlApplies());
    } else if (identifier == Ids::panelToggles) {
        panelToggleControl = control;
        control->onClick = whileAlive(this, [control](BrowserWindowController& pane, int) { pane.panelSegmentClicked(*control); });
        updatePanelToggleControl();
    } else if (identifier == Ids::viewMode) {
        viewModeControl = control;
        control->setSelected(true, int(viewMode));
        control->onClick = whileAlive(this, [](BrowserWindowController& pane, int segment) {
            // An index that matches no view mode is ignored, so the pane keeps the mode it has.
            if (const std::optional<ViewMode> mode = viewModeFromRawValue(segment))
                pane.switchViewMode(*mode, true);
        });
    } else {
        actionsControl = control;
        // Tags has no command behind it in the toolbar: always shown disabled.
        control->setEnabled(false, 1);
        control->onClick = whileAlive(this, [control](BrowserWindowController& pane, int) { pane.actionsSegmentClicked(*control); });
    }
    return ToolbarItem {identifier, new ToolbarGroupView(control), spec.label, spec.label, spec.navigational};
}

ToolbarItem BrowserWindowController::makeUpdateItem()
{
    // Its title, symbol, tool tip and enabled state come from the updater.
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("updateButton"));
    QFont font = button->font();
    // Relative to the button's own font: 10 pt becomes 8.5 pt.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::Medium);
    button->setFont(font);
    connect(button, &QPushButton::clicked, this,
        whileAlive(this, [](BrowserWindowController& pane) { pane.tryToPerform(QStringLiteral("updateButtonClicked:"), nullptr); }));
    updateButton = button;
    return ToolbarItem {ToolbarIdentifiers::update, button, QStringLiteral("Update"), QString(), true};
}

// showWindow gets here before buildViewTree, so code that runs while items are made must not count
// on the split views or the panel containers.
Toolbar* BrowserWindowController::makeToolbar()
{
    auto* toolbar = new Toolbar(QStringLiteral("main"), this);
    toolbar->populate();
    return toolbar;
}

QWidget* BrowserWindowController::makeSearchField()
{
    auto* search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Filter or Search"));
    search->setAccessibleName(QStringLiteral("Filter this folder by name, or search"));
    search->setClearButtonEnabled(true);
    search->setFixedWidth(searchFieldWidth);
    // Typing filters and suggests searches; the keys go to the pane first.
    connectSearchField(search);
    return search;
}

// The control has two segments, so everything but index 0 counts as Forward. Index 0 must stay
// Back, as updateNavigationControl also assumes.
void BrowserWindowController::navSegmentClicked(const SegmentedControl& control)
{
    if (control.selectedSegment() == 0)
        goBack();
    else
        goForward();
}

// The cases are segment positions from controlSpec: 0 is Share, 2 is More. Tags, at 1, is disabled
// by the factory and would end in the default branch.
void BrowserWindowController::actionsSegmentClicked(SegmentedControl& control)
{
    switch (control.selectedSegment()) {
    case 0:
        // With nothing selected there is nothing to share, so the click beeps and no action is
        // sent.
        if (selectedURLs().empty()) {
            Beep::beep();
            return;
        }
        // The sharing picker opens under the control.
        tryToPerform(QStringLiteral("shareSelection"), &control);
        return;
    case 2:
        showMoreMenu(control);
        return;
    default:
        return;
    }
}

void BrowserWindowController::showMoreMenu(SegmentedControl& control)
{
    // The menu is a child of the control, so without this delete each click would leave another
    // one behind until the control goes. On the first click there is none, and deleting null does
    // nothing.
    delete moreMenu.data();
    moreMenu = new QMenu(&control);
    // A pair with an empty title stands for a separator. In the others the second string is the
    // action name that is bound to the router.
    const std::pair<QString, QString> rows[] = {{QStringLiteral("Get Info"), QStringLiteral("getInfo")},
        {QString(), QString()}, {QStringLiteral("Go to Folder…"), QStringLiteral("showGoToFolder")},
        {QStringLiteral("Refresh"), QStringLiteral("refresh")}};
    ActionRouter* router = ActionRouter::shared();
    for (const auto& [title, action] : rows) {
        if (title.isEmpty()) {
            moreMenu->addSeparator();
            continue;
        }
        QAction* item = moreMenu->addAction(title);
        if (router)
            router->bind(item, action, this);
    }
    if (router) {
        router->watchMenu(moreMenu);
        // Runs once every row is bound and before the menu opens, so validation covers the
        // complete menu.
        router->validateMenu(moreMenu);
    }
    // popup returns at once, which is why the menu lives on in moreMenu and not in a local. For a
    // control 120 wide and 28 high the menu opens at (100, 32) in the control's coordinates.
    moreMenu->popup(control.mapToGlobal(
        QPoint(control.width() - moreMenuInsetFromTrailingEdge, control.height() + moreMenuGapBelow)));
}

// Needs the window from makeWindow, because the button is handed to it as the tab's accessory.
void BrowserWindowController::makePinButton()
{
    pinButton->setFlat(true);
    pinButton->setFixedSize(16, 16);
    refreshPinButton();
    connect(pinButton, &QPushButton::clicked, this,
        whileAlive(this, [](BrowserWindowController& pane) { pane.tryToPerform(QStringLiteral("pinButtonClicked"), nullptr); }));
    ownWindow->setTabAccessory(pinButton);
}

// The root rows are enough to decide, since a nested folder can only sit below a folder at the
// root. Packages don't count as folders here, so a list of files and packages, or an empty one,
// gives false.
bool BrowserWindowController::treeControlApplies() const
{
    const bool rootHasFolder = std::any_of(listTree.roots().begin(), listTree.roots().end(),
        [](const auto& node) { return node->item.isDirectory && !node->item.isPackage; });
    return viewMode == ViewMode::list && listCanOpenFolders() && rootHasFolder;
}

// Does nothing until the factory has stored a control. Back and Forward are enabled separately,
// each from its own side of the history.
void BrowserWindowController::updateNavigationControl()
{
    if (!navControl)
        return;
    navControl->setEnabled(history.canGoBack(), 0);
    navControl->setEnabled(history.canGoForward(), 1);
}

// The four folder commands are switched together; none has a state of its own.
void BrowserWindowController::setTreeControlEnabled(bool enabled)
{
    if (!treeControl)
        return;
    for (int segment = 0; segment < treeControl->segmentCount(); ++segment)
        treeControl->setEnabled(enabled, segment);
}

} // namespace qs
