#pragma once

#include "views/SelectionInfo.h"

#include <QIcon>
#include <QWidget>

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;

namespace qs {

class TruncatingLabel;

// The panel under the sidebar that draws a SelectionInfo: an icon, the title and subtitle, and
// the rows as a grid of labels and wrapping values. Names and values are plain text. Main
// thread only.
class SelectionInfoView : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconPoints = 32;

    explicit SelectionInfoView(QWidget* parent = nullptr);

    // Sets the icon; the texts and the grid change only when the summary differs from the one
    // shown, so the repeated refreshes of an unchanged selection rebuild nothing.
    void show(const SelectionInfo& info, const QIcon& icon);
    using QWidget::show;
    // Shows what is known of a summary while the rest is read: as show(), but the rows shown
    // before stay, blank, so the panel keeps its height until show() gives the whole summary.
    void showPending(const SelectionInfo& info, const QIcon& icon);

    // The height the rows take at that width; while a summary is pending, at least the height
    // the panel had when it began.
    int heightForWidth(int width) const override;

    const std::optional<SelectionInfo>& info() const { return m_info; }
    const QIcon& icon() const { return m_icon; }
    const std::vector<QLabel*>& valueLabels() const { return m_valueLabels; }
    // The label of each row shown, in order (beside valueLabels()).
    std::vector<QLabel*> rowLabels() const;
    QString titleText() const;
    QString subtitleText() const;
    bool subtitleShown() const;

private:
    struct GridRow {
        QLabel* label;
        QLabel* value;
    };
    GridRow makeGridRow(int row);
    void apply(const SelectionInfo& info, const QIcon& icon, bool keepHeight);

    QLabel* m_iconView;
    TruncatingLabel* m_titleLabel;
    TruncatingLabel* m_subtitleLabel;
    QGridLayout* m_grid;
    // Every row the grid has held; the first ones show the summary's rows, the others hide.
    std::vector<GridRow> m_gridRows;
    std::vector<QLabel*> m_valueLabels;
    std::optional<SelectionInfo> m_info;
    QIcon m_icon;
    int m_heldHeight = 0;
};

} // namespace qs
