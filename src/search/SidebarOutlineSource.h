#pragma once

#include "platform/appkit/OutlineView.h"
#include "platform/foundation/NotificationCenter.h"
#include "search/SidebarDrop.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QDropEvent;

namespace qs {

class BrowserWindowController;
class SidebarCellView;
class SidebarHeaderCellView;
class SidebarNode;

// What the sidebar outline shows and does: its rows (section titles and the pane's nodes),
// their cells, the pane's reactions to expanding, collapsing and selecting, drags of
// favourites and drops onto the favourites. Every node handed to the outline is held here
// until the outline lets go of it (a reload forgot it), so no row points to a node that went
// away, whatever a listing dropped meanwhile.
class SidebarOutlineSource : public QObject, public OutlineDataSource, public OutlineDelegate {
    Q_OBJECT
public:
    SidebarOutlineSource(BrowserWindowController& pane, OutlineView& outline);
    ~SidebarOutlineSource() override;

    // The data source.
    std::vector<OutlineItem> children(OutlineItem item) override;
    bool isExpandable(OutlineItem item) override;
    QVariant data(OutlineItem item, const QString& columnIdentifier, int role) override;
    QMimeData* dragData(const std::vector<OutlineItem>& items) override;

    // The delegate.
    void outlineItemWillExpand(OutlineItem item) override;
    void outlineItemDidExpand(OutlineItem item) override;
    void outlineItemDidCollapse(OutlineItem item) override;
    void outlineSelectionDidChange() override;

    // Reloads the outline from the top, dropping the nodes it held only afterwards.
    void reloadAll();
    // Lets go of the nodes the outline no longer refers to (after it reloaded rows).
    void releaseForgottenNodes();
    // A node handed to the outline (its own children through this source), or nullptr.
    SidebarNode* node(OutlineItem item) const;
    // The cell that draws the item's row, configured for it: a SidebarHeaderCellView for a
    // section title, a SidebarCellView for a node (with its eject callback for a mounted
    // volume), nothing for anything else. One cell of each kind is reused for every row.
    QWidget* viewFor(OutlineItem item);
    // The item whose row holds the viewport point, nullptr when none.
    OutlineItem itemAt(const QPoint& viewportPoint) const;
    // Scrolls the row into view: down to it, and sideways so that its icon and the start of
    // its name show, with its triangle when there is room.
    void showRow(int row);
    // The number of nodes held for the outline (tests).
    std::size_t heldNodeCount() const { return m_handed.size(); }

    // The reveal of the shown folder waits for listings made in the background: the folder it
    // looks for, and the rows listed afresh for it (a second miss there ends the walk).
    struct RevealListings {
        std::string target;
        std::vector<std::shared_ptr<SidebarNode>> listed;
    };
    RevealListings reveal;

    // The proposal a drop at the viewport point makes; true when the drag is over a row.
    SidebarDropProposal proposal(const QPoint& viewportPoint) const;
    // The drag's decision (shown by the indicator) and the drop itself.
    SidebarDropDecision judge(const QMimeData* data, const QObject* source, const QPoint& viewportPoint) const;
    bool accept(const QMimeData* data, const QObject* source, const QPoint& viewportPoint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Narrows the step between levels so that the deepest row shown keeps room for its icon
    // and the start of its name (back up to the usual step as rows close or the sidebar
    // widens), never below a readable step, and makes the one column as wide as the viewport,
    // or wider when the deepest row needs it at that step (a sideways bar then shows).
    void fitToWidth();
    // What a row needs after its indentation: icon, the first letters of its name, and the
    // room of an eject button.
    static int deepRowCellWidth();
    // The selected row (the shown folder, often just revealed at the bottom edge) stays in view
    // when the viewport shortens under it, as it does when the selection panel shows or grows.
    void keepSelectedRowInView(int oldHeight);

private:
    void retain(const std::shared_ptr<SidebarNode>& node);
    BrowserWindowController& m_pane;
    OutlineView& m_outline;
    // The outline goes with its window, which may outlive the pane or die before it.
    QPointer<QObject> m_outlineAlive;
    QWidget* const m_viewport;
    // The outline's usual step between levels.
    int m_usualIndentation = 0;
    std::unordered_map<OutlineItem, std::shared_ptr<SidebarNode>> m_handed;
    // A key press is being handled: a selection it makes keeps the focus in the sidebar.
    bool m_inKeyPress = false;
    // Shows where a hovering drag would drop: a line in the gap between favourites, or a frame
    // around the Favorites title. Drawn over the viewport; hidden when no drag hovers.
    void showDropIndicator(const SidebarDropDecision& decision);
    QPointer<QWidget> m_indicator;
    // A row that starts or stops waiting on its disk is drawn again.
    ObserverToken m_waitingObserver;
    std::unique_ptr<SidebarCellView> m_rowCell;
    std::unique_ptr<SidebarHeaderCellView> m_headerCell;
};

} // namespace qs
