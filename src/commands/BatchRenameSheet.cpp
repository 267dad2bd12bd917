// The batch rename sheet's widgets: built once, filled from BatchRenameSheetModel's answers,
// and a preview model that makes the cells of visible rows only, so a plan of many thousand
// rows shows at once.
#include "commands/BatchRenameSheet.h"

#include "platform/appkit/PlainText.h"
#include "platform/appkit/SheetAttachment.h"
#include "platform/appkit/SystemFont.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

namespace {

// The sheet's size and spacing in points.
constexpr int renameSheetWidth = 560;
constexpr int renameSheetHeight = 480;
constexpr int renameSheetInset = 16;
constexpr int renameSheetStackSpacing = 10;
constexpr int renameSheetRowSpacing = 8;
constexpr int renameSheetFieldLabelWidth = 90;
constexpr int renameSheetPreviewRowHeight = 20;
constexpr int headingFontPoints = 13;
// Room for about ten rows of the preview, however small the sheet gets.
constexpr int renameSheetPreviewMinimumHeight = 220;

QColor batchRenameToneColor(BatchRenameSheetModel::Tone tone, const QPalette& palette)
{
    switch (tone) {
    case BatchRenameSheetModel::Tone::red:
        return QColor(Qt::red);
    case BatchRenameSheetModel::Tone::secondary:
        return palette.color(QPalette::PlaceholderText);
    case BatchRenameSheetModel::Tone::label:
        break;
    }
    return palette.color(QPalette::Text);
}

// The dialog's Escape (reject) is the sheet's Cancel.
class BatchRenamePanel : public QDialog {
public:
    BatchRenamePanel(QWidget* parent, std::function<void()> onCancel) : QDialog(parent), m_onCancel(std::move(onCancel)) { }
    // QDialog's own reject() is not called here, so Escape closes the panel only because
    // m_onCancel leads to cancel() and endSheet(), which ends it through done(). A callback that
    // did not do so would leave the panel open.
    void reject() override { m_onCancel(); }

private:
    std::function<void()> m_onCancel;
};

} // namespace

// The preview table's rows: one per plan row, the current name and the new one.
class BatchRenamePreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Stores the pointer without copying, so the plan must outlive the model's use of it. The
    // sheet passes the address of its own plan_ each time; the reset is what makes the table drop
    // its old rows and ask for the new ones, even though the pointer is the same.
    void setPlan(const BatchRename::Plan* plan)
    {
        beginResetModel();
        m_plan = plan;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_plan ? 0 : int(m_plan->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Current name") : QStringLiteral("New name");
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row past the end of the plan held now gets an empty answer instead of reading outside
        // rows.
        if (!m_plan || !index.isValid() || index.row() >= int(m_plan->rows.size()))
            return {};
        const BatchRename::Row& row = m_plan->rows[size_t(index.row())];
        if (index.column() == 0)
            return role == Qt::DisplayRole ? QVariant(BatchRenameSheetModel::currentNameText(row)) : QVariant();
        const BatchRenameSheetModel::Cell cell = BatchRenameSheetModel::newNameCell(row);
        switch (role) {
        case Qt::DisplayRole:
            return cell.text;
        case Qt::ForegroundRole:
            return batchRenameToneColor(cell.tone, QPalette());
        case Qt::ToolTipRole:
            return cell.toolTip.isEmpty() ? QVariant() : QVariant(PlainText::toolTip(cell.toolTip));
        case Qt::AccessibleTextRole:
            return cell.accessibleText;
        default:
            return {};
        }
    }

private:
    const BatchRename::Plan* m_plan = nullptr;
};

BatchRenameSheet::BatchRenameSheet(std::vector<FileURL> sources, QWidget* sheetParent, BatchRename::ExistenceProbe exists)
    : sources_(std::make_shared<const std::vector<FileURL>>(std::move(sources)))
    , exists_(std::move(exists))
    , panel_(new BatchRenamePanel(sheetParent, [this] { cancel(); }))
{
    build();
    // A panel taken down with its window leaves the sheet without widgets: no plan arrives
    // after that and nothing is applied.
    connect(panel_, &QObject::destroyed, this, [this] {
        ended_ = true;
        planning_.cancel();
    });
    // The widgets must exist before this call, because it reads the pop-up and sets labels, rows
    // and fields. It also starts the first plan, so a sheet that has not been shown yet already
    // plans for Replace Text with empty fields.
    kindChanged();
}

BatchRenameSheet::~BatchRenameSheet()
{
    planning_.cancel();
    // The panel goes in the destructor's body, while the members still exist: its preview model
    // points at plan_, and its destroyed signal runs the handler that sets ended_. If a parent
    // window has already deleted the panel, the QPointer is null and the delete does nothing.
    delete panel_.data();
}

void BatchRenameSheet::begin()
{
    panel_->setWindowModality(panel_->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    SheetAttachment::attach(panel_);
    panel_->open();
    firstField_->setFocus();
}

QAbstractButton* BatchRenameSheet::caseSegment(int index) const
{
    return caseButtons_->button(index);
}

BatchRenameSheetModel::Controls BatchRenameSheet::controls() const
{
    BatchRenameSheetModel::Controls values;
    // With nothing chosen the index is -1, which no Kind has; it is raised to 0, Replace Text. Any
    // other index converts straight to the enum, so 3 becomes numberFiles, and the pop-up's titles
    // must keep the enum's order.
    values.kind = BatchRenameSheetModel::Kind(std::max(0, kindPopup_->currentIndex()));
    values.first = firstField_->text();
    values.second = secondField_->text();
    values.caseSegment = std::max(0, caseButtons_->checkedId());
    values.matchCase = matchCase_->isChecked();
    values.includeExtension = includeExtension_->isChecked();
    return values;
}

void BatchRenameSheet::build()
{
    panel_->resize(renameSheetWidth, renameSheetHeight);

    auto* heading = new QLabel(BatchRenameSheetModel::heading(int(sources_->size())));
    heading->setFont(SystemFont::sized(heading->font(), headingFontPoints, QFont::Bold));

    kindPopup_ = new QComboBox;
    kindPopup_->addItems(BatchRenameSheetModel::kindTitles());
    kindPopup_->setAccessibleName(QStringLiteral("Rename rule"));
    // activated comes from the user's choice, also when the same entry is picked again, which then
    // clears the fields. Filling the pop-up above does not send it, so the constructor calls
    // kindChanged() itself.
    connect(kindPopup_, &QComboBox::activated, this, [this] { kindChanged(); });

    firstLabel_ = new QLabel;
    firstField_ = new QLineEdit;
    firstField_->setAccessibleName(QStringLiteral("Text for the rename rule"));
    secondLabel_ = new QLabel;
    secondField_ = new QLineEdit;
    secondField_->setAccessibleName(QStringLiteral("Second text for the rename rule"));
    // Every keystroke plans again; a change made by the sheet itself (a kind's reset) too.
    connect(firstField_, &QLineEdit::textChanged, this, [this] { fieldsChanged(); });
    connect(secondField_, &QLineEdit::textChanged, this, [this] { fieldsChanged(); });
    firstRow_ = buildFieldRow(firstLabel_, firstField_, QStringLiteral("first"));
    secondRow_ = buildFieldRow(secondLabel_, secondField_, QStringLiteral("second"));

    caseStyle_ = buildCaseStyle();

    matchCase_ = new QCheckBox(QStringLiteral("Match case"));
    includeExtension_ = new QCheckBox(QStringLiteral("Include file extension"));
    connect(matchCase_, &QCheckBox::toggled, this, [this] { fieldsChanged(); });
    connect(includeExtension_, &QCheckBox::toggled, this, [this] { fieldsChanged(); });
    auto* options = new QHBoxLayout;
    options->addWidget(matchCase_);
    options->addWidget(includeExtension_);
    options->addStretch();

    // The layout belongs to the panel, so the widgets added to it become the panel's children and
    // are deleted with it. The sheet's raw widget pointers are valid only as long as the panel is.
    auto* main = new QVBoxLayout(panel_);
    main->setSpacing(renameSheetStackSpacing);
    main->setContentsMargins(renameSheetInset, renameSheetInset, renameSheetInset, renameSheetInset);
    main->addWidget(heading);
    main->addWidget(kindPopup_, 0, Qt::AlignLeft);
    main->addWidget(firstRow_);
    main->addWidget(secondRow_);
    main->addWidget(caseStyle_, 0, Qt::AlignLeft);
    main->addLayout(options);
    main->addWidget(buildTable(), 1);
    main->addWidget(buildBottomRow());
}

QWidget* BatchRenameSheet::buildFieldRow(QLabel* label, QLineEdit* field, const QString& identifier)
{
    auto* row = new QWidget;
    row->setObjectName(identifier);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(renameSheetRowSpacing);
    label->setFixedWidth(renameSheetFieldLabelWidth);
    layout->addWidget(label);
    layout->addWidget(field, 1);
    return row;
}

// Three text segments of which exactly one is on.
QWidget* BatchRenameSheet::buildCaseStyle()
{
    auto* control = new QWidget;
    control->setAccessibleName(QStringLiteral("Letter case"));
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caseButtons_ = new QButtonGroup(control);
    caseButtons_->setExclusive(true);
    const QStringList titles = BatchRenameSheetModel::caseStyleTitles();
    for (int index = 0; index < titles.size(); ++index) {
        auto* segment = new QToolButton;
        segment->setText(titles[index]);
        segment->setCheckable(true);
        segment->setChecked(index == 0);
        // The button ids are the segment indexes, so checkedId() can go into Controls::caseSegment
        // as it is: UPPERCASE has id 1, and the model maps segment 1 to CaseStyle::upper.
        caseButtons_->addButton(segment, index);
        layout->addWidget(segment);
    }
    connect(caseButtons_, &QButtonGroup::idClicked, this, [this] { fieldsChanged(); });
    return control;
}

QWidget* BatchRenameSheet::buildTable()
{
    table_ = new QTableView;
    preview_ = new BatchRenamePreviewModel(table_);
    preview_->setPlan(&plan_);
    table_->setModel(preview_);
    table_->setAccessibleName(QStringLiteral("Rename preview"));
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setWordWrap(false);
    table_->setShowGrid(false);
    table_->verticalHeader()->hide();
    // Fixed row heights keep a reload of many rows from measuring each one.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(renameSheetPreviewRowHeight);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The two columns share the table's width, half each, whatever the sheet's size: a name
    // longer than its half is shortened in the middle, never scrolled to.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setMinimumHeight(renameSheetPreviewMinimumHeight);
    return table_;
}

QWidget* BatchRenameSheet::buildBottomRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(renameSheetRowSpacing);
    summary_ = new QLabel;
    summary_->setTextFormat(Qt::PlainText);
    summary_->setMinimumWidth(0);
    // The label takes whatever width the buttons leave. If its text's width counted, a long
    // summary would push the panel wider; here it is cut off, and showSummary() puts the full line
    // in the tool tip.
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    // A push button in a dialog is autoDefault, and such a button becomes the default while it has
    // the focus. Turned off here, so Return still means Rename when Cancel has the focus.
    cancelButton_->setAutoDefault(false);
    renameButton_ = new QPushButton(QStringLiteral("Rename"));
    // Return presses Rename from anywhere in the sheet, the text fields included.
    renameButton_->setDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(renameButton_, &QPushButton::clicked, this, [this] { apply(); });
    layout->addWidget(summary_, 1);
    layout->addWidget(cancelButton_);
    layout->addWidget(renameButton_);
    return row;
}

void BatchRenameSheet::kindChanged()
{
    const BatchRenameSheetModel::Kind kind = BatchRenameSheetModel::Kind(std::max(0, kindPopup_->currentIndex()));
    const BatchRenameSheetModel::KindLayout shown = BatchRenameSheetModel::layout(kind);
    // A label without new text belongs to a row that is hidden for that kind, so the text it keeps
    // is not seen.
    if (shown.firstLabel)
        firstLabel_->setText(*shown.firstLabel);
    if (shown.secondLabel)
        secondLabel_->setText(*shown.secondLabel);
    firstRow_->setVisible(shown.firstRowShown);
    secondRow_->setVisible(shown.secondRowShown);
    caseStyle_->setVisible(shown.caseStyleShown);
    matchCase_->setVisible(shown.matchCaseShown);
    const BatchRenameSheetModel::Controls reset = BatchRenameSheetModel::choosingKind(controls(), kind);
    {
        // One plan for the whole change, not one per field.
        const QSignalBlocker firstQuiet(firstField_);
        const QSignalBlocker secondQuiet(secondField_);
        firstField_->setText(reset.first);
        secondField_->setText(reset.second);
    }
    refresh();
}

void BatchRenameSheet::fieldsChanged()
{
    refresh();
}

void BatchRenameSheet::refresh()
{
    // After the panel is destroyed renameButton_ and the other widget pointers dangle, so ended_
    // is tested before any of them is touched.
    if (ended_)
        return;
    // Marked stale before the task starts: from here until planArrived() both the disabled button
    // and the check in apply() hold back the plan on screen, which belongs to the earlier
    // controls.
    planCurrent_ = false;
    renameButton_->setEnabled(false);
    // The planning work gets no pointer to the sheet or its widgets: the rule and the check box
    // are read here, on the main thread. The source list is shared as const, so it stays alive in
    // the task even if the sheet is deleted, and no keystroke copies it.
    planning_.run(
        this,
        [sources = sources_, rule = rule(), includeExtension = includeExtension_->isChecked(),
         exists = exists_](const CancellationToken&) {
            // The summary compares every name too: it is made here, beside the plan.
            PlannedPreview planned {BatchRename::plan(*sources, rule, includeExtension, exists), {}};
            planned.summary = BatchRenameSheetModel::summary(planned.plan);
            return planned;
        },
        [this](PlannedPreview planned) { planArrived(std::move(planned)); });
}

void BatchRenameSheet::planArrived(PlannedPreview planned)
{
    // The plan and the summary made from it are replaced together, so the counts in the summary
    // and canRename describe the rows in plan_.
    plan_ = std::move(planned.plan);
    summaryLine_ = std::move(planned.summary);
    planCurrent_ = true;
    preview_->setPlan(&plan_);
    showSummary();
}

void BatchRenameSheet::showSummary()
{
    const BatchRenameSheetModel::Summary& line = summaryLine_;
    summary_->setText(line.text);
    QPalette palette = summary_->palette();
    palette.setColor(QPalette::WindowText, batchRenameToneColor(line.tone, panel_->palette()));
    summary_->setPalette(palette);
    summary_->setToolTip(PlainText::toolTip(line.text));
    // The only place that enables Rename after refresh() disabled it; a plan with a problem or
    // without a change leaves it off.
    renameButton_->setEnabled(line.canRename);
}

void BatchRenameSheet::apply()
{
    // Checked here too because apply() is public and can be called without the button. If a letter
    // was typed and its plan is not back, planCurrent_ is false and the call does nothing. After a
    // first run ended_ is true, so onApply is called at most once.
    if (ended_ || !planCurrent_ || !summaryLine_.canRename)
        return;
    endSheet();
    // A copy: the handler may let this sheet go.
    const BatchRename::Plan applied = plan_;
    if (onApply)
        onApply(applied);
}

void BatchRenameSheet::cancel()
{
    // Cancel, Escape and a panel that is already gone all meet here; ended_ keeps endSheet() from
    // using a null panel_.
    if (ended_)
        return;
    endSheet();
}

void BatchRenameSheet::endSheet()
{
    ended_ = true;
    planning_.cancel();
    // The explicit QDialog::done does not pass through the overridden reject(), so cancel() is not
    // entered again. The result is Rejected after Rename as well: a caller must learn of a rename
    // from onApply, not from the dialog's result.
    panel_->QDialog::done(QDialog::Rejected);
}

} // namespace qs
