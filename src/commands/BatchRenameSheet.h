#pragma once

#include "commands/BatchRenameSheetModel.h"
#include "operations/BatchRename.h"
#include "platform/foundation/LatestTask.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace qs {

class BatchRenamePreviewModel;

// The sheet that renames several items by one rule, with a preview of every new name and
// every conflict while the rule is typed. It renames nothing itself: Rename hands the plan to
// onApply. Its decisions live in BatchRenameSheetModel; this class shows them.
//
// Planning reads the disk (whether a new name is taken), so every change of the controls
// plans in the background and the newest request wins. Until its plan arrives the preview,
// the summary and the button still show the plan before, and Rename does nothing: whatever it
// applies is the plan of the controls as they are. Main thread only.
class BatchRenameSheet : public QObject {
    Q_OBJECT
public:
    using ApplyHandler = std::function<void(const BatchRename::Plan&)>;

    // The panel becomes a window-modal dialog of sheetParent (application-modal without one).
    BatchRenameSheet(std::vector<FileURL> sources, QWidget* sheetParent,
                     BatchRename::ExistenceProbe exists = FileMoves::entryExists);
    ~BatchRenameSheet() override;

    // Shows the panel, without waiting for it to end.
    void begin();

    const std::vector<FileURL>& sources() const { return *sources_; }
    QDialog* panel() const { return panel_; }
    // The plan of the last refresh that arrived, and whether it is that of the controls now.
    const BatchRename::Plan& plan() const { return plan_; }
    bool isPlanCurrent() const { return planCurrent_; }

    BatchRenameSheetModel::Controls controls() const;
    BatchRename::Rule rule() const { return BatchRenameSheetModel::rule(controls()); }

    // The actions of the controls.
    void kindChanged();
    void fieldsChanged();
    void apply();
    void cancel();
    // Plans again for the controls as they are now.
    void refresh();

    // Called once, with the plan, when the user renames.
    ApplyHandler onApply;

    QComboBox* kindPopup() const { return kindPopup_; }
    QLineEdit* firstField() const { return firstField_; }
    QLineEdit* secondField() const { return secondField_; }
    QLabel* firstLabel() const { return firstLabel_; }
    QLabel* secondLabel() const { return secondLabel_; }
    QWidget* firstRow() const { return firstRow_; }
    QWidget* secondRow() const { return secondRow_; }
    QWidget* caseStyle() const { return caseStyle_; }
    QAbstractButton* caseSegment(int index) const;
    QCheckBox* matchCase() const { return matchCase_; }
    QCheckBox* includeExtension() const { return includeExtension_; }
    QTableView* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    QPushButton* renameButton() const { return renameButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void build();
    QWidget* buildFieldRow(QLabel* label, QLineEdit* field, const QString& identifier);
    QWidget* buildCaseStyle();
    QWidget* buildTable();
    QWidget* buildBottomRow();
    struct PlannedPreview {
        BatchRename::Plan plan;
        BatchRenameSheetModel::Summary summary;
    };
    void planArrived(PlannedPreview planned);
    void showSummary();
    void endSheet();

    std::shared_ptr<const std::vector<FileURL>> sources_;
    BatchRename::ExistenceProbe exists_;
    QPointer<QDialog> panel_;
    QComboBox* kindPopup_ = nullptr;
    QLabel* firstLabel_ = nullptr;
    QLineEdit* firstField_ = nullptr;
    QLabel* secondLabel_ = nullptr;
    QLineEdit* secondField_ = nullptr;
    QWidget* caseStyle_ = nullptr;
    QButtonGroup* caseButtons_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* includeExtension_ = nullptr;
    QTableView* table_ = nullptr;
    BatchRenamePreviewModel* preview_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QWidget* firstRow_ = nullptr;
    QWidget* secondRow_ = nullptr;
    BatchRename::Plan plan_;
    BatchRenameSheetModel::Summary summaryLine_; // of plan_
    bool planCurrent_ = false;
    bool ended_ = false;
    LatestTask planning_ {QStringLiteral("batch rename plan")};
};

} // namespace qs
