// The selection panel under the sidebar: which items it describes, what it shows at once from
// the pane's own records, and what it completes when the background read returns (the records
// the pane has not loaded, and the facts of a single item).
#include "app/BrowserWindowController.h"
#include "model/FileListNode.h"
#include "model/IconCache.h"
#include "platform/appkit/Symbols.h"
#include "views/SelectionInfoView.h"

#include <QFrame>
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

} // namespace

QWidget* BrowserWindowController::makeSelectionInfoPanel()
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("selectionInfoPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    selectionInfoView = new SelectionInfoView(panel);
    layout->addWidget(selectionInfoView);
    panel->hide();
    selectionInfoPanel = panel;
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
    std::vector<FileURL> unrecorded;
    SelectionInfoJob::Input input;
    if (node)
        unrecorded.push_back(node->url);
    else
        input.found = selectedRecords(unrecorded);
    if (input.found.empty() && unrecorded.empty()) {
        selectionInfo.read.cancel();
        setSelectionInfoVisible(false);
        return;
    }
    resolveRecords(unrecorded, input);
    const std::optional<QString> title = node ? std::optional<QString>(node->name) : std::nullopt;

    // What the pane holds shows at once; the read completes it.
    const std::optional<SelectionInfoJob::DetailsCache>& cache = selectionInfo.detailsCache;
    bool complete = false;
    if (input.missing.empty() && input.found.size() == 1 && cache && cache->url == input.found.front().url) {
        showSelectionInfo(SelectionInfo::single(input.found.front(), cache->details), title, &input.found.front());
    } else if (input.missing.empty() && input.found.size() > 1 && input.found.size() <= immediateSummaryLimit) {
        showSelectionInfo(SelectionInfo::several(input.found), title, nullptr);
        complete = true;
    }
    if (complete) {
        selectionInfo.read.cancel();
        return;
    }
    input.cache = cache;
    selectionInfo.read.run(
        this, [input = std::move(input)](const CancellationToken&) { return SelectionInfoJob::run(input); },
        [this, title](SelectionInfoJob::Output output) { selectionInfoArrived(std::move(output), title); });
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

void BrowserWindowController::showSelectionInfo(SelectionInfo info, const std::optional<QString>& title, const FileItem* onlyRecord)
{
    if (title)
        info.title = *title;
    selectionInfoView->show(info, onlyRecord ? IconCache::icon(*onlyRecord) : severalItemsIcon());
    setSelectionInfoVisible(true);
}

} // namespace qs
