/*
 * Draws the two kinds of sidebar row: a node row with icon, title and eject button, and a section
 * title on a capsule. For a node row, configure stores what to show, applyColors colours it and
 * placeSubviews lays it out; a resize repeats only the layout. The eject button is handled apart:
 * set onEject first, then call updateEjectButton, since configure changes neither the handler nor
 * the button's visibility. Icons come tinted from one cache shared by the node cells.
 */
#include "search/SidebarCellView.h"

#include "platform/appkit/PlainText.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/SystemFont.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace qs {

namespace {

// The colour of icons of rows that have no tint of their own.
const QColor sidebarIconCyan(50, 173, 230);
constexpr int sidebarLabelPointSize = 13;
constexpr int sidebarHeaderPointSize = 11;
constexpr int sidebarIconPixels = 16;

// The symbol drawn in one colour: its shape filled with the colour. Made once per symbol,
// colour and size: cells are configured for every row drawn, and loading an icon reads and
// decodes image files.
QPixmap sidebarTintedSymbol(const QString& name, const QColor& color, int size, qreal ratio)
{
    static QHash<QString, QPixmap> made;
    // The key holds all four values that change the pixels; without the ratio, a cell on a 2x
    // screen could get the 1x pixmap.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba()).arg(size).arg(ratio);
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QPixmap pixmap = Symbols::icon(name).pixmap(QSize(size, size), ratio);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        // SourceIn keeps the symbol's transparency and takes the colour from the fill, so soft
        // edges stay soft. The painter works in logical units: at ratio 2, 32 pixels are filled as
        // 16.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), color);
    }
    // A null pixmap is stored too, so an icon that cannot be drawn is not looked up again for each
    // row.
    made.insert(key, pixmap);
    return pixmap;
}

} // namespace

SidebarCellView::SidebarCellView()
    : symbol(new QLabel(this))
    , label(new QLabel(this))
    , ejectButton(new QToolButton(this))
{
    setObjectName(identifier);
    symbol->setAlignment(Qt::AlignCenter);
    label->setFont(SystemFont::sized(label->font(), sidebarLabelPointSize));
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ejectButton->setAutoRaise(true);
    ejectButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ejectButton->setToolTip(QStringLiteral("Eject"));
    ejectButton->setAccessibleName(QStringLiteral("Eject"));
    ejectButton->setFocusPolicy(Qt::NoFocus);
    ejectButton->hide();
    // Goes through ejectClicked, which reads onEject at the time of the click, so a new handler
    // needs no new connection.
    connect(ejectButton, &QToolButton::clicked, this, [this] { ejectClicked(); });
    applyColors();
}

void SidebarCellView::configure(const QString& name, const QString& symbolName, std::optional<QColor> newTint)
{
    m_symbolName = symbolName;
    tint = std::move(newTint);
    symbol->setAccessibleName(symbolName);
    // Long titles end in an ellipsis within the space the title has.
    label->setProperty("fullText", PlainText::displayName(name));
    applyColors();
    placeSubviews();
}

void SidebarCellView::updateEjectButton()
{
    ejectButton->setVisible(bool(onEject));
    labelTrailing = onEject ? trailingWithEject : trailingWithoutEject;
    placeSubviews();
}

QColor SidebarCellView::iconColor() const
{
    // A tint wins even over emphasis: a tinted icon keeps its colour in a selected row.
    if (tint)
        return *tint;
    return m_emphasized ? palette().color(QPalette::HighlightedText) : sidebarIconCyan;
}

void SidebarCellView::applyColors()
{
    const QColor base = m_emphasized ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, base);
    label->setPalette(colors);
    const qreal ratio = devicePixelRatioF();
    if (!m_symbolName.isEmpty())
        symbol->setPixmap(sidebarTintedSymbol(m_symbolName, iconColor(), sidebarIconPixels, ratio));
    ejectButton->setIcon(QIcon(sidebarTintedSymbol(QStringLiteral("eject.fill"), base, ejectSize - 4, ratio)));
}

void SidebarCellView::setEmphasized(bool emphasized)
{
    m_emphasized = emphasized;
    applyColors();
}

void SidebarCellView::ejectClicked()
{
    if (onEject)
        onEject();
}

QRect SidebarCellView::ejectRect(const QRect& cell)
{
    // The + 1 terms make up for right() and center() counting the last pixel as inside: a 200 by
    // 28 cell gives x 180 and y 6, leaving 6 above and below.
    return QRect(cell.right() + 1 - ejectInset - ejectSize, cell.center().y() - ejectSize / 2 + 1, ejectSize, ejectSize);
}

void SidebarCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSubviews();
}

void SidebarCellView::placeSubviews()
{
    const int middle = height() / 2;
    symbol->setGeometry(0, middle - iconSize / 2, iconSize, iconSize);
    const int labelLeft = iconSize + iconToLabel;
    // A cell 200 wide with the eject button gives 200 - 24 - 25 = 151, so the title ends at 176, 4
    // before the button. The max prevents a negative width in a narrow cell.
    const int labelWidth = std::max(0, width() + labelTrailing - labelLeft);
    label->setGeometry(labelLeft, 0, labelWidth, height());
    // Cut from the stored full title, not from the shown text, so a widened cell gets its lost
    // letters back.
    label->setText(label->fontMetrics().elidedText(label->property("fullText").toString(), Qt::ElideRight, labelWidth));
    ejectButton->setGeometry(ejectRect(rect()));
}

SidebarHeaderCellView::SidebarHeaderCellView() : label(new QLabel(this))
{
    setObjectName(identifier);
    label->setFont(SystemFont::sized(label->font(), sidebarHeaderPointSize, QFont::Bold));
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
}

QRect SidebarHeaderCellView::glassRect() const
{
    // The label starts at x 8, so the capsule starts at 0; its bottom lies 2 above the cell's.
    return label->geometry().adjusted(-8, -2, 8, 2);
}

void SidebarHeaderCellView::setTitle(const QString& title)
{
    label->setText(title);
    placeLabel();
}

void SidebarHeaderCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLabel();
}

void SidebarHeaderCellView::placeLabel()
{
    // The title sits 8 points in from the leading edge and 4 points above the bottom, and
    // stops at least 16 points before the trailing edge.
    const QSize wanted = label->sizeHint();
    const int width = std::min(wanted.width(), std::max(0, this->width() - 8 - 16));
    label->setGeometry(8, height() - 4 - wanted.height(), width, wanted.height());
}

void SidebarHeaderCellView::paintEvent(QPaintEvent*)
{
    // The capsule: corners of half its height.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glass = glassRect();
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(glass, glass.height() / 2, glass.height() / 2);
}

} // namespace qs
