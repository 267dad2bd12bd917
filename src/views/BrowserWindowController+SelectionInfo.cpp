// The selection panel under the sidebar: which items it describes, what it shows at once from
// the pane's own records, and what it completes when the background read returns (the records
// the pane has not loaded, and the facts of a single item).
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "model/IconCache.h"
#include "platform/appkit/Symbols.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/foundation/CountFormatter.h"
#include "views/FileCollectionView.h"
#include "views/FileTableView.h"
#include "views/SelectionInfoView.h"

#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <unordered_map>
#include <unordered_set>

namespace qs {

namespace {

// Up to this many selected records the summary is made at once on the main thread; a larger
// selection is summarised with the background read.
constexpr size_t immediateSummaryLimit = 1000;
// Up to this many selected URLs each is looked up in the items by a scan; more build an index.
constexpr size_t scannedLookupLimit = 8;

QIcon severalItemsIcon()
{
    return Symbols::icon(QStringLiteral("doc.on.doc"));
}

// Holds the panel's view at the height its wrapped values need at the width it has, so the
// panel grows with them; when the sidebar gives the panel less room, the view scrolls.
class InfoScrollArea : public QScrollArea {
public:
    explicit InfoScrollArea(QWidget* view)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(view);
        view->installEventFilter(this);
        // The layouts ask for the height at the width they give: a height measured at another
        // width (before the panel was first laid out) wraps the values into other lines.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return widget() ? widget()->heightForWidth(width) : 0; }
    QSize sizeHint() const override
    {
        const QSize natural = QScrollArea::sizeHint();
        return {natural.width(), heightForWidth(width() > 0 ? width() : natural.width())};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The view laid out new rows: the panel asks the sidebar for their height at once (the
        // panel's own layout, run later, would leave the sidebar's as it was). The scroll bar
        // is fitted once the sidebar has given the panel its new height, which comes with the
        // sidebar's layout after this: fitted now, to the old height, a growing panel would show
        // a scroll bar for a frame and lay out its rows narrower and back again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            if (parentWidget())
                parentWidget()->updateGeometry();
            QMetaObject::invokeMethod(this, [this] { fitScrollBar(); }, Qt::QueuedConnection);
        }
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        fitScrollBar();
        QScrollArea::resizeEvent(event);
    }

private:
    // A scroll bar only when the view's height at the whole width is more than the room: one
    // shown earlier narrows the view, which then wraps into more lines than the room holds, and
    // the scroll area would keep it for good.
    void fitScrollBar()
    {
        const QSize room = maximumViewportSize();
        const bool fits = !widget() || widget()->heightForWidth(room.width()) <= room.height();
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        if (verticalScrollBarPolicy() != policy)
            setVerticalScrollBarPolicy(policy);
    }
};

} // namespace

QWidget* BrowserWindowController::makeSelectionInfoPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("selectionInfoPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    selectionInfoView = new SelectionInfoView;
    layout->addWidget(new InfoScrollArea(selectionInfoView));
    panel->hide();
    selectionInfoPanel = panel;
    // The application that opens an item is known once the desktop's entries are read (after
    // launch, or again when they change): the item shown is described anew.
    connect(&DesktopApplications::shared(), &DesktopApplications::indexChanged, this, [this] {
        selectionInfo.detailsCache.reset();
        refreshSelectionInfo();
    });
    return panel;
}

void BrowserWindowController::setSelectionInfoVisible(bool visible)
{
    if (!selectionInfoPanel || selectionInfoPanel->isHidden() != visible)
        return;
    selectionInfoPanel->setVisible(visible);
}

void BrowserWindowController::refreshSelectionInfo()
{
    if (!selectionInfoPanel || !columnBrowser)
        return;
    if (!sidebarVisible) {
        selectionInfo.read.cancel();
        setSelectionInfoVisible(false);
        return;
    }
    const std::optional<SidebarItem> node = sidebarInfoNode();
    SelectionInfoJob::Input input;
    if (node)
        resolveRecords({node->url}, input);
    else
        collectSelectedRecords(input);
    if (input.found.empty() && input.shownNumbers.empty() && !input.lookedUp && input.missing.empty()) {
        selectionInfo.read.cancel();
        setSelectionInfoVisible(false);
        return;
    }
    const std::optional<QString> title = node ? std::optional<QString>(node->name) : std::nullopt;

    // What the pane holds shows at once, so the panel never goes on describing the item
    // selected before while the disk is slow to answer; the read completes it.
    const bool complete = showHeldSelectionInfo(input, title);
    if (complete) {
        selectionInfo.read.cancel();
        return;
    }
    input.cache = selectionInfo.detailsCache;
    DesktopApplications::shared().load();
    input.applications = DesktopApplications::shared().index();
    selectionInfo.read.run(
        this, [input = std::move(input)](const CancellationToken&) { return SelectionInfoJob::run(input); },
        [this, title](SelectionInfoJob::Output output) { selectionInfoArrived(std::move(output), title); });
}

bool BrowserWindowController::showHeldSelectionInfo(const SelectionInfoJob::Input& input, const std::optional<QString>& title)
{
    const std::optional<SelectionInfoJob::DetailsCache>& cache = selectionInfo.detailsCache;
    const bool allFound = input.missing.empty() && input.shownNumbers.empty() && !input.lookedUp;
    if (allFound && input.found.size() > 1 && input.found.size() <= immediateSummaryLimit) {
        showSelectionInfo(SelectionInfo::several(input.found), title, nullptr);
        return true;
    }
    const size_t total = input.found.size() + input.shownNumbers.size() + input.missing.size()
        + (input.lookedUp ? input.lookedUp->size() : 0);
    if (total == 1) {
        // One item: its record (or, unloaded, its name) with the facts known of it so far.
        FileItem record;
        if (!input.found.empty()) {
            record = input.found.front();
        } else if (!input.missing.empty()) {
            record.url = input.missing.front();
            record.name = record.url.lastPathComponentDisplay();
            record.isDirectory = record.url.hasDirectoryPath();
        } else {
            return false;
        }
        SelectionInfo::Details known;
        if (cache && cache->url == record.url)
            known = cache->details;
        else if (!record.kind.isEmpty())
            known.kind = record.kind;
        showSelectionInfo(SelectionInfo::single(record, known), title, &record, true);
        return false;
    }
    // Many items, or items the pane has not loaded: their number until the read tells more.
    showSelectionInfo(SelectionInfo {CountFormatter::string(total) + QStringLiteral(" Items"), std::nullopt, {}}, title, nullptr, true);
    return false;
}

void BrowserWindowController::collectSelectedRecords(SelectionInfoJob::Input& input) const
{
    // A small selection's records are copied, and summarised at once; a large one's are left
    // in the shown list for the background read to take.
    switch (viewMode) {
    case ViewMode::list: {
        const std::vector<int> rows = table->selectedRows();
        // Rows inside a selected folder opened in place are left to the folder, as the commands
        // and the status line leave them: the panel describes what the commands act on.
        // (A list of the top level only has no rows inside others, and a large selection of it is
        // not read whole for that.)
        std::shared_ptr<const std::vector<FileURL>> acted;
        if (rows.size() > 1 && !listTree.holdsTopLevelOnly())
            acted = sharedSelectedURLs();
        if (acted && acted->size() != rows.size()) {
            if (acted->size() > immediateSummaryLimit) {
                input.shown = items;
                input.lookedUp = std::move(acted);
            } else {
                resolveRecords(*acted, input);
            }
            break;
        }
        const bool large = rows.size() > immediateSummaryLimit;
        if (large)
            input.shown = items;
        for (int row : rows) {
            const FileListNode* node = listNode(row);
            if (!node)
                continue;
            // A row of the top level shows the shown item of its number, unless a filter or an
            // open folder has set them apart.
            if (large && size_t(row) < items.size() && node->item.isCopyOf(items[size_t(row)]))
                input.shownNumbers.push_back(row);
            else
                input.found.push_back(node->item);
        }
        break;
    }
    case ViewMode::icons:
    case ViewMode::gallery: {
        const CollectionView* view = viewMode == ViewMode::icons ? iconCollectionView : galleryFilmstrip;
        std::vector<int> numbers = view->selectionIndexPaths();
        std::erase_if(numbers, [&](int number) { return number < 0 || size_t(number) >= items.size(); });
        if (numbers.size() > immediateSummaryLimit) {
            input.shown = items;
            input.shownNumbers = std::move(numbers);
            break;
        }
        for (int number : numbers)
            input.found.push_back(items[size_t(number)]);
        break;
    }
    case ViewMode::columns: {
        // The column browser holds URLs only.
        std::shared_ptr<const std::vector<FileURL>> urls = sharedSelectedURLs();
        if (urls->size() > immediateSummaryLimit) {
            input.shown = items;
            input.lookedUp = std::move(urls);
        } else {
            resolveRecords(*urls, input);
        }
        break;
    }
    }
}

void BrowserWindowController::resolveRecords(const std::vector<FileURL>& urls, SelectionInfoJob::Input& input) const
{
    // The list tree's node, else the first item of that URL; a few URLs are looked for by a
    // scan, many through an index made once.
    std::unordered_map<FileURL, size_t> itemIndex;
    if (urls.size() > scannedLookupLimit)
        for (size_t index = items.size(); index-- > 0;)
            itemIndex[items[index].url] = index;
    auto loaded = [&](const FileURL& url) -> const FileItem* {
        if (const FileListNodePtr listed = listTree.node(url))
            return &listed->item;
        if (urls.size() > scannedLookupLimit) {
            const auto found = itemIndex.find(url);
            return found == itemIndex.end() ? nullptr : &items[found->second];
        }
        const auto found = std::find_if(items.begin(), items.end(), [&](const FileItem& item) { return item.url == url; });
        return found == items.end() ? nullptr : &*found;
    };
    std::unordered_set<FileURL> seen;
    for (const FileURL& url : urls) {
        if (!seen.insert(url).second)
            continue;
        if (const FileItem* record = loaded(url))
            input.found.push_back(*record);
        else if (input.missing.size() < SelectionInfoJob::missingRecordLimit)
            input.missing.push_back(url);
    }
}

void BrowserWindowController::selectionInfoArrived(SelectionInfoJob::Output output, const std::optional<QString>& title)
{
    selectionInfo.detailsCache = std::move(output.cache);
    if (output.detailsWereRead)
        ++selectionInfo.detailReads;
    if (!output.info) {
        setSelectionInfoVisible(false);
        return;
    }
    showSelectionInfo(*output.info, title, output.onlyRecord ? &*output.onlyRecord : nullptr);
}

void BrowserWindowController::showSelectionInfo(SelectionInfo info, const std::optional<QString>& title,
    const FileItem* onlyRecord, bool pending)
{
    if (title)
        info.title = *title;
    const QIcon icon = onlyRecord ? IconCache::icon(*onlyRecord) : severalItemsIcon();
    if (pending)
        selectionInfoView->showPending(info, icon);
    else
        selectionInfoView->show(info, icon);
    setSelectionInfoVisible(true);
}

} // namespace qs
