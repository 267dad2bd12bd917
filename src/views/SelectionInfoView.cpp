#include "views/SelectionInfoView.h"

#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"
#include "views/TruncatingLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace qs {

namespace {

constexpr int infoPanelInset = 10;
constexpr int infoTitleFontPoints = 12;
constexpr int infoSmallFontPoints = 11;
constexpr int infoGridRowSpacing = 3;
constexpr int infoGridColumnSpacing = 6;

QFont infoFont(const QFont& font, int points, bool semibold = false)
{
    return semibold ? SystemFont::sized(font, points, QFont::DemiBold) : SystemFont::sized(font, points);
}

void useInfoSecondaryColor(QWidget* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

} // namespace

SelectionInfoView::SelectionInfoView(QWidget* parent)
    : QWidget(parent)
    , m_iconView(new QLabel(this))
    , m_titleLabel(new TruncatingLabel(Qt::ElideMiddle, this))
    , m_subtitleLabel(new TruncatingLabel(Qt::ElideRight, this))
    , m_grid(new QGridLayout)
{
    setAccessibleName(QStringLiteral("Selection info"));
    m_iconView->setFixedSize(iconPoints, iconPoints);
    m_titleLabel->setFont(infoFont(m_titleLabel->font(), infoTitleFontPoints, true));
    m_subtitleLabel->setFont(infoFont(m_subtitleLabel->font(), infoSmallFontPoints));
    useInfoSecondaryColor(m_subtitleLabel);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subtitleLabel);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(m_iconView, 0, Qt::AlignVCenter);
    heading->addLayout(texts, 1);

    m_grid->setVerticalSpacing(infoGridRowSpacing);
    m_grid->setHorizontalSpacing(infoGridColumnSpacing);
    m_grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(infoPanelInset, infoPanelInset, infoPanelInset, infoPanelInset);
    layout->setSpacing(8);
    layout->addLayout(heading);
    layout->addLayout(m_grid);
}

void SelectionInfoView::show(const SelectionInfo& info, const QIcon& icon)
{
    if (m_heldHeight != 0) {
        m_heldHeight = 0;
        updateGeometry();
    }
    apply(info, icon, false);
}

void SelectionInfoView::showPending(const SelectionInfo& info, const QIcon& icon)
{
    // The height it has now, wrapped values included, is held until the whole summary comes:
    // blanks take one line each, and a panel that shrank for them would grow again a moment
    // later, laying out the whole sidebar twice.
    if (m_info && width() > 0)
        m_heldHeight = heightForWidth(width());
    apply(info, icon, true);
}

int SelectionInfoView::heightForWidth(int width) const
{
    return std::max(QWidget::heightForWidth(width), m_heldHeight);
}

void SelectionInfoView::apply(const SelectionInfo& info, const QIcon& icon, bool keepHeight)
{
    m_icon = icon;
    m_iconView->setPixmap(icon.pixmap(iconPoints, iconPoints));
    if (m_info == info)
        return;
    m_info = info;
    m_titleLabel->setText(PlainText::displayName(info.title));
    m_titleLabel->setToolTip(PlainText::toolTip(info.title));
    m_subtitleLabel->setText(info.subtitle.value_or(QString()));
    m_subtitleLabel->setVisible(info.subtitle && !info.subtitle->isEmpty());

    // The grid's rows are kept and given the new texts: stepping through a folder changes
    // the values of the same labels, and making the labels anew each time costs most of a step.
    m_valueLabels.clear();
    for (size_t index = 0; index < info.rows.size(); ++index) {
        if (index == m_gridRows.size())
            m_gridRows.push_back(makeGridRow(int(index)));
        const GridRow& row = m_gridRows[index];
        row.label->setText(info.rows[index].label);
        row.value->setText(info.rows[index].value);
        row.label->show();
        row.value->show();
        m_valueLabels.push_back(row.value);
    }
    // The labels' column is as wide as its longest label: every label shows whole, and the
    // values take the rest of the width.
    int widestLabel = 0;
    for (size_t index = 0; index < info.rows.size(); ++index) {
        const QLabel* label = m_gridRows[index].label;
        widestLabel = std::max(widestLabel, label->fontMetrics().horizontalAdvance(label->text()) + label->margin() * 2 + 1);
    }
    for (const GridRow& row : m_gridRows)
        row.label->setFixedWidth(widestLabel);
    // Rows beyond the summary's hide; while the rest is being read they stay, blank, so the
    // panel keeps its height (a change of height lays out the whole sidebar again).
    for (size_t index = info.rows.size(); index < m_gridRows.size(); ++index) {
        const GridRow& row = m_gridRows[index];
        if (keepHeight && !row.value->isHidden()) {
            // A blank that still takes a line: an empty label takes none.
            row.label->setText(QStringLiteral("\u00a0"));
            row.value->setText(QStringLiteral("\u00a0"));
        } else {
            row.label->hide();
            row.value->hide();
        }
    }
    // Measured anew now: the grid keeps the height it last measured for a width until it is
    // laid out, so the panel asked for its height before that would get the old rows' height,
    // and grow a frame later.
    m_grid->invalidate();
    updateGeometry();
}

SelectionInfoView::GridRow SelectionInfoView::makeGridRow(int row)
{
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(infoFont(label->font(), infoSmallFontPoints));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    useInfoSecondaryColor(label);
    auto* value = new QLabel(this);
    value->setTextFormat(Qt::PlainText);
    value->setFont(infoFont(value->font(), infoSmallFontPoints));
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_grid->addWidget(label, row, 0);
    m_grid->addWidget(value, row, 1);
    return {label, value};
}

std::vector<QLabel*> SelectionInfoView::rowLabels() const
{
    std::vector<QLabel*> labels;
    for (size_t index = 0; index < m_valueLabels.size(); ++index)
        labels.push_back(m_gridRows[index].label);
    return labels;
}

QString SelectionInfoView::titleText() const
{
    return m_titleLabel->text();
}

QString SelectionInfoView::subtitleText() const
{
    return m_subtitleLabel->text();
}

bool SelectionInfoView::subtitleShown() const
{
    return !m_subtitleLabel->isHidden();
}

} // namespace qs
