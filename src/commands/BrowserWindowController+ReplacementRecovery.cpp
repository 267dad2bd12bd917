// Find Previous Versions: the replacement journal is loaded (and its titles made) in the
// background, the user picks a record in a sheet, and the record's previous version is shown
// in the file viewer when a background check finds it in the Trash as it was recorded.
// Nothing is moved or restored: putting the item back is left to the user, who can see it.
#include "app/BrowserWindowController.h"

#include "app/AppDelegate.h"
#include "commands/ReplacementHistory.h"
#include "operations/OperationError.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"

#include <QComboBox>

namespace qs {

namespace {

using ReplacementJournal::Record;

// The pop-up with one row per record. Its size is fixed and its size hint ignores the
// rows, so a journal of thousands of records does not measure every title on the main thread.
QComboBox* recordPopUp(const std::vector<ReplacementHistory::Entry>& entries)
{
    auto* popUp = new QComboBox;
    popUp->setObjectName(QStringLiteral("replacementHistoryPopUp"));
    popUp->setFixedSize(ReplacementHistory::popUpWidth, ReplacementHistory::popUpHeight);
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QStringList titles;
    titles.reserve(qsizetype(entries.size()));
    for (const ReplacementHistory::Entry& entry : entries)
        titles.push_back(entry.title);
    popUp->addItems(titles);
    return popUp;
}

} // namespace

void BrowserWindowController::showReplacementRecovery()
{
    Tasks::shared().run(
        this,
        [locale = QLocale()](const CancellationToken&) {
            return ReplacementHistory::load(ReplacementJournal::standardFolder(), locale);
        },
        [this](std::vector<ReplacementHistory::Entry> entries) { replacementHistoryLoaded(std::move(entries)); },
        [this](std::exception_ptr failure) {
            SheetPresenter::shared().begin(window(),
                ReplacementHistory::unreadableHistory(OperationErrors::localizedDescription(failure)), nullptr);
        });
}

void BrowserWindowController::replacementHistoryLoaded(std::vector<ReplacementHistory::Entry> entries)
{
    if (entries.empty()) {
        SheetPresenter::shared().begin(window(), ReplacementHistory::noHistory(), nullptr);
        return;
    }
    auto records = std::make_shared<std::vector<Record>>();
    records->reserve(entries.size());
    QComboBox* popUp = recordPopUp(entries);
    for (ReplacementHistory::Entry& entry : entries)
        records->push_back(std::move(entry.record));
    Alert alert = ReplacementHistory::chooser();
    alert.accessory = popUp;
    const QPointer<QComboBox> chosen(popUp);
    SheetPresenter::shared().begin(window(), std::move(alert),
        whileAlive(this, [records, chosen](BrowserWindowController& pane, const AlertResponse& response) {
            if (response.code != alertFirstButtonReturn || !chosen)
                return;
            const int index = chosen->currentIndex();
            if (index >= 0 && size_t(index) < records->size())
                pane.locatePreviousVersion((*records)[size_t(index)]);
        }));
}

void BrowserWindowController::locatePreviousVersion(const Record& record)
{
    if (!record.displaced) {
        SheetPresenter::shared().begin(window(), ReplacementHistory::unavailable(record), nullptr);
        return;
    }
    Tasks::shared().run(
        this, [record](const CancellationToken&) { return ReplacementHistory::previousVersionIsIntact(record); },
        [this, record](bool intact) {
            if (intact)
                revealInFileViewer(*record.displaced);
            else
                SheetPresenter::shared().begin(window(), ReplacementHistory::unavailableOrChanged(record), nullptr);
        });
}

void BrowserWindowController::revealInFileViewer(const FileURL& url)
{
    // Without another file viewer, a new tab of this window shows the item selected in its folder.
    Workspace::shared().reveal(url, this, whileAlive(this, [url](BrowserWindowController& pane) {
        const FileURL folder = url.isRoot() ? url : url.deletingLastPathComponent().asDirectory();
        BrowserWindowController& shown = pane.app.openBrowser(folder, AppDelegate::Placement::tab, &pane);
        shown.navigate(folder, false, url);
    }));
}

} // namespace qs
