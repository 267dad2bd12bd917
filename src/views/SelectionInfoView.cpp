#include "views/SelectionInfoView.h"

#include "platform/appkit/PlainText.h"
#include "views/TruncatingLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qs {

namespace {

constexpr int infoPanelInset = 10;
constexpr int infoTitleFontPoints = 12;
constexpr int infoSmallFontPoints = 11;
constexpr int infoGridRowSpacing = 3;
constexpr int infoGridColumnSpacing = 6;

QFont infoFont(QFont font, int points, bool semibold = false)
{
    font.setPointSize(points);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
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
    m_icon = icon;
    m_iconView->setPixmap(icon.pixmap(iconPoints, iconPoints));
    if (m_info == info)
        return;
    m_info = info;
    m_titleLabel->setText(info.title);
    m_titleLabel->setToolTip(PlainText::toolTip(info.title));
    m_subtitleLabel->setText(info.subtitle.value_or(QString()));
    m_subtitleLabel->setVisible(info.subtitle && !info.subtitle->isEmpty());

    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_valueLabels.clear();
    int row = 0;
    for (const SelectionInfo::Row& entry : info.rows) {
        auto* label = new QLabel(entry.label, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(infoFont(label->font(), infoSmallFontPoints));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setFixedWidth(labelColumnWidth);
        useInfoSecondaryColor(label);
        auto* value = new QLabel(entry.value, this);
        value->setTextFormat(Qt::PlainText);
        value->setFont(infoFont(value->font(), infoSmallFontPoints));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_grid->addWidget(label, row, 0);
        m_grid->addWidget(value, row, 1);
        m_valueLabels.push_back(value);
        ++row;
    }
    updateGeometry();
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
