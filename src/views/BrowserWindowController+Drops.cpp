// Files dropped on the pane's views: where each view puts them, copy or move, the drops that
// are refused, and the hand-over to the transfer road. Also the column browser's drag source.
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/WeakCallback.h"
#include "views/ColumnChildren.h"
#include "views/ColumnDragSource.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"

#include <QDropEvent>
#include <QMimeData>

namespace qs {

namespace {

bool isDropFolder(const FileItem& item)
{
    return item.isDirectory && !item.isPackage;
}

} // namespace

void BrowserWindowController::connectDropsAndDrags()
{
    table->onValidateDrop = [this](QDropEvent& event, bool entering) {
        const DragInfo drag = dragInfo(event, entering);
        const int row = table->rowAt(event.position().toPoint());
        const FileListNode* node = listNode(row);
        return DropRules::dropAction(validateListDrop(drag, node));
    };
    table->onAcceptDrop = [this](QDropEvent& event) {
        const DragInfo drag = dragInfo(event, false);
        const int row = table->rowAt(event.position().toPoint());
        const FileListNode* node = listNode(row);
        return acceptListDrop(drag, node);
    };
    for (FileCollectionView* view : {iconCollectionView, galleryFilmstrip}) {
        view->onValidateDrop = [this, view](QDropEvent& event, bool entering) {
            const DragInfo drag = dragInfo(event, entering);
            CollectionView::DropTarget proposal = view->dropTarget(event.position().toPoint()).value_or(CollectionView::DropTarget {
                CollectionView::DropTarget::Kind::beforeItem, int(items.size())});
            return DropRules::dropAction(validateCollectionDrop(*view, drag, proposal));
        };
        view->onAcceptDrop = [this, view](QDropEvent& event) {
            const DragInfo drag = dragInfo(event, false);
            const CollectionView::DropTarget proposal = view->dropTarget(event.position().toPoint()).value_or(
                CollectionView::DropTarget {CollectionView::DropTarget::Kind::beforeItem, int(items.size())});
            return acceptCollectionDrop(*view, drag, proposal);
        };
    }
    if (columnBrowser) {
        columnBrowser->onValidateDrop = [this](QDropEvent& event, ColumnBrowser::DropProposal& proposal, bool entering) {
            return DropRules::dropAction(validateColumnDrop(dragInfo(event, entering), proposal));
        };
        columnBrowser->onAcceptDrop = [this](QDropEvent& event, const ColumnBrowser::DropProposal& proposal) {
            return acceptColumnDrop(dragInfo(event, false), proposal);
        };
        // Drags out of the columns start from the pane's own drag source.
        columnBrowser->onDragData = nullptr;
        columnDragSource = std::make_shared<ColumnDragSource>(
            columnBrowser.data(), whileAlive(this, &BrowserWindowController::selectedURLs));
    }
    // The answer arrives while the answers are being settled: the drop waiting for it starts
    // on the next turn.
    dragVolumeAnswers.onAnswered = [this] {
        if (pendingDrop)
            MainQueue::main().async(whileAlive(this, &BrowserWindowController::startPendingDrop));
    };
}

DragInfo BrowserWindowController::dragInfo(const QDropEvent& event, bool entering)
{
    if (entering)
        ++dragSequence;
    DragInfo drag;
    drag.source = DropRules::dragSourceOf(event);
    drag.allowed = event.possibleActions();
    drag.sequence = dragSequence;
    drag.modifiers = event.modifiers();
    drag.urls = droppedURLCache.urls(event.mimeData(), dragSequence);
    return drag;
}

bool BrowserWindowController::droppedURLsWouldGoNowhere(const DragInfo& drag, const QObject* source,
                                                        const std::optional<FileURL>& destination)
{
    if (!drag.source || drag.source != source)
        return false;
    return dragVolumeAnswers.answer(drag, destination.value_or(directory)).allAlreadyIn;
}

void BrowserWindowController::performDrop(const std::vector<FileURL>& urls, const FileURL& destination, bool copying)
{
    // The accepting side has refused drops on a busy pane already; a drop that still gets here
    // is not started twice.
    if (busy)
        return;
    setBusy(true);
    updateStatus();
    const QString actionName = copying ? QStringLiteral("Copy") : QStringLiteral("Move");
    MainQueue::main().async([pane = QPointer<BrowserWindowController>(this), urls, destination, copying, actionName] {
        if (pane)
            pane->performTransfer(urls, destination, copying, actionName, false);
    });
}

void BrowserWindowController::startDrop(const DragInfo& drag, const FileURL& destination, DragOperation operation)
{
    // On the same volume a drop moves, across volumes it copies: a drop that lands before the
    // volumes are known waits for the answer rather than taking "not known" for another volume.
    const bool hangsOnVolume = DropRules::operation(drag, true) != DropRules::operation(drag, false);
    if (hangsOnVolume && !dragVolumeAnswers.answer(drag, destination).sameVolume) {
        pendingDrop = PendingDrop {drag, destination};
        return;
    }
    performDrop(drag.droppedURLs(), destination, operation == DragOperation::copy);
}

void BrowserWindowController::startPendingDrop()
{
    if (!pendingDrop)
        return;
    const DragVolumeAnswers::Answer answer = dragVolumeAnswers.answer(pendingDrop->drag, pendingDrop->destination);
    if (!answer.sameVolume)
        return;
    const PendingDrop drop = std::move(*pendingDrop);
    pendingDrop.reset();
    const DragOperation operation = DropRules::operation(drop.drag, answer.sameVolume);
    // A move of items that are all in the destination already goes nowhere.
    if (operation == DragOperation::none || (operation == DragOperation::move && answer.allAlreadyIn))
        return;
    performDrop(drop.drag.droppedURLs(), drop.destination, operation == DragOperation::copy);
}

// ---- The list ----

DragOperation BrowserWindowController::validateListDrop(const DragInfo& drag, const FileListNode* onto)
{
    if (busy || pendingDrop || location.kind() != Location::Kind::folder || drag.droppedURLs().empty())
        return DragOperation::none;
    if (onto && !isDropFolder(onto->item))
        return DragOperation::none;
    const FileURL destination = onto ? onto->item.url : directory;
    const DragVolumeAnswers::Answer& answer = dragVolumeAnswers.answer(drag, destination);
    // A folder dropped into itself, or into a folder of its own, can only fail.
    if (answer.insideDragged)
        return DragOperation::none;
    const DragOperation operation = DropRules::operation(drag, answer.sameVolume);
    if (operation == DragOperation::copy)
        return operation;
    if (droppedURLsWouldGoNowhere(drag, table, destination))
        return DragOperation::none;
    return operation;
}

bool BrowserWindowController::acceptListDrop(const DragInfo& drag, const FileListNode* onto)
{
    if (busy || pendingDrop) {
        // The source must not take the drop as done: it might delete what it thinks moved.
        Beep::beep();
        return false;
    }
    const DragOperation operation = validateListDrop(drag, onto);
    if (operation == DragOperation::none)
        return false;
    startDrop(drag, onto ? onto->item.url : directory, operation);
    return true;
}

// ---- The icon grid and the filmstrip ----

DragOperation BrowserWindowController::validateCollectionDrop(CollectionView& view, const DragInfo& drag,
                                                              CollectionView::DropTarget& proposal)
{
    if (&view != iconCollectionView && &view != galleryFilmstrip)
        return DragOperation::none;
    if (busy || pendingDrop || location.kind() != Location::Kind::folder || drag.droppedURLs().empty())
        return DragOperation::none;
    const bool onFolder = proposal.kind == CollectionView::DropTarget::Kind::onItem && proposal.index >= 0
        && size_t(proposal.index) < items.size() && isDropFolder(items[size_t(proposal.index)]);
    if (onFolder) {
        const DragVolumeAnswers::Answer& answer = dragVolumeAnswers.answer(drag, items[size_t(proposal.index)].url);
        return answer.insideDragged ? DragOperation::none : DropRules::operation(drag, answer.sameVolume);
    }
    // Anything but a folder item: the view itself takes the drop, into the shown folder.
    proposal.kind = CollectionView::DropTarget::Kind::beforeItem;
    const DragVolumeAnswers::Answer& answer = dragVolumeAnswers.answer(drag, directory);
    if (answer.insideDragged)
        return DragOperation::none;
    const DragOperation operation = DropRules::operation(drag, answer.sameVolume);
    if (operation == DragOperation::copy)
        return operation;
    if (droppedURLsWouldGoNowhere(drag, &view, directory))
        return DragOperation::none;
    return operation;
}

bool BrowserWindowController::acceptCollectionDrop(CollectionView& view, const DragInfo& drag,
                                                   const CollectionView::DropTarget& proposal)
{
    if (busy || pendingDrop) {
        Beep::beep();
        return false;
    }
    // The item under the pointer is checked again: the items may have changed since the last
    // position was validated.
    CollectionView::DropTarget target = proposal;
    const DragOperation operation = validateCollectionDrop(view, drag, target);
    if (operation == DragOperation::none)
        return false;
    const FileURL destination = target.kind == CollectionView::DropTarget::Kind::onItem ? items[size_t(target.index)].url : directory;
    startDrop(drag, destination, operation);
    return true;
}

// ---- The column browser ----

DragOperation BrowserWindowController::validateColumnDrop(const DragInfo& drag, ColumnBrowser::DropProposal& proposal)
{
    if (!columnBrowser || busy || pendingDrop || location.kind() != Location::Kind::folder || drag.droppedURLs().empty())
        return DragOperation::none;
    const FileURL columnFolder = columnBrowser->parentForItems(proposal.column).value_or(directory);
    FileURL destination = columnFolder;
    if (proposal.kind == ColumnBrowser::DropProposal::Kind::on)
        if (const std::optional<FileURL> row = columnBrowser->item(proposal.row, proposal.column); row && !ColumnChildren::isLeaf(*row))
            destination = *row;
    // A file or package row is not the target: the column's own folder is.
    if (proposal.kind == ColumnBrowser::DropProposal::Kind::on && destination.path() == columnFolder.path())
        proposal.kind = ColumnBrowser::DropProposal::Kind::above;
    const DragVolumeAnswers::Answer& answer = dragVolumeAnswers.answer(drag, destination);
    if (answer.insideDragged)
        return DragOperation::none;
    const DragOperation operation = DropRules::operation(drag, answer.sameVolume);
    if (operation == DragOperation::copy)
        return operation;
    return answer.allAlreadyIn ? DragOperation::none : operation;
}

bool BrowserWindowController::acceptColumnDrop(const DragInfo& drag, const ColumnBrowser::DropProposal& proposal)
{
    if (busy || pendingDrop) {
        Beep::beep();
        return false;
    }
    ColumnBrowser::DropProposal target = proposal;
    const DragOperation operation = validateColumnDrop(drag, target);
    if (operation == DragOperation::none)
        return false;
    FileURL destination = columnBrowser->parentForItems(target.column).value_or(directory);
    if (target.kind == ColumnBrowser::DropProposal::Kind::on)
        if (const std::optional<FileURL> row = columnBrowser->item(target.row, target.column))
            destination = *row;
    startDrop(drag, destination, operation);
    return true;
}

} // namespace qs
