/*
 * Builds a centred symbol and title, and recolours the title whenever the appearance changes.
 * Callers fill both labels through the accessors.
 */
#include "browser/EmptyStateView.h"

#include "platform/appkit/Appearance.h"
#include "platform/appkit/SystemFont.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qs {

EmptyStateView::EmptyStateView() : m_symbol(new QLabel), m_title(new QLabel)
{
    // Transparent for the mouse: a click selects or drags in the file view behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_symbol->setFixedSize(symbolSize, symbolSize);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title->setFont(SystemFont::sized(m_title->font(), titlePointSize, QFont::Medium));
    // Text that looks like markup, such as a name containing tags, is shown literally.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    applyColors();
    // With this as context, the connection ends when the view is destroyed.
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { applyColors(); });
}

void EmptyStateView::applyColors()
{
    // Starts from the label's current palette, so only the text colour changes.
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, Appearance::shared().color(SystemColor::tertiaryLabel));
    m_title->setPalette(palette);
}

} // namespace qs
