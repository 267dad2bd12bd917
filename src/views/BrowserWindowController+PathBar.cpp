// The bottom bar of a pane: the crumbs of the shown folder (or the symbol and text of a search)
// with their folder menus, the switch to the typed-path field and back, the Go to Folder sheet,
// and the places of the status line, the Cancel button and the pane buttons.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "browser/ClickableBarView.h"
#include "model/IconCache.h"
#include "model/RootVolumeName.h"
#include "model/SystemApplications.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/FileViewerReveal.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/SystemFont.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "platform/foundation/WeakCallback.h"
#include "views/PathBarCrumbs.h"
#include "views/PathCrumbLayout.h"
#include "views/PathField.h"
#include "views/TruncatingLabel.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace qs {

namespace {

// The bar's height and the insets of what it holds, in points.
constexpr int pathBarHeight = 30;
constexpr int crumbsLeading = 14;
constexpr int typedPathInset = 10;
constexpr int paneControlsTrailing = 8;
constexpr int statusToPaneControls = 6;
// Used on both sides of the Stop button. A hidden button takes no width but both gaps stay, so the
// crumbs then end 8 + 8 = 16 points before the status text.
constexpr int statusToCrumbs = 8;
constexpr int crumbSpacing = 3;
constexpr int paneControlsSpacing = 2;
constexpr int barFontPoints = 11;
constexpr int crumbIconPoints = 14;
constexpr int chevronPoints = 8;

QFont barFont(const QFont& font, bool semibold)
{
    return SystemFont::sized(font, barFontPoints, semibold ? QFont::DemiBold : QFont::Normal);
}

// The secondary and tertiary label colours of the bar's palette.
QColor secondaryTextColor(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

// The parent owns the label. A layout it is added to owns only the layout item, so clearing a bar
// means deleting the widget and the item separately.
QLabel* symbolImage(const QString& symbol, int points, QWidget* parent)
{
    auto* image = new QLabel(parent);
    image->setPixmap(Symbols::icon(symbol).pixmap(points, points));
    image->setAccessibleName(QString());
    return image;
}

// Made without a parent: adding the button to the layout of paneControls gives it one. It starts
// explicitly hidden, so showing paneControls again, as endTypingPath does, does not bring it out;
// it has to be shown itself.
QPushButton* paneButton(const QString& symbol, const QString& text, const QString& name)
{
    auto* button = new QPushButton(Symbols::icon(symbol), QString());
    button->setObjectName(name);
    button->setFlat(true);
    button->setToolTip(PlainText::toolTip(text));
    button->setAccessibleName(text);
    button->setAccessibleDescription(text);
    button->hide();
    return button;
}

// Keeps the status text to at most half the bar: a longer one is shortened, so the crumbs
// keep the other half.
class StatusWidthLimit : public QObject {
public:
    // The bar is both the watched object and the QObject parent, so the filter needs no owner of
    // its own and goes away with the bar.
    StatusWidthLimit(QWidget* bar, QWidget* status) : QObject(bar), m_status(status) { bar->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The bar already has its new size when this event arrives, so width() is the current one:
        // a bar 601 points wide limits the status to 300. No limit is set before the first resize.
        if (event->type() == QEvent::Resize)
            m_status->setMaximumWidth(std::max(0, static_cast<QWidget*>(watched)->width() / 2));
        // The event is only observed. Returning true would keep it from the bar, and its layout
        // would not follow the new size.
        return false;
    }

private:
    QWidget* m_status;
};

// Compares the paths alone, not the URLs with their own ==, so two URLs that differ only in how
// they mark a directory still count as one folder.
bool crumbFolderSamePath(const FileURL& a, const FileURL& b)
{
    return a.path() == b.path();
}

bool isFavoriteFolder(const std::vector<SidebarItem>& favorites, const FileURL& folder)
{
    return std::any_of(favorites.begin(), favorites.end(),
        [&](const SidebarItem& item) { return crumbFolderSamePath(item.url, folder); });
}

// Collects the crumbs in layout order, which showsCrumbs matches against the folder chain position
// by position. The cast drops chevrons and the symbol and text of a search, so a bar that shows a
// search yields an empty list. The bar must already have its layout.
std::vector<PathCrumbButton*> crumbsIn(const QWidget* bar)
{
    std::vector<PathCrumbButton*> crumbs;
    const QLayout* layout = bar->layout();
    for (int index = 0; index < layout->count(); ++index)
        if (auto* crumb = qobject_cast<PathCrumbButton*>(layout->itemAt(index)->widget()))
            crumbs.push_back(crumb);
    return crumbs;
}

// Whether the bar shows exactly these folders under these names already. A reread of the shown
// folder (any file of it changed) then leaves the crumbs be, and an open crumb menu stays open.
bool showsCrumbs(const QWidget* bar, const std::vector<FileURL>& chain, const std::vector<QString>& names)
{
    const std::vector<PathCrumbButton*> crumbs = crumbsIn(bar);
    // Equal lengths are settled first because the loop indexes both lists by the same position. It
    // reads names the same way, so names needs one entry for each folder of the chain.
    if (crumbs.size() != chain.size())
        return false;
    // The name is compared as well as the path: when the root volume's label arrives, the root
    // crumb keeps its path and only its name changes, and the bar has to be rebuilt for that.
    for (size_t position = 0; position < chain.size(); ++position)
        if (!crumbFolderSamePath(crumbs[position]->folder, chain[position]) || crumbs[position]->name != names[position])
            return false;
    return true;
}

} // namespace

// Assembles the bar from widgets the controller already holds (pathBar, statusLabel,
// cancelOperationButton, paneControls, pathField) and connects them. It has to run before
// updatePathBar, which relies on the layout given to pathBar here. The bar is returned without a
// parent, so the caller has to place it.
QWidget* BrowserWindowController::makePathBar()
{
    auto* bar = new ClickableBarView;
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setFixedHeight(pathBarHeight);
    bar->setToolTip(QStringLiteral("Click to type a path"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);

    auto* separator = new QFrame(bar);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedHeight(1);
    separator->setForegroundRole(QPalette::Mid);

    // Crumbs from the left, then (from the right edge) the pane buttons, the status text and
    // the Stop button; the crumbs give way first, so they never cover the status.
    pathBar->setAccessibleName(QStringLiteral("Path to the current folder"));
    auto* crumbRow = new PathCrumbLayout(pathBar);
    crumbRow->setContentsMargins(0, 0, 0, 0);
    crumbRow->setSpacing(crumbSpacing);
    // With the Ignored policy and no minimum width, the crumbs' own size does not count: a deep
    // folder chain cannot widen the window and gets just the space the rest of the row leaves.
    pathBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathBar->setMinimumWidth(0);

    statusLabel->setFont(barFont(statusLabel->font(), false));
    // Text that happens to look like markup, such as a name with angle brackets, is shown
    // literally.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette statusPalette = statusLabel->palette();
    statusPalette.setColor(QPalette::WindowText, secondaryTextColor(statusPalette));
    statusLabel->setPalette(statusPalette);

    cancelOperationButton->setText(QStringLiteral("Stop"));
    cancelOperationButton->setFont(barFont(cancelOperationButton->font(), false));
    cancelOperationButton->setFlat(true);
    cancelOperationButton->setAccessibleName(QStringLiteral("Stop the file operation in progress"));
    cancelOperationButton->hide();

    // paneControls must come with a layout: it is used here without a check.
    paneControls->layout()->setContentsMargins(0, 0, 0, 0);
    paneControls->layout()->setSpacing(paneControlsSpacing);
    QPushButton* unpin = paneButton(QStringLiteral("pin.slash"),
        QStringLiteral("Unpin: Put This Pane Back in a Tab of Its Own"), QStringLiteral("unpinPaneButton"));
    QPushButton* close = paneButton(QStringLiteral("xmark"), QStringLiteral("Close This Pane"), QStringLiteral("closePaneButton"));
    // The click goes out as a named action with the button as its sender, the same route the rows
    // of a crumb's menu take.
    connect(unpin, &QPushButton::clicked, this,
        whileAlive(this, [unpin](BrowserWindowController& pane) { pane.tryToPerform(QStringLiteral("unpinPaneFromBar"), unpin); }));
    connect(close, &QPushButton::clicked, this,
        whileAlive(this, [close](BrowserWindowController& pane) { pane.tryToPerform(QStringLiteral("closePaneFromBar"), close); }));
    paneControls->layout()->addWidget(unpin);
    paneControls->layout()->addWidget(close);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(crumbsLeading, 0, paneControlsTrailing, 0);
    row->setSpacing(0);
    // The only stretch in the row: the crumbs take up the width left over by the fixed gaps, the
    // Stop button, the status text and the pane buttons.
    row->addWidget(pathBar, 1);
    row->addSpacing(statusToCrumbs);
    row->addWidget(cancelOperationButton);
    row->addSpacing(statusToCrumbs);
    row->addWidget(statusLabel, 0);
    new StatusWidthLimit(bar, statusLabel);
    row->addSpacing(statusToPaneControls);
    row->addWidget(paneControls);

    auto* typedPath = new QHBoxLayout;
    typedPath->setContentsMargins(typedPathInset, 0, typedPathInset, 0);
    typedPath->addWidget(pathField->field());

    auto* layout = new QGridLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without the top alignment the one-point line would be centred in the cell and run through
    // the middle of the bar.
    layout->addWidget(separator, 0, 0, Qt::AlignTop);
    // The crumb row and the typed path share one grid cell with the separator. Switching between
    // them is therefore a matter of hiding one set of widgets and showing the other; nothing is
    // moved or rebuilt.
    layout->addLayout(row, 0, 0);
    layout->addLayout(typedPath, 0, 0);
    // The bar starts out with the crumbs. editPath takes a hidden field to mean that no typing is
    // under way, so this state has to be right from the start.
    pathField->hide();

    bar->onClick = whileAlive(this, &BrowserWindowController::editPath);
    pathField->onCommit = whileAlive(this, [](BrowserWindowController& pane, const FileURL& url) {
        pane.endTypingPath();
        pane.navigate(url, true);
    });
    pathField->onCancel = whileAlive(this, &BrowserWindowController::endTypingPath);
    // The root crumb shows the fallback name until the root volume's label arrives.
    rootVolumeNameObserver = NotificationCenter::defaultCenter().addObserver(RootVolumeName::didChange,
        whileAlive(this, [](BrowserWindowController& pane, const Notification&) { pane.updatePathBar(); }));
    registerPathBarActions();
    return bar;
}

void BrowserWindowController::registerPathBarActions()
{
    // Menus name these actions with or without a sender.
    for (const char* action : {"editPath", "editPath:"})
        setActionHandler(QString::fromLatin1(action), [this](QObject*) { editPath(); });
    for (const char* action : {"showGoToFolder", "showGoToFolder:"})
        setActionHandler(QString::fromLatin1(action), [this](QObject*) { showGoToFolder(); });
    // The folder comes from the sender: crumbMenu stores it as the data of each row and passes the
    // row along. A sender that stands for no URL, or no sender at all, leaves the action without
    // effect.
    setActionHandler(QStringLiteral("copyCrumbPath:"), [this](QObject* sender) {
        if (const std::optional<FileURL> folder = ActionRouter::representedURL(sender))
            copyPaths({*folder});
    });
    setActionHandler(QStringLiteral("revealCrumbInFinder:"), [this](QObject* sender) {
        if (const std::optional<FileURL> folder = ActionRouter::representedURL(sender))
            revealCrumbInFinder(*folder);
    });
}

// Brings the bar in line with location. For a folder it first builds the wanted chain and names
// and compares them with what is shown; if they match, just the Add to Sidebar rows are refreshed.
// Otherwise the bar is emptied and filled again, with crumbs for a folder or a symbol and text for
// the other kinds. chain and names stay empty for those, whose cases return before the crumb loop.
void BrowserWindowController::updatePathBar()
{
    std::vector<FileURL> chain;
    std::vector<QString> names;
    if (location.kind() == Location::Kind::folder) {
        const QString rootName = RootVolumeName::current();
        chain = PathBarCrumbs::folderChain(directory);
        for (const FileURL& folder : chain)
            names.push_back(PathBarCrumbs::crumbName(folder, rootName));
        if (showsCrumbs(pathBar, chain, names)) {
            // Only what the favourites decide may have changed.
            for (PathCrumbButton* crumb : crumbsIn(pathBar))
                if (auto* menu = crumb->findChild<QMenu*>())
                    if (auto* add = menu->findChild<QAction*>(QStringLiteral("addCrumbToSidebar:")))
                        add->setEnabled(!isFavoriteFolder(favoriteItems, crumb->folder));
            return;
        }
    }
    // takeAt hands over the item but leaves its widget a child of pathBar, so both are deleted. A
    // crumb takes its menu with it, because the menu is its child.
    QLayout* crumbs = pathBar->layout();
    while (QLayoutItem* item = crumbs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    switch (location.kind()) {
    case Location::Kind::saved:
    {
        const SavedSearch& saved = *location.savedSearch();
        // The tag case is asked first, so a saved search that is both a tag and shared gets the
        // circle.
        const QString symbol = saved.tagCase() ? QStringLiteral("circle.fill")
            : saved.isShared()                 ? QStringLiteral("person.2")
                                               : QStringLiteral("folder.badge.gearshape");
        showQueryInPathBar(symbol, saved.title());
        return;
    }
    case Location::Kind::search:
        showQueryInPathBar(QStringLiteral("magnifyingglass"), location.searchQuery()->description());
        return;
    case Location::Kind::recents:
        showQueryInPathBar(QStringLiteral("clock"), QStringLiteral("Recents"));
        return;
    case Location::Kind::folder:
        break;
    }
    for (size_t position = 0; position < chain.size(); ++position) {
        const FileURL& folder = chain[position];
        // For a chain of three folders, position 2 is the last: it is semibold in the normal text
        // colour, while 0 and 1 are regular and secondary. Chevrons go before positions 1 and 2,
        // one fewer than the crumbs.
        const bool last = position + 1 == chain.size();
        if (position > 0) {
            QLabel* chevron = symbolImage(QStringLiteral("chevron.right"), chevronPoints, pathBar);
            chevron->setObjectName(QStringLiteral("crumbChevron"));
            crumbs->addWidget(chevron);
        }
        const QString& name = names[position];
        auto* crumb = new PathCrumbButton(folder, name, pathBar);
        crumb->setFont(barFont(crumb->font(), last));
        QPalette palette = crumb->palette();
        if (!last)
            palette.setColor(QPalette::ButtonText, secondaryTextColor(palette));
        crumb->setPalette(palette);
        crumb->setIcon(IconCache::icon(folder.asDirectory()));
        crumb->setIconSize(QSize(crumbIconPoints, crumbIconPoints));
        crumb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        crumb->setAutoRaise(true);
        crumb->setAccessibleName(name);
        crumb->setAccessibleDescription(QStringLiteral("Opens this folder. Open the actions menu for more."));
        QMenu* menu = crumbMenu(folder, name);
        // The window flags are passed along because setParent with a parent alone resets them, and
        // the menu would become a plain child inside the crumb instead of a popup. Being a child
        // also lets updatePathBar find the menu again.
        menu->setParent(crumb, menu->windowFlags());
        crumb->setContextMenuPolicy(Qt::CustomContextMenu);
        // The point arrives in the crumb's coordinates, while popup wants global ones. The menu is
        // the context object and a child of the crumb, so the two captured pointers are valid
        // whenever this runs.
        connect(crumb, &QWidget::customContextMenuRequested, menu,
            [crumb, menu](const QPoint& point) { menu->popup(crumb->mapToGlobal(point)); });
        connect(menu, &QMenu::aboutToHide, crumb, &PathCrumbButton::menuClosed);
        connect(crumb, &QToolButton::clicked, this,
            whileAlive(this, [crumb](BrowserWindowController& pane) { pane.pathComponentClicked(*crumb); }));
        crumbs->addWidget(crumb);
    }
}

// Adds to whatever the bar holds, so the old content must be gone first; updatePathBar clears it
// before calling.
void BrowserWindowController::showQueryInPathBar(const QString& symbolName, const QString& text)
{
    QLabel* symbol = symbolImage(symbolName, barFontPoints, pathBar);
    symbol->setObjectName(QStringLiteral("querySymbol"));
    // The label keeps only a pixmap, so the name of the symbol is kept beside it as a property.
    symbol->setProperty("symbolName", symbolName);
    pathBar->layout()->addWidget(symbol);
    // Shortened in the middle, so the beginning and the end of a long query stay readable.
    auto* label = new TruncatingLabel(Qt::ElideMiddle, pathBar);
    label->setObjectName(QStringLiteral("queryText"));
    label->setFont(barFont(label->font(), true));
    label->setText(text);
    pathBar->layout()->addWidget(label);
}

// The menu is returned without a parent and the caller has to take it over. Rows hold a copy of
// the folder, so the menu does not depend on the caller's FileURL.
QMenu* BrowserWindowController::crumbMenu(const FileURL& folder, const QString& name)
{
    auto* menu = new QMenu;
    // Each row stands for the folder (its URL, bytes and all) and sends its action to the pane.
    auto row = [&](const QString& title, const QString& action, bool enabled) {
        QAction* item = menu->addAction(PlainText::menuTitle(title));
        item->setData(QVariant::fromValue(folder));
        // The object name doubles as the key by which updatePathBar finds the Add to Sidebar row;
        // changing that action's name means changing it there too.
        item->setObjectName(action);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this,
            whileAlive(this, [item, action](BrowserWindowController& pane) { pane.tryToPerform(action, item); }));
    };
    row(QStringLiteral("Copy \"") + PlainText::menuName(name) + QStringLiteral("\" as Pathname"), QStringLiteral("copyCrumbPath:"), true);
    row(QStringLiteral("Show in Enclosing Folder"), QStringLiteral("revealCrumbInFinder:"), true);
    menu->addSeparator();
    row(QStringLiteral("Open in Terminal"), QStringLiteral("openCrumbInTerminal:"), true);
    row(QStringLiteral("Open in New Tab"), QStringLiteral("openInNewTab:"), true);
    row(QStringLiteral("Open in New Window"), QStringLiteral("openInNewWindow:"), true);
    menu->addSeparator();
    // This is the state at the time the menu is built. While the crumbs are kept, updatePathBar
    // renews it when the favourites change what applies.
    row(QStringLiteral("Add to Sidebar"), QStringLiteral("addCrumbToSidebar:"), !isFavoriteFolder(favoriteItems, folder));
    return menu;
}

void BrowserWindowController::pathComponentClicked(const PathCrumbButton& crumb)
{
    if (!crumb.folder.isEmpty())
        navigate(crumb.folder, true);
}

void BrowserWindowController::revealCrumbInFinder(const FileURL& folder)
{
    // Without another file viewer, a window of ours shows the folder selected in its parent.
    FileViewerReveal::reveal({folder}, this, whileAlive(this, [folder](BrowserWindowController& pane) {
        // The root has no parent to show, so it stands in for its own. For /Users/Shared the
        // window opens at /Users, with Shared passed on as the item to select.
        const FileURL parent = folder.isRoot() ? folder : folder.deletingLastPathComponent().asDirectory();
        BrowserWindowController& shown = pane.app.openBrowser(parent, AppDelegate::Placement::window, &pane);
        shown.navigate(parent, false, folder);
    }));
}

void BrowserWindowController::editPath()
{
    // A second click or menu command while a path is being typed must not call begin again, which
    // would start the typing over.
    if (!pathField->isHidden())
        return;
    pathBar->hide();
    statusLabel->hide();
    paneControls->hide();
    pathField->begin(directory);
}

// The counterpart of editPath, and also run by Go to Folder when no typing is under way, so each
// step has to be harmless when the crumbs are already showing.
void BrowserWindowController::endTypingPath()
{
    // Typing ends with Return or Escape in the field, whose keys then go back to the file view.
    if (pathField->hasFocus())
        giveKeysToFileView();
    // Comes after the focus check: once typing has ended, the field can no longer be relied on to
    // report that it had the keys.
    pathField->end();
    pathBar->show();
    statusLabel->show();
    paneControls->show();
}

void BrowserWindowController::showGoToFolder()
{
    constexpr QSize fieldSize {280, 24};
    auto* field = new QLineEdit;
    field->setFixedSize(fieldSize);
    field->setPlaceholderText(QStringLiteral("/path/to/folder"));
    field->setObjectName(QStringLiteral("goToFolderField"));
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("Go to Folder");
    alert.buttons = {QStringLiteral("Go"), QStringLiteral("Cancel")};
    alert.accessory = field;
    // The field goes to the sheet with the alert and may be destroyed with it. QPointer turns null
    // in that case, which the answer checks before reading the text.
    QPointer<QLineEdit> text = field;
    SheetPresenter::shared().begin(window(), std::move(alert),
        whileAlive(this, [text](BrowserWindowController& pane, const AlertResponse& response) {
            // Index 0 is Go, the first entry of alert.buttons; reordering the buttons would turn
            // this test round.
            if (response.buttonIndex() != 0 || !text)
                return;
            // A path being typed in the bar gives way to the folder chosen here, whose crumbs
            // then show, and whose items take the keys.
            pane.endTypingPath();
            // endTypingPath hands over the keys only if the bar's path field had them, so this is
            // done here for the case where it did not.
            pane.giveKeysToFileView();
            // Taken as typed: blanks are part of the name, and a relative text lies in the
            // shown folder.
            const QString typed = text->text();
            if (!PathField::namesAccount(typed)) {
                // Text that yields no URL leaves the pane where it is, without a message.
                if (const std::optional<FileURL> url = PathField::typedURL(typed, pane.directory))
                    pane.navigate(*url, true);
                return;
            }
            // The text and the shown folder are copied when Go is answered. The task thus touches
            // neither the field nor the pane, and a relative text still refers to that folder if
            // the pane moves on meanwhile.
            Tasks::shared().run(
                &pane, [typed, base = pane.directory](const CancellationToken&) { return PathField::typedURL(typed, base); },
                whileAlive(&pane, [](BrowserWindowController& shown, const std::optional<FileURL>& url) {
                    if (url)
                        shown.navigate(*url, true);
                }));
        }));
    // Set after begin, when the field has been handed to the sheet, so that typing can start
    // without a click.
    field->setFocus(Qt::OtherFocusReason);
}

// Returns before the pane has moved: navigate runs in the completion, with the URL that resolve
// returned rather than the one passed in.
void BrowserWindowController::goToPath(const FileURL& url)
{
    // Whether the item exists is asked off the main thread.
    Tasks::shared().run(
        this, [url](const CancellationToken&) { return SystemApplications::resolve(url); },
        [this](const FileURL& resolved) { navigate(resolved, true); });
}

} // namespace qs
