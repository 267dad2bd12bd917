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
    static constexpr int labelColumnWidth = 72;

    explicit SelectionInfoView(QWidget* parent = nullptr);

    // Sets the icon; the texts and the grid change only when the summary differs from the one
    // shown, so the repeated refreshes of an unchanged selection rebuild nothing.
    void show(const SelectionInfo& info, const QIcon& icon);
    using QWidget::show;

    const std::optional<SelectionInfo>& info() const { return m_info; }
    const QIcon& icon() const { return m_icon; }
    const std::vector<QLabel*>& valueLabels() const { return m_valueLabels; }
    QString titleText() const;
    QString subtitleText() const;
    bool subtitleShown() const;

private:
    QLabel* m_iconView;
    TruncatingLabel* m_titleLabel;
    TruncatingLabel* m_subtitleLabel;
    QGridLayout* m_grid;
    std::vector<QLabel*> m_valueLabels;
    std::optional<SelectionInfo> m_info;
    QIcon m_icon;
};

} // namespace qs
