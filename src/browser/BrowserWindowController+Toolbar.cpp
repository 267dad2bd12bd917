// The toolbar as it stands until its own controls are built (view modes, panels, search),
// the pin button of the tab, and the holding priorities of the splits.
#include "app/BrowserWindowController.h"
#include "browser/ToolbarGroupView.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/Symbols.h"
#include "platform/foundation/WeakCallback.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace qs {

namespace {

// Side panels keep their size when the window resizes; the flexible centre takes the change.
constexpr float flexiblePriority = 250;
constexpr float sidePanelPriority = 260;
constexpr int searchFieldWidth = 220;

QWidget* segmented(const std::vector<std::pair<QString, QString>>& segments, bool exclusive,
    std::function<void(int)> clicked)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* group = new QButtonGroup(row);
    group->setExclusive(exclusive);
    int index = 0;
    for (const auto& [symbol, toolTip] : segments) {
        auto* button = new QToolButton;
        button->setIcon(Symbols::icon(symbol));
        button->setToolTip(toolTip);
        button->setAccessibleName(toolTip);
        button->setCheckable(true);
        button->setAutoRaise(true);
        group->addButton(button, index++);
        layout->addWidget(button);
    }
    QObject::connect(group, &QButtonGroup::idClicked, row, clicked);
    return new ToolbarGroupView(row);
}

// Space that grows with the toolbar, keeping the view modes centred between the groups.
QWidget* flexibleSpace()
{
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

QList<QAbstractButton*> segmentsOf(QWidget* control)
{
    auto* group = control ? control->findChild<QButtonGroup*>() : nullptr;
    return group ? group->buttons() : QList<QAbstractButton*>{};
}

} // namespace

QToolBar* BrowserWindowController::makeToolbar()
{
    auto* toolbar = new QToolBar;
    toolbar->setObjectName(QStringLiteral("main"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    toolbar->addWidget(new QWidget)->setVisible(false);
    toolbar->addWidget(makeNavigationControl());
    toolbar->addWidget(makeTreeControl());
    toolbar->addWidget(flexibleSpace());
    toolbar->addWidget(makeViewModeControl());
    toolbar->addWidget(flexibleSpace());
    toolbar->addWidget(makePanelToggleControl());
    toolbar->addWidget(makeSearchField());
    updatePanelToggleControl();
    return toolbar;
}

QWidget* BrowserWindowController::makeNavigationControl()
{
    navControl = segmented({{QStringLiteral("chevron.left"), QStringLiteral("Back")},
                               {QStringLiteral("chevron.right"), QStringLiteral("Forward")}},
        false, whileAlive(this, [](BrowserWindowController& pane, int segment) {
            if (segment == 0)
                pane.goBack();
            else
                pane.goForward();
            pane.updateNavigationControl();
        }));
    for (QAbstractButton* button : segmentsOf(navControl))
        button->setCheckable(false);
    return navControl;
}

QWidget* BrowserWindowController::makeTreeControl()
{
    treeControl = segmented({{QStringLiteral("chevron.up.2"), QStringLiteral("Collapse All Folders")},
                                {QStringLiteral("chevron.up"), QStringLiteral("Close the Deepest Open Level")},
                                {QStringLiteral("chevron.down"), QStringLiteral("Open Every Folder on the Next Level")},
                                {QStringLiteral("chevron.down.2"), QStringLiteral("Open All Folders and Everything Inside Them")}},
        false, whileAlive(this, &BrowserWindowController::treeSegmentClicked));
    for (QAbstractButton* button : segmentsOf(treeControl))
        button->setCheckable(false);
    return treeControl;
}

QWidget* BrowserWindowController::makeViewModeControl()
{
    viewModeControl = segmented({{QStringLiteral("square.grid.2x2"), QStringLiteral("Icons")},
                                    {QStringLiteral("list.bullet"), QStringLiteral("List")},
                                    {QStringLiteral("rectangle.split.3x1"), QStringLiteral("Columns")},
                                    {QStringLiteral("squares.below.rectangle"), QStringLiteral("Gallery")}},
        true, whileAlive(this, [](BrowserWindowController& pane, int segment) {
            pane.switchViewMode(ViewMode(segment), true);
        }));
    return viewModeControl;
}

QWidget* BrowserWindowController::makePanelToggleControl()
{
    panelToggleControl = segmented({{QStringLiteral("sidebar.left"), QStringLiteral("Sidebar")},
                                       {QStringLiteral("rectangle.bottomthird.inset.filled"), QStringLiteral("Terminal")},
                                       {QStringLiteral("sidebar.right"), QStringLiteral("Claude & Codex")}},
        false, whileAlive(this, [](BrowserWindowController& pane, int segment) {
            if (segment == 1)
                pane.toggleTerminalPane(pane.directory);
            else if (segment == 2)
                pane.toggleRightDock();
            else
                pane.updatePanelToggleControl();
        }));
    return panelToggleControl;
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

void BrowserWindowController::makePinButton()
{
    pinButton->setFlat(true);
    pinButton->setIcon(Symbols::icon(QStringLiteral("pin")));
    pinButton->setFixedSize(16, 16);
    pinButton->setToolTip(QStringLiteral("Pin this tab beside another"));
    ownWindow->setTabAccessory(pinButton);
}

void BrowserWindowController::updateHoldingPriorities()
{
    const std::pair<SplitView*, QWidget*> pairs[] = {
        {contentSplit, centerRightSplit}, {centerRightSplit, centerColumnSplit}};
    for (const auto& [split, flexible] : pairs) {
        if (!split)
            continue;
        const auto subviews = split->arrangedSubviews();
        for (size_t i = 0; i < subviews.size(); ++i)
            split->setHoldingPriority(int(i), subviews[i] == flexible ? flexiblePriority : sidePanelPriority);
    }
}

void BrowserWindowController::updatePanelToggleControl()
{
    const QList<QAbstractButton*> panels = segmentsOf(panelToggleControl);
    if (panels.size() == 3) {
        panels[0]->setChecked(sidebarVisible);
        panels[1]->setChecked(terminalVisible);
        panels[2]->setChecked(rightDockVisible);
    }
    const QList<QAbstractButton*> modes = segmentsOf(viewModeControl);
    if (int(viewMode) < modes.size())
        modes[int(viewMode)]->setChecked(true);
}

} // namespace qs

namespace qs {

void BrowserWindowController::updateNavigationControl()
{
    const QList<QAbstractButton*> segments = segmentsOf(navControl);
    if (segments.size() != 2)
        return;
    segments[0]->setEnabled(history.canGoBack());
    segments[1]->setEnabled(history.canGoForward());
}

void BrowserWindowController::setTreeControlEnabled(bool enabled)
{
    for (QAbstractButton* segment : segmentsOf(treeControl))
        segment->setEnabled(enabled);
}

} // namespace qs
