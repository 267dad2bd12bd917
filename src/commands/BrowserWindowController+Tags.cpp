// The tag commands of the pane: the context menu's row of colour swatches and the Edit Tags
// sheet. Both hand a transform of one item's tag list to applyTagChange, which runs it through
// the one tag queue of the process, re-reads the changed rows and shows them.
#include "app/BrowserWindowController.h"

#include "model/FileListNode.h"
#include "model/FileTags.h"
#include "operations/TagEditQueue.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/files/TagAttribute.h"
#include "platform/foundation/CountFormatter.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/ParallelChunks.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/Tasks.h"
#include "views/FileTableView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QWidgetAction>

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

namespace qs {

namespace {

constexpr const char* swatchTagProperty = "qsSwatchTag";

// Re-reads the rows of changed items one change after another, so that the rows of two quick
// changes arrive in the order the changes were made.
SerialQueue& tagRowRereads()
{
    MainQueue::main();
    static SerialQueue queue;
    return queue;
}

} // namespace

QPixmap BrowserWindowController::colorSwatchImage(const std::optional<QColor>& color)
{
    const qreal scale = 2;
    QPixmap image(QSize(16, 16) * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF oval(1, 1, 14, 14);
    if (color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*color);
        painter.drawEllipse(oval);
    } else {
        // A hollow ring in the tertiary label colour.
        QColor ring = QPalette().color(QPalette::WindowText);
        ring.setAlphaF(0.26);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(oval);
    }
    return image;
}

QPixmap BrowserWindowController::appliedSwatchImage(const QColor& color)
{
    QPixmap image = colorSwatchImage(color);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QPalette().color(QPalette::WindowText), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return image;
}

QPushButton* BrowserWindowController::makeSwatchButton(const std::optional<QColor>& color,
                                                       const std::optional<QString>& name, int tag)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setIcon(QIcon(colorSwatchImage(color)));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(18, 18);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(name ? PlainText::toolTip(*name) : QStringLiteral("Clear colour (other tags are kept)"));
    button->setAccessibleName(name ? *name + QStringLiteral(" tag") : QStringLiteral("Clear colour tag"));
    button->setProperty(swatchTagProperty, tag);
    connect(button, &QPushButton::clicked, this, [this, button] { tagColorClicked(button); });
    return button;
}

QWidgetAction* BrowserWindowController::tagSwatchMenuItem(QMenu* menu)
{
    auto* item = new QWidgetAction(menu);
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("tagSwatches"));
    container->setFixedSize(220, 26);
    auto* stack = new QHBoxLayout(container);
    stack->setContentsMargins(18, 0, 0, 0);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack->addWidget(makeSwatchButton(std::nullopt, std::nullopt, 0));
    const std::set<QRgb> applied = selectedTagColors();
    int tag = 1;
    for (const auto& [name, color] : FileTags::colors()) {
        QPushButton* swatch = makeSwatchButton(color, name, tag++);
        // A colour some selected item has shows checked, ringed.
        swatch->setCheckable(true);
        swatch->setChecked(applied.count(color.rgb()) > 0);
        if (swatch->isChecked())
            swatch->setIcon(QIcon(appliedSwatchImage(color)));
        stack->addWidget(swatch);
    }
    item->setDefaultWidget(container);
    return item;
}

std::set<QRgb> BrowserWindowController::selectedTagColors() const
{
    // From the rows' records: opening the menu reads nothing from the disk.
    std::set<QRgb> colors;
    // The list's selected rows of a folder, all at its top level, are the selected items
    // themselves (none lies inside another): their records are read straight from the rows.
    if (viewMode == ViewMode::list && location.kind() == Location::Kind::folder) {
        const std::vector<int> rows = table->selectedRows();
        if (std::all_of(rows.begin(), rows.end(), [this](int row) { return table->levelForRow(row) == 0; })) {
            for (const int row : rows)
                if (const FileListNode* node = listNode(row); node && node->item.tagColor)
                    colors.insert((*node->item.tagColor).rgb());
            return colors;
        }
    }
    // Elsewhere the rows are found by their paths' bytes where the records hold them, not by
    // copies.
    std::unordered_map<std::string_view, const FileItem*> shown;
    shown.reserve(items.size());
    for (const FileItem& item : items)
        shown.emplace(item.url.path(), &item);
    for (const FileURL& url : selectedURLs()) {
        const FileItem* item = nullptr;
        if (const auto found = shown.find(url.path()); found != shown.end())
            item = found->second;
        else if (const FileListNodePtr node = listTree.node(url))
            item = &node->item;
        if (item && item->tagColor)
            colors.insert((*item->tagColor).rgb());
    }
    return colors;
}

void BrowserWindowController::tagColorClicked(QObject* sender)
{
    const std::vector<FileURL> urls = selectedURLs();
    if (urls.empty() || !sender)
        return;
    const int tag = sender->property(swatchTagProperty).toInt();
    std::optional<QString> color;
    if (tag >= 1 && tag <= int(FileTags::colors().size()))
        color = FileTags::colors()[size_t(tag - 1)].first;
    // The whole menu closes, submenus and all.
    if (auto* widget = qobject_cast<QWidget*>(sender))
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(up))
                menu->close();
    contextMenu->close();
    applyTagChange(urls, [color](const QStringList& tags) { return TagEdit::settingColor(color, tags); });
}

void BrowserWindowController::editTagsForSelection()
{
    if (busy)
        return;
    const std::vector<FileURL> urls = selectedURLs();
    if (urls.empty()) {
        Beep::beep();
        return;
    }
    // The tags are read in the background; the sheet shows when they are in.
    Tasks::shared().run(
        this,
        [urls](const CancellationToken&) {
            std::vector<QStringList> lists;
            lists.reserve(urls.size());
            for (const FileURL& url : urls) {
                lists.push_back(TagAttribute::read(url.path()).value_or(QStringList()));
            }
            return TagEdit::common(lists);
        },
        [this, urls](const QStringList& shown) {
            const qsizetype count = qsizetype(urls.size());
            Alert alert;
            alert.style = AlertStyle::informational;
            if (count == 1) {
                alert.messageText = QStringLiteral("Tags for “%1”").arg(urls.front().lastPathComponentDisplay());
                alert.informativeText = QStringLiteral("Comma-separated tag names.");
            } else {
                alert.messageText = QStringLiteral("Tags for %1 Items").arg(CountFormatter::string(count));
                alert.informativeText = QStringLiteral("Comma-separated tag names. Shown are the tags all %1 items "
                                                       "share; tags only some items have are left as they are.")
                                            .arg(CountFormatter::string(count));
            }
            alert.buttons = {QStringLiteral("Set"), QStringLiteral("Cancel")};
            auto* field = new QLineEdit(shown.join(QStringLiteral(", ")));
            field->setObjectName(QStringLiteral("tagNames"));
            field->setFixedSize(280, 24);
            field->setAccessibleName(QStringLiteral("Tag names, separated by commas"));
            alert.accessory = field;
            alert.initialFirstResponder = field;
            QPointer<BrowserWindowController> pane(this);
            QPointer<QLineEdit> typed(field);
            SheetPresenter::shared().begin(window(), alert, [pane, typed, shown, urls](const AlertResponse& response) {
                // The field is read here and goes with the sheet, whichever presenter showed it.
                const QString text = typed ? typed->text() : QString();
                if (typed)
                    typed->deleteLater();
                if (!pane || !typed || response.buttonIndex() != 0)
                    return;
                const TagEdit::Change change = TagEdit::change(shown, TagEdit::parse(text));
                if (change.add.isEmpty() && change.remove.isEmpty())
                    return;
                pane->applyTagChange(urls, [change](const QStringList& tags) {
                    return TagEdit::apply(change.add, change.remove, tags);
                });
            });
        });
}

namespace {

// The rows after a tag change: each row of a changed item replaced by its fresh record, which
// keeps the row's lastUsedDate; the other rows as they were.
std::vector<FileItem> rowsWithFreshItems(const std::vector<FileItem>& rows, const std::vector<FileItem>& fresh)
{
    std::unordered_map<FileURL, const FileItem*> byURL;
    byURL.reserve(fresh.size());
    for (const FileItem& item : fresh)
        byURL.emplace(item.url, &item);
    std::vector<FileItem> replaced;
    replaced.reserve(rows.size());
    for (const FileItem& row : rows) {
        const auto it = byURL.find(row.url);
        if (it == byURL.end()) {
            replaced.push_back(row);
            continue;
        }
        FileItem item = *it->second;
        item.lastUsedDate = row.lastUsedDate;
        replaced.push_back(std::move(item));
    }
    return replaced;
}

} // namespace

void BrowserWindowController::applyTagChange(std::vector<FileURL> urls, TagEdit::Transform transform)
{
    QPointer<BrowserWindowController> pane(this);
    TagEditQueue::shared().update(std::move(urls), std::move(transform), this, [pane](TagEdit::Outcome outcome) {
        if (!pane)
            return;
        auto shared = std::make_shared<TagEdit::Outcome>(std::move(outcome));
        // The rows as they are now; the new list is made against them in the background and
        // taken only if they are still the pane's rows when it arrives.
        const FileItemList before = pane->allItems;
        tagRowRereads().async([pane, shared, before] {
            auto fresh = std::make_shared<std::vector<FileItem>>(shared->changed.size());
            constexpr size_t chunkSize = 128;
            runInParallelChunks(shared->changed.size(), chunkSize, [&](size_t chunk) {
                const size_t end = std::min(shared->changed.size(), (chunk + 1) * chunkSize);
                for (size_t i = chunk * chunkSize; i < end; ++i)
                    (*fresh)[i] = FileItem(shared->changed[i]);
            });
            auto rows = std::make_shared<std::vector<FileItem>>();
            if (!fresh->empty())
                *rows = rowsWithFreshItems(before.vector(), *fresh);
            MainQueue::main().async([pane, shared, fresh, rows, before] {
                if (!pane)
                    return;
                BrowserWindowController& self = *pane;
                if (!fresh->empty()) {
                    // The views reload with the new rows; the selection stays as it was.
                    const std::vector<FileURL> selected = self.selectedURLs();
                    const bool unchangedSince = &self.allItems.vector() == &before.vector();
                    self.allItems = FileItemList(unchangedSince ? std::move(*rows)
                                                                : rowsWithFreshItems(self.allItems.vector(), *fresh));
                    self.applyFilter(false);
                    self.restoreSelection(std::set<FileURL>(selected.begin(), selected.end()));
                }
                if (!shared->failures.isEmpty()) {
                    Alert alert;
                    alert.messageText = shared->changed.empty() ? QStringLiteral("Tags were not changed")
                                                                : QStringLiteral("Some tags were not changed");
                    alert.informativeText = shared->failures.join(QLatin1Char('\n'));
                    SheetPresenter::shared().begin(self.window(), alert, {});
                }
            });
        });
    });
}

} // namespace qs
