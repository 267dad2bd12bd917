// The info window: built from a report made in the background, placed beside the pane that
// asked, measuring folder sizes while it is open.
#include "info/InfoWindowController.h"

#include "info/ImmutableFlag.h"
#include "model/IconCache.h"
#include "model/RootVolumeName.h"
#include "model/ThumbnailCache.h"
#include "platform/appkit/SystemFont.h"
#include "platform/desktop/DesktopApplications.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/Symbols.h"
#include "platform/foundation/ByteCountFormatter.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qs {

namespace {

// The width of the header's title, beside the icon and the size text.
constexpr int infoTitleWidth = 172;

// The widths depend on one another: 330 less the column's two margins of 16 leaves 298 for the
// content, and 298 less a section body's inset of 16 leaves 282. Change one and the margins in
// build and addCollapsible must follow.
constexpr int infoWindowWidth = 330;
constexpr int infoContentWidth = 298;
constexpr int infoBodyWidth = 282;
constexpr int lockedFontPoints = 12;

// The open windows by selection key. The map does not own the controllers: present adds each one,
// and windowWillClose removes it before the controller deletes itself.
std::map<std::string, InfoWindowController*>& openControllers()
{
    static std::map<std::string, InfoWindowController*> controllers;
    return controllers;
}

// Keys whose report is still being built.
std::set<std::string>& pendingKeys()
{
    // A key is added in showKeyed and taken out in readReport when the report arrives or fails.
    // Until then a second request for the same items is dropped, so one selection does not open
    // two windows.
    static std::set<std::string> keys;
    return keys;
}

// The open window of "/" is titled with the root volume's name: when its label arrives after
// the window opened, the title follows.
void observeRootVolumeName()
{
    // Left to the process's end: the notification centre may be gone before static objects.
    static const ObserverToken* const observer = new ObserverToken(NotificationCenter::defaultCenter().addObserver(
        RootVolumeName::didChange, [](const Notification&) {
            // The called method leaves the map alone, so the loop may run over it directly, and it
            // returns at once for windows that do not show "/".
            for (const auto& [key, controller] : openControllers())
                controller->showRootVolumeName();
        }));
    (void)observer;
}

// The top left corner given to the window placed last, kept for as long as the process runs. It is
// empty until a window has been placed and after resetPlacement.
std::optional<QPoint>& lastPlacement()
{
    static std::optional<QPoint> point;
    return point;
}

// The store given through the seams, or the standard one. It is looked up on each call, so a store
// set later takes effect at once.
Defaults& infoDefaults()
{
    Defaults* given = InfoWindowController::seams().defaults;
    return given ? *given : Defaults::standard();
}

// The collapsed titles as stored, or nothing when the key is absent.
std::optional<QSet<QString>> storedCollapsed()
{
    // An absent key and an empty array differ: absent means that nothing was ever stored and the
    // defaults apply, empty means that every section is expanded.
    const auto array = infoDefaults().arrayValue(InfoWindowController::collapsedSectionsKey);
    if (!array)
        return std::nullopt;
    QSet<QString> titles;
    // Entries that are not strings are skipped rather than spoiling the whole list.
    for (const DefaultsValue& value : *array)
        if (const QString* title = value.get<QString>())
            titles.insert(*title);
    return titles;
}

// The label is made without a parent; the layout the caller adds it to gives it one. Secondary
// text is coloured through a palette role, so it follows a change of theme.
QLabel* infoLabel(const QString& text, int pointSize, bool secondary)
{
    auto* label = new QLabel(text);
    // Names and values from disk are shown as typed, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(SystemFont::sized(label->font(), pointSize));
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The width is a maximum: a short text may take less, a longer one wraps and grows downwards. The
// text can be selected with the mouse for copying.
QLabel* wrappingLabel(const QString& text, int pointSize, int maximumWidth)
{
    QLabel* label = infoLabel(text, pointSize, false);
    label->setWordWrap(true);
    label->setMaximumWidth(maximumWidth);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The lines `text` takes at `width`, broken between words and, in a word wider than the
// width, between characters.
QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has no length until it is given a width, so this must come before its text is cut
        // out. The next createLine goes on where this line ended.
        line.setLineWidth(width);
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

// The header's title in at most three lines of `width`: a longer name is shortened in its
// middle, and a name without blanks is broken between characters, so it stays beside the
// size text rather than running under it.
QString titleLines(const QString& title, const QFont& font, int width)
{
    constexpr int mostLines = 3;
    const auto shortened = [&](qsizetype kept) {
        // The number of characters kept is split between both ends, with the odd one at the front:
        // 5 kept of "abcdefghij" gives "abc…ij". When all are kept the title is returned whole,
        // without the ellipsis.
        return kept >= title.size() ? title : title.left(kept - kept / 2) + QStringLiteral("…") + title.right(kept / 2);
    };
    qsizetype low = 0;
    qsizetype high = title.size();
    // A binary search for the most characters that still fit in three lines. Everything up to low
    // is taken to fit and everything above high is not. For a title of 20 characters that fits, it
    // tries 10, 15, 18, 19 and 20, and so ends with the whole title.
    while (low < high) {
        // Rounded up so that the search ends: with low 4 and high 5 it tries 5, whereas rounding
        // down would try 4 again and again.
        const qsizetype kept = (low + high + 1) / 2;
        if (wrappedLines(shortened(kept), font, width).size() <= mostLines)
            low = kept;
        else
            high = kept - 1;
    }
    QStringList lines = wrappedLines(shortened(low), font, width);
    // A blank where a line breaks is not drawn.
    for (QString& line : lines)
        while (line.endsWith(u' '))
            line.chop(1);
    return lines.join(u'\n');
}

} // namespace

// Replacements for the report's sources, the defaults store, the measurement and the lock setter.
// One left unset means that the real one is used.
InfoWindowController::Seams& InfoWindowController::seams()
{
    static Seams given;
    return given;
}

// After this the next window is placed beside its pane again instead of a step from the last one.
void InfoWindowController::resetPlacement()
{
    lastPlacement().reset();
}

std::optional<QPoint> InfoWindowController::lastTopLeft()
{
    return lastPlacement();
}

const QSet<QString>& InfoWindowController::collapsedByDefault()
{
    static const QSet<QString> titles {QStringLiteral("Name & Extension"), QStringLiteral("Comments")};
    return titles;
}

// A stored list replaces the defaults as a whole and is not merged with them, so a default title
// missing from it counts as expanded.
bool InfoWindowController::isCollapsed(const QString& title)
{
    return storedCollapsed().value_or(collapsedByDefault()).contains(title);
}

// The paths are standardized and sorted, so the same items chosen in another order find the same
// window: "/b" with "/a" and "/a" with "/b" give one key.
std::string InfoWindowController::selectionKey(const std::vector<FileURL>& urls)
{
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const FileURL& url : urls)
        paths.push_back(url.standardized().path());
    std::sort(paths.begin(), paths.end());
    std::string key;
    for (size_t index = 0; index < paths.size(); ++index) {
        // A path cannot contain a null byte, so joining with it keeps different selections from
        // running together into one key.
        if (index > 0)
            key.push_back('\0');
        key += paths[index];
    }
    return key;
}

const std::map<std::string, InfoWindowController*>& InfoWindowController::open()
{
    return openControllers();
}

// Returns nullptr both when no window was asked for and while the report for one is still being
// made.
QWidget* InfoWindowController::windowFor(const std::vector<FileURL>& urls)
{
    const auto found = openControllers().find(selectionKey(urls));
    return found == openControllers().end() ? nullptr : found->second->window();
}

// Returns before any window exists. The key is made first, then showKeyed looks for an open window
// or a pending request, readReport gathers the facts and present builds the window. The pane is
// held by a guarded pointer, as it may be closed meanwhile.
void InfoWindowController::show(const std::vector<FileURL>& urls, QWidget* beside)
{
    if (urls.empty())
        return;
    // Sorting the paths of a large selection takes a while: the key is made in the background.
    QPointer<QWidget> besideGuard(beside);
    Tasks::shared().run(
        qApp, [urls](const CancellationToken&) { return selectionKey(urls); },
        [urls, besideGuard](std::string key) { showKeyed(std::move(key), urls, besideGuard); });
}

void InfoWindowController::showKeyed(std::string key, const std::vector<FileURL>& urls, QPointer<QWidget> beside)
{
    // An open window is brought to the front as it is; its facts are not read again.
    if (const auto found = openControllers().find(key); found != openControllers().end()) {
        found->second->window_->raise();
        found->second->window_->activateWindow();
        return;
    }
    // This claims the key as well as testing it. From here each path must lead to readReport,
    // whose callbacks release the key; otherwise the items could not be shown again.
    if (!pendingKeys().insert(key).second)
        return;
    // With sources given through the seams the desktop's entries are not waited for.
    if (seams().sources) {
        readReport(std::move(key), urls, beside);
        return;
    }
    // The application that opens an item is named from the desktop's entries: the first
    // report after launch waits for their read.
    DesktopApplications::shared().whenLoaded(qApp, [key = std::move(key), urls, beside]() mutable {
        readReport(std::move(key), urls, beside);
    });
}

void InfoWindowController::readReport(std::string key, const std::vector<FileURL>& urls, QPointer<QWidget> beside)
{
    // Reading the facts of many items, or of one on a stalled mount, must not hold the
    // interface: the report is made in the background and the window opens when it arrives.
    auto sources = seams().sources ? seams().sources() : FileInfoReport::Facts::Sources::system();
    // The name is known on the main thread only, so it is copied into the sources before they go
    // to the background.
    sources.rootVolumeName = RootVolumeName::current();
    QPointer<QWidget> besideGuard(beside);
    // Success and failure both take the key out of the pending set, or later requests for these
    // items would be ignored.
    Tasks::shared().run(
        qApp,
        [urls, sources](const CancellationToken&) { return FileInfoReport::make(urls, sources); },
        [key, urls, besideGuard](std::optional<FileInfoReport> report) {
            // Released before the report is looked at, so an empty report frees the key too.
            pendingKeys().erase(key);
            if (report)
                present(key, urls, std::move(*report), besideGuard);
        },
        [key](std::exception_ptr) { pendingKeys().erase(key); });
}

// Keeps the report but makes no widgets: present creates the window and then calls build.
InfoWindowController::InfoWindowController(std::string key, std::vector<FileURL> urls, FileInfoReport report)
    : key_(std::move(key)), urls_(std::move(urls)), report_(std::move(report))
{
}

// The window has no parent and does not delete itself on closing, so it is deleted here, and its
// child widgets go with it.
InfoWindowController::~InfoWindowController()
{
    if (measurement_)
        measurement_->cancel();
    delete window_;
}

// Makes a controller that owns itself: nothing holds it but the map of open windows, and it lives
// until windowWillClose schedules its deletion.
void InfoWindowController::present(std::string key, std::vector<FileURL> urls, FileInfoReport report, QPointer<QWidget> beside)
{
    observeRootVolumeName();
    auto* controller = new InfoWindowController(std::move(key), std::move(urls), std::move(report));
    auto* window = new QWidget(nullptr, Qt::Window);
    // Closing must not destroy the window by itself: the controller's destructor does that, after
    // the measurement has been cancelled.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(controller->report_.title + QStringLiteral(" Info"));
    window->setObjectName(QStringLiteral("InfoWindow"));
    window->resize(infoWindowWidth, 500);
    // This is how the controller learns that the window closes, whether by its title bar, Escape
    // or a call to close.
    window->installEventFilter(controller);
    // Escape closes it; Ctrl+W is the Window menu's Close, whose keys work in every window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    // Set before build, which does nothing without a window.
    controller->window_ = window;
    controller->build();
    // Filed under key_, since the parameter was moved into the controller above.
    openControllers()[controller->key_] = controller;

    // Placement in the top-down frame: the first window 40 inside the pane's top right corner,
    // later ones one title bar below and right of the last, back to the screen's top left when
    // they would leave it. (A Wayland compositor places windows itself and ignores this.)
    std::optional<QPoint> target;
    // The step is one title bar, at least 22, because a window not yet shown may have no frame to
    // measure. With a step of 30, a window after one at (100, 80) goes to (130, 110).
    if (lastPlacement()) {
        const int titleBar = std::max(22, window->frameGeometry().height() - window->geometry().height());
        target = *lastPlacement() + QPoint(titleBar, titleBar);
    } else if (beside) {
        // For a pane at x 200 that is 1000 wide, the left edge is 200 + 1000 - 330 - 40 = 830,
        // which leaves 40 between the two right edges.
        const QRect frame = beside->frameGeometry();
        target = QPoint(frame.x() + frame.width() - infoWindowWidth - 40, frame.y() + 40);
    }
    if (target) {
        QScreen* screen = beside ? beside->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // On an area 1920 wide starting at 0, a window at x 1600 would end at 1930, so it
            // starts over at the top left.
            const QRect area = screen->availableGeometry();
            // A tall window may reach below the screen (its height is fitted later); one that
            // starts off the screen or sticks out at its right starts over at the top left.
            if (!area.contains(*target) || target->x() + window->width() > area.x() + area.width())
                target = area.topLeft();
        }
        window->move(*target);
        // This records where the window was put, not where the user drags it later, so the next
        // step counts from here.
        lastPlacement() = target;
    }
    window->show();
    // Last, because a measurement writes into the labels that build has made.
    controller->startMeasuring();
}

// Called for each open window but acts in a window showing just "/". The lines are worked out
// again for the new name, with the font the label already has.
void InfoWindowController::showRootVolumeName()
{
    if (urls_.size() != 1 || !urls_.front().isRoot() || !window_)
        return;
    report_.title = PlainText::displayName(RootVolumeName::current());
    window_->setWindowTitle(report_.title + QStringLiteral(" Info"));
    if (auto* title = window_->findChild<QLabel*>(QStringLiteral("title")))
        title->setText(titleLines(report_.title, title->font(), infoTitleWidth));
}

// Fills the window from the report, once. The header and the sections set the label members that
// the measurement and the lock box use later, and the height is fitted at the end, when everything
// counts towards it.
void InfoWindowController::build()
{
    if (!window_)
        return;
    column_ = new QWidget;
    stack_ = new QVBoxLayout(column_);
    stack_->setContentsMargins(16, 14, 16, 16);
    stack_->setSpacing(10);
    stack_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    stack_->addWidget(makeHeader());
    if (!report_.tags.isEmpty()) {
        QLabel* tags = wrappingLabel(QStringLiteral("Tags: ") + report_.tags.join(QStringLiteral(", ")), 12, infoContentWidth);
        tags->setForegroundRole(QPalette::PlaceholderText);
        tags->setObjectName(QStringLiteral("tags"));
        stack_->addWidget(tags);
    }
    for (const FileInfoReport::Section& section : report_.sections) {
        addSeparator();
        addSection(section);
        // The preview follows Open With. Without a default application the report has no such
        // section, so the preview goes after Comments instead and is still added once.
        if (section.title == QStringLiteral("Open With")
            || (section.title == QStringLiteral("Comments") && !report_.defaultApp))
            addPreviewSection();
    }
    // Takes up the spare height, so the sections stay together at the top when the window is
    // taller than they are.
    stack_->addStretch(1);

    auto* scroll = new QScrollArea(window_);
    scroll->setObjectName(QStringLiteral("InfoScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the column, so it is deleted along with the window.
    scroll->setWidget(column_);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // The smallest and the largest width are the same, so the user can change the height but not
    // the width.
    window_->setMinimumSize(infoWindowWidth, 200);
    window_->setMaximumWidth(infoWindowWidth);
    fitHeight();
}

// Of the 298 the icon takes 48, the title 172 and two gaps 8 each, which leaves 62 for the size
// text.
QWidget* InfoWindowController::makeHeader()
{
    auto* header = new QWidget;
    header->setFixedWidth(infoContentWidth);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(48, 48);
    const QIcon image = urls_.size() == 1 ? IconCache::icon(urls_.front()) : Symbols::icon(QStringLiteral("doc.on.doc"));
    icon->setPixmap(image.pixmap(48, 48));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = wrappingLabel(report_.title, 13, infoTitleWidth);
    title->setObjectName(QStringLiteral("title"));
    // Made bold before the lines are worked out, since bold text is wider and would break
    // elsewhere.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The line breaks come from titleLines. The label's own wrapping breaks between words and
    // would let a long name without blanks run on.
    title->setWordWrap(false);
    title->setText(titleLines(report_.title, bold, infoTitleWidth));
    // A screen reader gets the full name, without the added line breaks or the ellipsis.
    title->setAccessibleName(report_.title);
    texts->addWidget(title);
    QLabel* subtitle = infoLabel(report_.headerSubtitle.value_or(QString()), 11, true);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setMaximumWidth(172);
    subtitle->setVisible(report_.headerSubtitle.has_value());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    // Kept in a member because a folder or a selection starts with no size here; showSize fills it
    // in when the measurement is complete.
    headerSizeLabel_ = infoLabel(report_.headerSize.value_or(QString()), 13, false);
    headerSizeLabel_->setObjectName(QStringLiteral("headerSize"));
    headerSizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    headerSizeLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(headerSizeLabel_, 0, Qt::AlignTop);
    return header;
}

void InfoWindowController::addSeparator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(infoContentWidth);
    stack_->addWidget(line);
}

void InfoWindowController::addSection(const FileInfoReport::Section& section)
{
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // The body takes one of three forms: the application with its icon, a single free text across
    // the width, or a grid of labels and values.
    if (section.title == QStringLiteral("Open With") && report_.defaultApp) {
        rows->addWidget(appRow(*report_.defaultApp));
    } else if (section.rows.size() == 1 && section.rows.front().label.isEmpty()) {
        rows->addWidget(wrappingLabel(section.rows.front().value, 12, infoBodyWidth));
    } else {
        rows->addWidget(grid(section.rows));
    }
    // This tests whether the flag could be read, not whether it is set: an unlocked item gets an
    // unchecked box, an item whose flag is unknown gets none.
    if (section.title == QStringLiteral("General") && report_.isLocked && urls_.size() == 1) {
        lockedBox_ = new QCheckBox(QStringLiteral("Locked"));
        lockedBox_->setFont(SystemFont::sized(lockedBox_->font(), lockedFontPoints));
        lockedBox_->setChecked(*report_.isLocked);
        // clicked answers the user alone. With toggled, putting the box back after a failure would
        // start another attempt.
        connect(lockedBox_, &QCheckBox::clicked, this, [this] { toggleLocked(); });
        auto* holder = new QWidget;
        auto* inset = new QHBoxLayout(holder);
        // 112 is the grid's label column of 104 and its gap of 8, so the box lines up with the
        // values above it.
        inset->setContentsMargins(112, 4, 0, 0);
        inset->addWidget(lockedBox_);
        rows->addWidget(holder);
    }
    addCollapsible(section.title, body);
}

// The columns fill the body exactly: 104 for the label, a gap of 8 and 170 for the value make 282.
QWidget* InfoWindowController::grid(const std::vector<FileInfoReport::Row>& rows)
{
    auto* holder = new QWidget;
    auto* layout = new QGridLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setVerticalSpacing(4);
    layout->setHorizontalSpacing(8);
    layout->setColumnMinimumWidth(0, 104);
    for (int index = 0; index < int(rows.size()); ++index) {
        const FileInfoReport::Row& row = rows[size_t(index)];
        QLabel* label = infoLabel(row.label.isEmpty() ? QString() : row.label + QLatin1Char(':'), 12, true);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setFixedWidth(104);
        // A long owner's or group's name ("nobody (Me):") takes a second line rather than being cut.
        label->setWordWrap(true);
        QLabel* value = wrappingLabel(row.value, 12, 170);
        // A wrapping label's own idea of its width is narrower than the column: it is given
        // the column's whole width, and its height follows its lines.
        value->setMinimumWidth(170);
        layout->addWidget(label, index, 0, Qt::AlignRight | Qt::AlignTop);
        layout->addWidget(value, index, 1, Qt::AlignLeft | Qt::AlignTop);
        // The row is found by its label, so the report must go on naming it "Size"; otherwise the
        // measurement has no label to write its progress into.
        if (row.label == QStringLiteral("Size")) {
            value->setObjectName(QStringLiteral("sizeValue"));
            sizeValueLabel_ = value;
        }
    }
    return holder;
}

QWidget* InfoWindowController::appRow(const FileInfoReport::Facts::Application& application)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel;
    // The fixed size keeps the name in place even when the theme has no such icon and the picture
    // is blank.
    icon->setFixedSize(16, 16);
    icon->setPixmap(QIcon::fromTheme(application.iconName).pixmap(16, 16));
    row->addWidget(icon);
    row->addWidget(infoLabel(application.name, 12, false));
    row->addStretch(1);
    return holder;
}

// Adds a title row and, below it, a holder for the body. setSection finds both again by object
// name, the button by the bare title and the holder by "body:" and the title, so titles must be
// unique within a window.
void InfoWindowController::addCollapsible(const QString& title, QWidget* body)
{
    const bool collapsed = isCollapsed(title);
    auto* titleRow = new QWidget;
    titleRow->setObjectName(QStringLiteral("title:") + title);
    auto* row = new QHBoxLayout(titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* button = new QToolButton;
    button->setObjectName(title);
    button->setCheckable(true);
    // Checked means expanded, the opposite of the collapsed flag that is stored.
    button->setChecked(!collapsed);
    button->setAutoRaise(true);
    button->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    connect(button, &QToolButton::clicked, this, [this, title](bool expanded) { toggleSection(title, expanded); });
    row->addWidget(button);
    QLabel* label = infoLabel(title, 12, false);
    QFont semibold = label->font();
    semibold.setWeight(QFont::DemiBold);
    label->setFont(semibold);
    row->addWidget(label);
    row->addStretch(1);
    // Both the row and its label are watched, so a click anywhere beside the button works too. The
    // property tells eventFilter which section was meant.
    titleRow->installEventFilter(this);
    label->installEventFilter(this);
    label->setProperty("infoSectionTitle", title);
    titleRow->setProperty("infoSectionTitle", title);
    stack_->addWidget(titleRow);

    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("body:") + title);
    auto* inset = new QHBoxLayout(holder);
    inset->setContentsMargins(16, 0, 0, 0);
    inset->addWidget(body);
    // The holder is hidden rather than the body, so the inset goes with it and no gap remains.
    holder->setVisible(!collapsed);
    stack_->addWidget(holder);
}

void InfoWindowController::addPreviewSection()
{
    // A preview is for one item that is not being measured, such as a file or a volume. A package
    // is measured like a folder but is shown as one thing, so it gets a preview all the same.
    if (urls_.size() != 1 || !(report_.measures.empty() || report_.isPackageItem))
        return;
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("preview"));
    image->setFixedSize(infoBodyWidth, 220);
    image->setAlignment(Qt::AlignCenter);
    const double scale = window_ ? window_->devicePixelRatioF() : 2.0;
    // A thumbnail may arrive after the window has closed; the guarded pointer is then null and the
    // picture is dropped.
    QPointer<QLabel> weakImage(image);
    const auto showImage = [weakImage](const QImage& picture) {
        if (!weakImage)
            return;
        QPixmap pixmap = QPixmap::fromImage(picture);
        // The limit is in the picture's own pixels: at a ratio of 2 the label's 282 by 220 allows
        // 564 by 440. A larger picture is scaled down in proportion; a smaller one is not
        // enlarged.
        const QSize limit = weakImage->size() * pixmap.devicePixelRatio();
        if (pixmap.width() > limit.width() || pixmap.height() > limit.height())
            pixmap = pixmap.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        weakImage->setPixmap(pixmap);
    };
    const auto cached = ThumbnailCache::thumbnail(urls_.front(), 256, scale, [showImage](std::optional<QImage> made) {
        if (made)
            showImage(*made);
    });
    // Without a cached thumbnail the item's icon fills the place until one is made, and stays if
    // none can be.
    if (cached)
        showImage(*cached);
    else
        image->setPixmap(IconCache::icon(urls_.front()).pixmap(128, 128));
    addSeparator();
    addCollapsible(QStringLiteral("Preview"), image);
}

// Fits the window to its content, between 200 and the screen's height less 60. With 1080
// available, content of 1500 gives 1020, content of 900 gives 900 and content of 120 gives 200.
// What does not fit is scrolled.
void InfoWindowController::fitHeight()
{
    if (!window_)
        return;
    column_->adjustSize();
    const int fitting = column_->sizeHint().height();
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().height() - 60 : 740;
    const QPoint topLeft = window_->pos();
    window_->resize(infoWindowWidth, std::max(200, std::min(fitting, limit)));
    // Puts the corner back where it was, so that the window grows and shrinks at its lower edge.
    window_->move(topLeft);
}

// Shows or hides one section here and stores the choice for windows opened later. Other open
// windows stay as they are.
void InfoWindowController::setSection(const QString& title, bool collapsed)
{
    if (QWidget* body = column_->findChild<QWidget*>(QStringLiteral("body:") + title))
        body->setVisible(!collapsed);
    if (auto* button = column_->findChild<QToolButton*>(title)) {
        // setChecked does not emit clicked, so this does not lead back into toggleSection.
        button->setChecked(!collapsed);
        button->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    }
    // The first change starts from the defaults and stores them with it: expanding Comments with
    // nothing stored yet leaves "Name & Extension" in the list.
    QSet<QString> titles = storedCollapsed().value_or(collapsedByDefault());
    if (collapsed)
        titles.insert(title);
    else
        titles.remove(title);
    QStringList sorted(titles.begin(), titles.end());
    // A set has no fixed order; sorting makes the same choice store the same array.
    std::sort(sorted.begin(), sorted.end());
    DefaultsArray array;
    for (const QString& entry : sorted)
        array.emplace_back(entry);
    infoDefaults().set(collapsedSectionsKey, DefaultsValue(std::move(array)));
    // After the visibility has changed, as the fitted height leaves out hidden bodies.
    fitHeight();
}

// The button has already changed its own state when it reports a click, so expanded is the state
// wanted.
void InfoWindowController::toggleSection(const QString& title, bool expanded)
{
    setSection(title, !expanded);
}

void InfoWindowController::sectionTitleClicked(const QString& title)
{
    auto* button = column_->findChild<QToolButton*>(title);
    if (!button)
        return;
    // A click on the title has not touched the button, so it still shows the old state: checked
    // means that the section is expanded now and is to be collapsed.
    setSection(title, button->isChecked());
}

bool InfoWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Close) {
        windowWillClose();
        // Not consumed: the window still has to handle its own close event.
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant title = watched->property("infoSectionTitle");
        if (title.isValid()) {
            sectionTitleClicked(title.toString());
            // Consumed, since a release passed on from the label could reach the title row, which
            // is watched as well, and toggle the section back.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Measures the report's folders in the background, showing partial sums as they come and the total
// at the end. It does nothing for an item whose size is already known.
void InfoWindowController::startMeasuring()
{
    if (report_.measures.empty())
        return;
    // Shared by the progress updates and the final result, and used on the main thread, so a plain
    // flag will do.
    auto flag = std::make_shared<MainFlag>();
    QPointer<InfoWindowController> self(this);
    auto measure = seams().measure;
    if (!measure)
        measure = [](const std::vector<FileURL>& roots, const FolderSize::Progress& progress,
                      const FolderSize::CancellationCheck& isCancelled) {
            return FolderSize::measure(roots, progress, isCancelled);
        };
    measuring_ = true;
    ++measurementsStarted_;
    measurement_ = Tasks::shared().run(
        this,
        [measure, roots = report_.measures, self, flag](const CancellationToken& token) {
            const FolderSize::Progress progress = [self, flag](const FolderSize::Total& partial) {
                // Progress is reported on the background thread, where widgets must not be
                // touched, so the update is queued to the main thread. It is addressed to the
                // application, which outlives the controller.
                QMetaObject::invokeMethod(
                    qApp,
                    [self, flag, partial] {
                        // An update queued before the end may run after it; without the flag it
                        // would write a partial sum over the total. The window may also have
                        // closed by then.
                        if (flag->isSet || !self || !self->sizeValueLabel_)
                            return;
                        self->sizeValueLabel_->setText(FolderSize::describe(partial, false));
                    },
                    Qt::QueuedConnection);
            };
            // The measurement asks this while it works, so cancelling on close can stop it early.
            return measure(roots, progress, [token] { return token.isCancelled(); });
        },
        [self, flag](FolderSize::Total total) {
            flag->isSet = true;
            if (!self)
                return;
            self->measuring_ = false;
            // A cancelled total is described in the same way as a partial one.
            self->showSize(FolderSize::describe(total, !total.cancelled), total);
        });
}

void InfoWindowController::showSize(const QString& text, const std::optional<FolderSize::Total>& total)
{
    if (sizeValueLabel_)
        sizeValueLabel_->setText(text);
    // The header takes a complete total alone; a partial one appears just in the Size row.
    if (total && !total->cancelled && headerSizeLabel_)
        headerSizeLabel_->setText(ByteCountFormatter::fileString(total->logicalBytes));
}

int InfoWindowController::setImmutable(const std::string& path, bool locked)
{
    return ImmutableFlag::set(path, locked);
}

// The box has already changed when this runs, so its state is the one asked for. The flag is set
// afterwards in the background, and the box is put back if that fails.
void InfoWindowController::toggleLocked()
{
    if (!lockedBox_ || urls_.empty())
        return;
    const bool locked = lockedBox_->isChecked();
    // Either setter returns 0 or an error number, which decides whether the box keeps its new
    // state.
    auto setter = seams().setLocked ? seams().setLocked : setImmutable;
    // The ioctl may wait on a slow mount: it runs in the background.
    Tasks::shared().run(
        this, [setter, path = urls_.front().path(), locked](const CancellationToken&) { return setter(path, locked); },
        [this, locked](int error) {
            if (error == 0 || !lockedBox_)
                return;
            lockedBox_->setChecked(!locked);
            Beep::beep();
        });
}

void InfoWindowController::windowWillClose()
{
    if (measurement_)
        measurement_->cancel();
    measuring_ = false;
    const auto found = openControllers().find(key_);
    // Removes the entry only if it is this controller's own, so one filed later under the same key
    // is left alone.
    if (found != openControllers().end() && found->second == this)
        openControllers().erase(found);
    // From here on the window's events no longer come to this controller, so a second close cannot
    // run this again.
    window_->removeEventFilter(this);
    window_->hide();
    // Deferred because the window is still handling its close event: the destructor deletes the
    // window, which must not happen before that event has returned.
    deleteLater();
}

} // namespace qs
