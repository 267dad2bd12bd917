#pragma once

#include "platform/appkit/CollectionView.h"
#include "platform/foundation/MainQueue.h"

#include <QPoint>

#include <functional>
#include <optional>

class QDropEvent;

namespace qs {

// The collection view of the icon grid and the gallery's strip. It adds spring loading: a
// drag of files that rests on a folder item for the list's spring-loading delay opens it. The
// answer is asked again at every drag position, so moving onto a file or empty space stops the
// wait. The view draws no highlight of its own while a drag hovers.
class FileCollectionView : public CollectionView {
    Q_OBJECT
public:
    explicit FileCollectionView(QWidget* parent = nullptr);
    ~FileCollectionView() override;

    // Whether an item is marked by Cut (drawn dimmed).
    std::function<bool(const FileURL&)> isCut;
    // Whether spring loading may open the item at a point (viewport coordinates).
    std::function<bool(const QPoint&)> isFolderAtSpringPoint;
    // Spring loading fired at a point (viewport coordinates).
    std::function<void(const QPoint&)> onSpringLoad;

    // The owner's drop rules, as the list's (FileTableView): the action a drag position gets
    // (Qt::IgnoreAction refuses it) and the drop itself (false refuses it).
    std::function<Qt::DropAction(QDropEvent& event, bool entering)> onValidateDrop;
    std::function<bool(QDropEvent& event)> onAcceptDrop;

    // The scheduled spring-loading activation, if any.
    std::optional<WorkItem> pendingSpringLoad;
    // The queue that runs the delayed activation (tests hand in a fake clock).
    void setQueue(MainQueue* queue) { m_queue = queue; }

protected:
    // With nothing selected, an arrow key selects the first item, never the one next to an
    // item the user has left (the current item outlives a cleared selection).
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void springTrack(const QPoint& point);
    void cancelSpringLoad();
    MainQueue& queue() const { return m_queue ? *m_queue : MainQueue::main(); }

    MainQueue* m_queue = nullptr;
    std::optional<int> m_springItem;
    QPoint m_springPoint;
};

} // namespace qs
