// The Settings window: its build (eight labelled rows), its refresh from the stored settings
// and the actions of its controls.
#include "settings/SettingsWindowController.h"

#include "operations/FullDiskAccess.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"
#include "platform/appkit/WidgetSheets.h"
#include "platform/appkit/Workspace.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Tasks.h"
#include "settings/FolderViewSettings.h"
#include "settings/ViewPreferencesStore.h"
#include "update/AppUpdateChecker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qs {

namespace {

// The row labels' column, the gaps between and around the rows.
constexpr int settingsLabelWidth = 120;
constexpr int settingsRowSpacing = 10;
constexpr int settingsRowsSpacing = 12;
constexpr int settingsMargin = 20;
constexpr int settingsAccessSpacing = 6;
constexpr int settingsFolderGroupSpacing = 8;
constexpr int settingsColumnsSpacing = 14;
constexpr int settingsAccessFontSize = 11;
constexpr int settingsAccessTextWidth = 300;

// A label that shows a long path with its middle left out, so both the start and the
// folder's own name stay visible; the whole path is its tool tip.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    void setFullText(const QString& text)
    {
        fullText_ = text;
        setTextFormat(Qt::PlainText);
        setToolTip(PlainText::toolTip(text));
        elide();
    }

protected:
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, std::max(width(), 1))); }

    QString fullText_;
};

QLabel* settingsRowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(settingsLabelWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QWidget* settingsGroup(QBoxLayout* layout, std::initializer_list<QWidget*> members, int spacing)
{
    auto* group = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* member : members)
        layout->addWidget(member);
    group->setLayout(layout);
    return group;
}

void useSecondaryLabelColour(QLabel* label)
{
    label->setForegroundRole(QPalette::PlaceholderText);
}

} // namespace

SettingsWindowController::SettingsWindowController(
    AppUpdateChecker& checker, Defaults& defaults, AccessProbe accessProbe)
    : window(std::make_unique<QWidget>(nullptr, Qt::Window))
    , startupPopup(new QComboBox)
    , folderLabel(new MiddleElidedLabel)
    , chooseButton(new QPushButton(QStringLiteral("Choose…")))
    , iconPopup(new QComboBox)
    , dateColumn(new QCheckBox(QStringLiteral("Date Modified")))
    , sizeColumn(new QCheckBox(QStringLiteral("Size")))
    , folderSettingsCheckbox(new QCheckBox(QStringLiteral("Use Finder’s folder settings (.DS_Store)")))
    , updatesCheckbox(new QCheckBox(QStringLiteral("Check for updates automatically")))
    , accessLabel(new QLabel)
    , accessButton(new QPushButton(QStringLiteral("Show Folder Holding the Trash…")))
    , updates(checker)
    , defaults_(defaults)
    , accessProbe_(accessProbe ? std::move(accessProbe) : AccessProbe(&SettingsWindowController::homeTrashIsListable))
{
    build();
    refresh();
}

SettingsWindowController::~SettingsWindowController() = default;

bool SettingsWindowController::homeTrashIsListable()
{
    // The Trash this program moves items to; a ".Trash" in the home folder never exists here
    // and would always answer that access is on.
    return FullDiskAccess::isGranted(Trash::current().locations().homeTrash.appendingPathComponent(std::string("files")));
}

void SettingsWindowController::build()
{
    QWidget& content = *window;
    content.setWindowTitle(QStringLiteral("Settings"));
    content.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Closing hides the window (it is not deleted), and a hidden Settings window alone must
    // not end the application.
    content.setAttribute(Qt::WA_QuitOnClose, false);
    // Escape hides it; Ctrl+W is the Window menu's Close, whose keys work in every window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &content);
    connect(escape, &QShortcut::activated, &content, &QWidget::hide);

    startupPopup->addItems({QStringLiteral("Reopen windows and tabs from last time"),
        QStringLiteral("Open a window at Home"), QStringLiteral("Open a window at a chosen folder")});
    startupPopup->setAccessibleName(QStringLiteral("When Quillery opens"));
    useSecondaryLabelColour(folderLabel);

    for (ViewPreferences::IconSize size : ViewPreferences::allIconSizes()) {
        QString title = ViewPreferences::iconSizeName(size);
        title[0] = title[0].toUpper();
        iconPopup->addItem(title);
    }
    iconPopup->setAccessibleName(QStringLiteral("Default icon size"));

    auto* resetButton = new QPushButton(QStringLiteral("Reset View Settings"));
    resetButton->setObjectName(QStringLiteral("resetViewButton"));

    accessLabel->setFont(SystemFont::sized(accessLabel->font(), settingsAccessFontSize));
    // The text names the folder holding the Trash, a path of the user's.
    accessLabel->setTextFormat(Qt::PlainText);
    accessLabel->setWordWrap(true);
    accessLabel->setMaximumWidth(settingsAccessTextWidth);
    useSecondaryLabelColour(accessLabel);

    QWidget* accessGroup = settingsGroup(new QVBoxLayout, {accessLabel, accessButton}, settingsAccessSpacing);
    static_cast<QBoxLayout*>(accessGroup->layout())->setAlignment(accessButton, Qt::AlignLeft);
    // The text's width is capped on its group, not only on the label: a row measures the
    // height of its members at the width it gives them, and a vertical stack passes its whole
    // width to the label, which would then count fewer lines than it shows at its cap, and the
    // window would be made too short for the second line and the button.
    accessGroup->setMaximumWidth(settingsAccessTextWidth);
    QWidget* folderGroup = settingsGroup(new QHBoxLayout, {chooseButton, folderLabel}, settingsFolderGroupSpacing);
    static_cast<QBoxLayout*>(folderGroup->layout())->setStretchFactor(folderLabel, 1);
    QWidget* columnsGroup = settingsGroup(new QHBoxLayout, {dateColumn, sizeColumn}, settingsColumnsSpacing);
    static_cast<QBoxLayout*>(columnsGroup->layout())->addStretch();

    const std::pair<QString, QWidget*> rows[] = {
        {QStringLiteral("At launch:"), startupPopup},
        {QString(), folderGroup},
        {QStringLiteral("Icon size:"), iconPopup},
        {QStringLiteral("List columns:"), columnsGroup},
        {QStringLiteral("Folders:"), folderSettingsCheckbox},
        {QStringLiteral("Updates:"), updatesCheckbox},
        {QStringLiteral("Access:"), accessGroup},
        {QString(), resetButton},
    };
    auto* stack = new QVBoxLayout(&content);
    stack->setContentsMargins(settingsMargin, settingsMargin, settingsMargin, settingsMargin);
    stack->setSpacing(settingsRowsSpacing);
    for (const auto& [title, control] : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(settingsRowSpacing);
        QLabel* label = settingsRowLabel(title);
        // The access text wraps: its label stands by the first line.
        if (control == accessGroup)
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        row->addWidget(label, 0, control == accessGroup ? Qt::AlignTop : Qt::Alignment());
        // The access text takes the room up to its cap, the rest of its row stays empty.
        const bool fills = control == folderGroup || control == columnsGroup;
        row->addWidget(control, fills || control == accessGroup ? 1 : 0);
        if (!fills)
            row->addStretch();
        stack->addLayout(row);
    }
    content.setFixedWidth(contentWidth);
    connectActions(resetButton);
}

void SettingsWindowController::connectActions(QPushButton* resetButton)
{
    // activated and clicked come from the user only, never from refresh() setting the controls.
    connect(startupPopup, &QComboBox::activated, this, [this] { startupChanged(); });
    connect(chooseButton, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(iconPopup, &QComboBox::activated, this, [this] { iconSizeChanged(); });
    connect(dateColumn, &QCheckBox::clicked, this, [this] { columnsChanged(dateColumn); });
    connect(sizeColumn, &QCheckBox::clicked, this, [this] { columnsChanged(sizeColumn); });
    connect(accessButton, &QPushButton::clicked, this, [this] { openPrivacySettings(); });
    connect(folderSettingsCheckbox, &QCheckBox::clicked, this, [this] { folderSettingsChanged(); });
    connect(updatesCheckbox, &QCheckBox::clicked, this, [this] { updatesChanged(); });
    connect(resetButton, &QPushButton::clicked, this, [this] { resetView(); });
}

SettingsForm SettingsWindowController::storedForm() const
{
    return SettingsForm::read(ViewPreferencesStore::load(defaults_), FolderViewSettings::isEnabled(defaults_),
        updates.checksAutomatically(), m_accessGranted, updates.settings().hasSource());
}

void SettingsWindowController::probeAccess()
{
    // The probe opens and reads a folder, which may sit on a slow mount: in the background.
    // Only the newest probe's answer is shown.
    const int serial = ++m_accessProbeSerial;
    Tasks::shared().run(
        this, [probe = accessProbe_](const CancellationToken&) { return probe(); },
        [this, serial](bool granted) {
            if (serial != m_accessProbeSerial)
                return;
            m_accessGranted = granted;
            const SettingsForm form = storedForm();
            accessLabel->setText(form.accessText());
            fitHeight();
        });
}

void SettingsWindowController::refresh()
{
    probeAccess();
    const SettingsForm form = storedForm();
    startupPopup->setCurrentIndex(form.startupIndex);
    static_cast<MiddleElidedLabel*>(folderLabel)->setFullText(form.folderPath);
    chooseButton->setEnabled(form.chooseEnabled);
    iconPopup->setCurrentIndex(form.iconSizeIndex);
    dateColumn->setChecked(form.dateColumnOn);
    sizeColumn->setChecked(form.sizeColumnOn);
    folderSettingsCheckbox->setChecked(form.folderSettingsOn);
    updatesCheckbox->setChecked(form.updatesOn);
    updatesCheckbox->setEnabled(form.updatesEnabled);
    accessLabel->setText(form.accessText());
    fitHeight();
}

void SettingsWindowController::fitHeight()
{
    // The rows decide the height at the fixed width; the access text wraps to one or two lines.
    // A new access text has so far told only its own group, which would pass its new height
    // up to the rows when its layout request comes, after this measure: it does so now.
    accessLabel->parentWidget()->layout()->activate();
    QLayout& rows = *window->layout();
    rows.activate();
    const int height = rows.hasHeightForWidth() ? rows.totalHeightForWidth(contentWidth) : rows.totalSizeHint().height();
    window->setFixedHeight(height);
}

void SettingsWindowController::startupChanged()
{
    const int index = startupPopup->currentIndex();
    if (index == SettingsForm::folderIndex) {
        // A folder already stored stays; otherwise nothing is stored until one is chosen.
        if (ViewPreferencesStore::load(defaults_).startup.kind == ViewPreferences::Startup::Kind::folder)
            refresh();
        else
            chooseFolder();
        return;
    }
    ViewPreferences preferences = ViewPreferencesStore::load(defaults_);
    preferences.startup = SettingsForm::startupAt(index);
    ViewPreferencesStore::save(preferences, defaults_, true);
    refresh();
}

void SettingsWindowController::chooseFolder()
{
    // The chooser answers later; by then the controller may be gone.
    QPointer<SettingsWindowController> self(this);
    WidgetSheets::shared().chooseFolder(window.get(), QStringLiteral("Choose"),
        [self](const std::optional<FileURL>& folder) {
            if (self)
                self->folderChosen(folder);
        });
}

void SettingsWindowController::folderChosen(const std::optional<FileURL>& folder)
{
    if (folder && SettingsForm::canStoreAsLaunchFolder(*folder)) {
        ViewPreferences preferences = ViewPreferencesStore::load(defaults_);
        preferences.startup = ViewPreferences::Startup::folder(QString::fromStdString(folder->path()));
        ViewPreferencesStore::save(preferences, defaults_, true);
    } else if (folder) {
        refuseLaunchFolder(*folder);
    }
    // A cancelled or refused choice puts the pop-up back on what is stored.
    refresh();
}

void SettingsWindowController::refuseLaunchFolder(const FileURL& folder)
{
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = QStringLiteral("The folder “%1” can’t be opened at launch.")
                            .arg(folder.lastPathComponentDisplay());
    alert.informativeText
        = QStringLiteral("Its name can’t be stored as text. Rename the folder, or choose another one.");
    WidgetSheets::shared().showAlert(window.get(), alert, {});
}

void SettingsWindowController::iconSizeChanged()
{
    const std::optional<ViewPreferences::IconSize> size = SettingsForm::iconSizeAt(iconPopup->currentIndex());
    if (!size)
        return;
    ViewPreferences preferences = ViewPreferencesStore::load(defaults_);
    preferences.iconSize = *size;
    ViewPreferencesStore::save(preferences, defaults_, true);
}

void SettingsWindowController::columnsChanged(QAbstractButton* clicked)
{
    // Writing both boxes would put back a column the list header hid while this window was
    // open; only the clicked one says what the user wants now.
    const QString column = clicked == dateColumn ? QStringLiteral("date")
        : clicked == sizeColumn                  ? QStringLiteral("size")
                                                 : QString();
    if (column.isEmpty())
        return;
    ViewPreferences preferences = ViewPreferencesStore::load(defaults_);
    preferences.setColumn(column, !clicked->isChecked());
    ViewPreferencesStore::save(preferences, defaults_, true);
}

void SettingsWindowController::openPrivacySettings()
{
    // The folder by its bytes, whatever its name.
    const FileURL holder = Trash::current().locations().homeTrash.deletingLastPathComponent().asDirectory(true);
    if (onShowFolder) {
        onShowFolder(holder);
        return;
    }
    Workspace::shared().open(holder, this, [](const std::optional<WorkspaceOpenFailure>&) { });
}

void SettingsWindowController::folderSettingsChanged()
{
    defaults_.set(FolderViewSettings::enabledKey, folderSettingsCheckbox->isChecked());
}

void SettingsWindowController::updatesChanged()
{
    updates.defaults().set(AppUpdateChecker::checksKey, updatesCheckbox->isChecked());
}

void SettingsWindowController::resetView()
{
    defaults_.remove(ViewPreferencesStore::defaultsKey);
    NotificationCenter::defaultCenter().post(quillStackViewPreferencesDidChange);
    refresh();
}

} // namespace qs
