// Download Now and Remove Download: the pane's commands over items kept in the cloud. Both read
// the items' states and send the provider its requests in one background task (the provider
// may wait on its service), then, back on the main thread, beep, or re-enter the location and
// report refusals in one sheet. Download Now then watches the started items arrive
// (commands/DownloadWatch.h). Neither marks the pane busy, logs or registers an undo step.
#include "app/BrowserWindowController.h"

#include "commands/CloudDownloads.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"

namespace qs {

void BrowserWindowController::registerCloudDownloadActions()
{
    setActionHandler(QStringLiteral("downloadSelectionFromICloud"), [this](QObject*) { downloadSelectionFromICloud(); });
    setActionHandler(QStringLiteral("removeDownloadOfSelection"), [this](QObject*) { removeDownloadOfSelection(); });
}

void BrowserWindowController::downloadSelectionFromICloud()
{
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty()) {
        Beep::beep();
        return;
    }
    const uint64_t ticket = downloadWatch.nextTicket();
    // The answer arrives only while the pane exists.
    Tasks::shared().run(
        this, [selection](const CancellationToken&) { return CloudDownloads::startDownloads(selection); },
        [this, ticket](std::optional<CloudDownloads::Downloads> downloads) {
            if (isTornDown)
                return;
            if (!downloads) {
                Beep::beep();
                return;
            }
            reloadLocation();
            watchDownloads(ticket, std::move(downloads->started));
            reportCloudFailures(CloudDownloads::downloadFailuresTitle, downloads->failureLines);
        });
}

void BrowserWindowController::watchDownloads(uint64_t ticket, std::vector<FileURL> urls)
{
    downloadWatch.watch(ticket, std::move(urls), this, whileAlive(this, &BrowserWindowController::reloadLocation));
}

void BrowserWindowController::removeDownloadOfSelection()
{
    const std::vector<FileURL> selection = selectedURLs();
    if (selection.empty()) {
        Beep::beep();
        return;
    }
    Tasks::shared().run(
        this, [selection](const CancellationToken&) { return CloudDownloads::removeDownloads(selection); },
        [this](std::optional<QStringList> lines) {
            if (isTornDown)
                return;
            if (!lines) {
                Beep::beep();
                return;
            }
            reloadLocation();
            reportCloudFailures(CloudDownloads::removalFailuresTitle, *lines);
        });
}

void BrowserWindowController::reportCloudFailures(const QString& title, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    Alert alert;
    alert.messageText = title;
    alert.informativeText = lines.join(QLatin1Char('\n'));
    SheetPresenter::shared().begin(window(), alert, {});
}

} // namespace qs
