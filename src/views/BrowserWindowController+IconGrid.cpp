// The icon grid and the gallery: building both collection views, the pane's answers as their
// data source (count, items, drags), spring loading over their folders, and the gallery's
// name, info line and large preview of its current item.
#include "app/BrowserWindowController.h"
#include "model/IconCache.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"
#include "views/FileCollectionView.h"
#include "views/FileIconItem.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace qs {

namespace {

// Grid layout, in points.
constexpr int gridInterItemSpacing = 10;
constexpr int gridLineSpacing = 14;
constexpr int gridInsets = 20;
// Gallery layout, in points.
constexpr int filmstripHeight = 92;
constexpr QSize filmstripItemSize {72, 72};
constexpr int filmstripInterItemSpacing = 8;
constexpr QMargins filmstripInsets {14, 10, 14, 10}; // left, top, right, bottom
constexpr double filmstripIconPoints = 56;
constexpr int previewSide = 460;
constexpr int previewTop = 28;
constexpr int previewSideMargin = 32;
constexpr int nameTopGap = 20;
constexpr int nameSideMargin = 20;
constexpr int nameFontPoints = 15;
constexpr int infoTopGap = 4;
constexpr int infoFontPoints = 11;
constexpr int separatorGap = 14;
constexpr double previewShadowAlpha = 0.35;
constexpr int previewShadowBlur = 20;
constexpr int previewShadowOffset = 6;

// The pane as the collection views' data source; it only passes the questions on.
class PaneCollectionSource : public CollectionViewDataSource {
public:
    explicit PaneCollectionSource(BrowserWindowController& pane) : m_pane(pane) { }
    int numberOfItems(CollectionView& view) override { return m_pane.numberOfItems(view); }
    CollectionViewItem* itemForRepresentedObjectAt(CollectionView& view, int index) override
    {
        return m_pane.itemForRepresentedObjectAt(view, index);
    }
    bool canDragItemsAt(CollectionView& view, const std::vector<int>& indexes) override
    {
        return m_pane.canDragItemsAt(view, indexes);
    }
    std::optional<FileURL> pasteboardWriterForItemAt(CollectionView& view, int index) override
    {
        return m_pane.pasteboardWriterForItemAt(view, index);
    }

private:
    BrowserWindowController& m_pane;
};

// Keeps the gallery's picture at the size of the room its label is given: the picture as it
// arrived is kept, and each new size of the label scales it afresh.
class GalleryPictureFit : public QObject {
public:
    explicit GalleryPictureFit(QLabel* label) : QObject(label), m_label(label) { label->installEventFilter(this); }

    void show(const QPixmap& picture)
    {
        m_picture = picture;
        m_shownSize.reset();
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        if (m_picture.isNull()) {
            m_label->clear();
            return;
        }
        // Proportionally up or down to the label's room, never past the preview's side.
        const QSize room = m_label->size().boundedTo(QSize(previewSide, previewSide)).expandedTo(QSize(1, 1));
        const QSize fitted = m_picture.size().scaled(room, Qt::KeepAspectRatio);
        // Only a resize to the same room is skipped: a new picture of the same size as the
        // last one (two photos alike, a folder then a file icon) is always shown.
        if (m_shownSize == fitted)
            return;
        m_shownSize = fitted;
        m_label->setPixmap(m_picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    QLabel* m_label;
    QPixmap m_picture;
    // The size the current picture was last scaled to; none once a new picture arrives.
    std::optional<QSize> m_shownSize;
};

} // namespace

void BrowserWindowController::setUpCollectionView(FileCollectionView* view)
{
    if (!collectionSource)
        collectionSource = std::make_unique<PaneCollectionSource>(*this);
    view->setDataSource(collectionSource.get());
    view->registerItem(FileIconItem::identifier, [] { return std::make_unique<FileIconItem>(); });
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QPointer<BrowserWindowController> pane = this;
    // Items ask whether they are cut each time they are drawn, so Cut and its cancelling only
    // draw the views again.
    view->isCut = [pane](const FileURL& url) { return pane && pane->cutItems.contains(url); };
    view->isFolderAtSpringPoint = [pane, view](const QPoint& point) {
        return pane && pane->isCollectionFolderAtSpringPoint(*view, point);
    };
    view->onSpringLoad = [pane, view](const QPoint& point) {
        if (pane)
            pane->springLoadCollection(*view, point);
    };
    connect(view, &QAbstractItemView::doubleClicked, this, [this, view](const QModelIndex& index) {
        collectionViewDoubleClicked(view, view->visualRect(index).center());
    });
}

QAbstractScrollArea* BrowserWindowController::makeIconGrid()
{
    setUpCollectionView(iconCollectionView);
    applyIconGridItemSize();
    connect(iconCollectionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { selectionDidChange(iconCollectionView); });
    return iconCollectionView;
}

void BrowserWindowController::applyIconGridItemSize()
{
    CollectionFlowLayout layout;
    layout.itemSize = iconGridItemSize;
    layout.interItemSpacing = gridInterItemSpacing;
    layout.lineSpacing = gridLineSpacing;
    layout.sectionInsets = QMargins(gridInsets, gridInsets, gridInsets, gridInsets);
    iconCollectionView->setCollectionViewLayout(layout);
    // The items are made again at their new size; the selection is the pane's and stays (a
    // reload forgets it without a word).
    const std::vector<int> selected = iconCollectionView->selectionIndexPaths();
    iconCollectionView->reloadData();
    if (!selected.empty()) {
        QScopedValueRollback holding(holdingSelectionReactions, true);
        iconCollectionView->selectItems(selected, false);
    }
}

QWidget* BrowserWindowController::makeGalleryView()
{
    setUpCollectionView(galleryFilmstrip);
    CollectionFlowLayout layout;
    layout.itemSize = filmstripItemSize;
    layout.interItemSpacing = filmstripInterItemSpacing;
    layout.lineSpacing = filmstripInterItemSpacing;
    layout.sectionInsets = filmstripInsets;
    layout.scrollDirection = Qt::Horizontal;
    galleryFilmstrip->setCollectionViewLayout(layout);
    galleryFilmstrip->setFixedHeight(filmstripHeight);
    // The scroll bar takes its height below the items, not out of them.
    QScrollBar* filmstripBar = galleryFilmstrip->horizontalScrollBar();
    connect(filmstripBar, &QScrollBar::rangeChanged, this, [this, filmstripBar](int, int maximum) {
        galleryFilmstrip->setFixedHeight(filmstripHeight + (maximum > 0 ? filmstripBar->sizeHint().height() : 0));
    });
    connect(galleryFilmstrip->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { selectionDidChange(galleryFilmstrip); });

    galleryPreviewIcon->setAlignment(Qt::AlignCenter);
    galleryPreviewIcon->setMinimumSize(1, 1);
    // The label takes the room the gallery leaves it, whatever its picture's size; the picture
    // is scaled to that room.
    galleryPreviewIcon->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    new GalleryPictureFit(galleryPreviewIcon);
    auto* shadow = new QGraphicsDropShadowEffect(galleryPreviewIcon);
    QColor shadowColour(Qt::black);
    shadowColour.setAlphaF(float(previewShadowAlpha));
    shadow->setColor(shadowColour);
    shadow->setBlurRadius(previewShadowBlur);
    shadow->setOffset(0, previewShadowOffset);
    galleryPreviewIcon->setGraphicsEffect(shadow);
    galleryNameLabel->setFont(SystemFont::sized(galleryNameLabel->font(), nameFontPoints, QFont::Medium));
    galleryNameLabel->setAlignment(Qt::AlignCenter);
    galleryNameLabel->setTextFormat(Qt::PlainText);
    galleryNameLabel->setContentsMargins(nameSideMargin, 0, nameSideMargin, 0);
    galleryInfoLabel->setFont(SystemFont::sized(galleryInfoLabel->font(), infoFontPoints, QFont::Normal));
    galleryInfoLabel->setAlignment(Qt::AlignCenter);
    galleryInfoLabel->setTextFormat(Qt::PlainText);
    galleryInfoLabel->setForegroundRole(QPalette::PlaceholderText); // the secondary label colour

    galleryPreview.onShowImage = [this](const QImage& image) { showGalleryImage(QPixmap::fromImage(image)); };
    galleryPreview.onShowIcon = [this](const FileURL& url, bool isFolder) {
        const QIcon icon = IconCache::icon(url, isFolder ? FileIcons::ItemType::folder : FileIcons::ItemType::document);
        showGalleryImage(icon.pixmap(previewSide, previewSide));
    };
    galleryPreview.scale = [this] {
        const QWindow* shownIn = galleryContainer && galleryContainer->window() ? galleryContainer->window()->windowHandle() : nullptr;
        return shownIn ? shownIn->devicePixelRatio() : FileIconItem::scaleWithoutWindow;
    };

    auto* container = new QWidget;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, previewTop, 0, 0);
    column->setSpacing(0);
    auto* previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(previewSideMargin, 0, previewSideMargin, 0);
    previewRow->addWidget(galleryPreviewIcon, 1);
    column->addLayout(previewRow, 1);
    column->addSpacing(nameTopGap);
    column->addWidget(galleryNameLabel);
    column->addSpacing(infoTopGap);
    column->addWidget(galleryInfoLabel);
    column->addSpacing(separatorGap);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    column->addWidget(separator);
    column->addWidget(galleryFilmstrip);
    galleryContainer = container;
    return container;
}

void BrowserWindowController::showGalleryImage(const QPixmap& image)
{
    for (QObject* child : galleryPreviewIcon->children())
        if (auto* fit = dynamic_cast<GalleryPictureFit*>(child))
            fit->show(image);
}

// ---- The data source ----

int BrowserWindowController::numberOfItems(CollectionView&)
{
    return int(items.size());
}

CollectionViewItem* BrowserWindowController::itemForRepresentedObjectAt(CollectionView& view, int index)
{
    CollectionViewItem* made = view.makeItem(FileIconItem::identifier, index);
    auto* item = dynamic_cast<FileIconItem*>(made);
    if (!item || index < 0 || size_t(index) >= items.size())
        return made;
    const FileItem& shown = items[size_t(index)];
    const bool inFilmstrip = &view == galleryFilmstrip;
    item->configure(shown.url, shown.name, shown.isDirectory, inFilmstrip ? filmstripIconPoints : iconPoints, !inFilmstrip);
    item->setTagColor(shown.tagColor);
    return item;
}

bool BrowserWindowController::canDragItemsAt(CollectionView&, const std::vector<int>& indexes)
{
    return std::all_of(indexes.begin(), indexes.end(), [this](int index) { return index >= 0 && size_t(index) < items.size(); });
}

std::optional<FileURL> BrowserWindowController::pasteboardWriterForItemAt(CollectionView&, int index)
{
    if (index < 0 || size_t(index) >= items.size())
        return std::nullopt;
    return items[size_t(index)].url;
}

// ---- Spring loading ----

std::optional<FileItem> BrowserWindowController::collectionFolderAt(CollectionView& view, const QPoint& point) const
{
    const std::optional<int> index = view.indexPathForItem(point);
    if (!index || *index < 0 || size_t(*index) >= items.size())
        return std::nullopt;
    const FileItem& item = items[size_t(*index)];
    if (!item.isDirectory || item.isPackage)
        return std::nullopt;
    return item;
}

bool BrowserWindowController::isCollectionFolderAtSpringPoint(CollectionView& view, const QPoint& point) const
{
    // Search results, saved searches and Recents never spring open.
    return location.kind() == Location::Kind::folder && collectionFolderAt(view, point).has_value();
}

void BrowserWindowController::springLoadCollection(CollectionView& view, const QPoint& point)
{
    if (const std::optional<FileItem> folder = collectionFolderAt(view, point))
        navigate(folder->url, true, std::nullopt);
}

// ---- The gallery's current item ----

void BrowserWindowController::updateGalleryPreview()
{
    if (viewMode != ViewMode::gallery)
        return;
    const std::vector<int> selected = galleryFilmstrip->selectionIndexPaths();
    const int current = selected.empty() ? 0 : selected.front();
    if (current >= 0 && size_t(current) < items.size()) {
        const FileItem& item = items[size_t(current)];
        // The label cuts the name in the middle, where a long name differs least from its
        // neighbours', at whatever width the gallery has when it is drawn.
        galleryNameLabel->setText(PlainText::displayName(item.name));
        galleryNameLabel->setToolTip(PlainText::toolTip(item.name));
        galleryInfoLabel->setText(GalleryPreview::infoLine(item));
        loadGalleryPreview(item);
        return;
    }
    galleryPreview.clear();
    showGalleryImage({});
    galleryNameLabel->clear();
    galleryInfoLabel->setText(GalleryPreview::emptyInfoLine(items.size()));
}

void BrowserWindowController::loadGalleryPreview(const FileItem& item)
{
    // The record says whether the item is a folder, a link to one included; its URL may not.
    galleryPreview.load(item.url, item.isDirectory);
}

} // namespace qs
