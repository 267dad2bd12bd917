// The pane's side of the update checker: the toolbar's update button and its alerts.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/BrowserWindowController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/Symbols.h"
#include "update/AppUpdateChecker.h"
#include "update/UpdateButtonPresentation.h"

namespace qs {

namespace {

// The symbol an update button shows, kept on the button itself (a new button has none).
constexpr const char* shownSymbolProperty = "quilleryUpdateSymbol";

} // namespace

void BrowserWindowController::registerUpdateButtonActions()
{
    setActionHandler(QStringLiteral("updateButtonClicked:"), [this](QObject*) { updateButtonClicked(); });
}

void BrowserWindowController::configureUpdateButton()
{
    if (!updateButton)
        return;
    const auto presentation = UpdateButtonPresentation::of(app.updates->state());
    if (!presentation)
        return;
    updateButton->setText(presentation->label);
    // Symbols are drawn afresh at every size on each call: progress reports, which change only
    // the texts, keep the symbol the button already shows.
    if (updateButton->property(shownSymbolProperty).toString() != presentation->symbol) {
        updateButton->setIcon(Symbols::icon(presentation->symbol));
        updateButton->setProperty(shownSymbolProperty, presentation->symbol);
    }
    updateButton->setToolTip(PlainText::toolTip(presentation->title));
    updateButton->setAccessibleName(presentation->title);
    updateButton->setEnabled(presentation->isEnabled);
}

void BrowserWindowController::refreshUpdateButton()
{
    auto* toolbar = qobject_cast<Toolbar*>(ownToolbar.data());
    if (!toolbar)
        return;
    const int index = toolbar->indexOf(ToolbarIdentifiers::update);
    if (UpdateButtonPresentation::of(app.updates->state())) {
        if (index < 0) {
            const int navigation = toolbar->indexOf(ToolbarIdentifiers::navigation);
            toolbar->insertItem(ToolbarIdentifiers::update, navigation < 0 ? 0 : navigation + 1);
        }
        configureUpdateButton();
    } else if (index >= 0) {
        toolbar->removeItem(index);
        updateButton = nullptr;
    }
}

void BrowserWindowController::updateButtonClicked()
{
    AppUpdateChecker& updates = *app.updates;
    const AppUpdateChecker::State state = updates.state();
    switch (state.kind) {
    case AppUpdateChecker::State::Kind::available:
        updates.fetch(state.manifest);
        break;
    case AppUpdateChecker::State::Kind::ready:
        // Quitting passes through the application's quit gate; the helper gives up if the
        // user keeps the application open.
        updates.install(state.file, state.manifest, [] {
            if (Application* application = Application::shared())
                application->terminate();
        });
        break;
    case AppUpdateChecker::State::Kind::failed:
        updates.refreshIfStale(true);
        break;
    default:
        break;
    }
}

void BrowserWindowController::showUpToDate()
{
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("Maplecot Quillery is up to date");
    alert.informativeText = app.updates->settings().runningVersion + QStringLiteral(" is the newest version available.");
    SheetPresenter::shared().begin(window(), alert, {});
}

void BrowserWindowController::showNoUpdateSource()
{
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("Maplecot Quillery cannot check for updates");
    alert.informativeText = QStringLiteral("This copy has no update source.");
    SheetPresenter::shared().begin(window(), alert, {});
}

} // namespace qs
