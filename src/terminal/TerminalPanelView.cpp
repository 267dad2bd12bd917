/*
 * Frames a session's terminal view with a header and a separator, and shows in the header what the
 * session's start waits for. The widgets are built once; afterwards startupChanged drives
 * showStartup, which reads the state back from the session. Clicks are handed to the two
 * callbacks, so the panel itself never restarts or ends the session. The session is held by plain
 * pointer and not owned: it must outlive the panel's use of it.
 */
#include "terminal/TerminalPanelView.h"

#include "platform/appkit/Appearance.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/Symbols.h"
#include "platform/appkit/SystemFont.h"
#include "terminal/TerminalSession.h"
#include "terminal/ThemedTerminalView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

namespace {

constexpr int headerSpacing = 6;
constexpr int headerLeftInset = 10;
constexpr int headerRightInset = 8;
constexpr int headerPointSize = 11;
constexpr int symbolSize = 14;

QToolButton* headerButton(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Symbols::icon(symbol));
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    // A click leaves the keyboard focus where it was, so typing can go on in the terminal.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TerminalPanelView::TerminalPanelView(const QString& title, const QString& symbol, TerminalSession* session,
    std::function<void()> onRestart, std::function<void()> onClose)
    : m_session(session)
    , m_onRestart(std::move(onRestart))
    , m_onCloseAction(std::move(onClose))
{
    setObjectName(QStringLiteral("terminalPanel"));
    auto* header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setSpacing(headerSpacing);
    row->setContentsMargins(headerLeftInset, 0, headerRightInset, 0);

    const QColor secondary = Appearance::shared().color(SystemColor::secondaryLabel);
    auto* image = new QLabel(header);
    image->setPixmap(Symbols::icon(symbol).pixmap(symbolSize, symbolSize));
    image->setAccessibleName(title);
    row->addWidget(image);
    auto* label = new QLabel(title, header);
    label->setFont(SystemFont::sized(label->font(), headerPointSize, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
    row->addWidget(label);
    m_startup = new QLabel(header);
    m_startup->setObjectName(QStringLiteral("terminalStartup"));
    m_startup->setTextFormat(Qt::PlainText); // it names a folder
    m_startup->setFont(SystemFont::sized(m_startup->font(), headerPointSize, QFont::Normal));
    m_startup->setPalette(palette);
    row->addWidget(m_startup);
    // The stretch takes the spare width, which keeps the labels at the left and the buttons at the
    // right edge.
    row->addStretch(1);

    m_restart = headerButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Restart in current folder"), header);
    connect(m_restart, &QToolButton::clicked, this, [this] { restartTapped(); });
    row->addWidget(m_restart);
    // Without a close callback there is no button, and closeButton() stays null.
    if (m_onCloseAction) {
        m_close = headerButton(QStringLiteral("xmark"), QStringLiteral("Close"), header);
        connect(m_close, &QToolButton::clicked, this, [this] { closeTapped(); });
        row->addWidget(m_close);
    }

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(separator);
    ThemedTerminalView* view = session->view();
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // An explicit minimum above zero replaces the view's minimum size hint in the layout; zero
    // would count as unset.
    view->setMinimumSize(1, 1);
    // The layout makes the panel the view's parent, so the panel deletes it; the session's
    // destructor deletes only a view without a parent.
    column->addWidget(view, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    connect(session, &TerminalSession::startupChanged, this, [this] { showStartup(); });
    // The signal comes only on a change, so the state the session is already in has to be read
    // once here.
    showStartup();
}

void TerminalPanelView::showStartup()
{
    switch (m_session->startup()) {
    case TerminalSession::Startup::none:
        m_startup->hide();
        return;
    case TerminalSession::Startup::starting:
        m_startup->setText(QStringLiteral("Starting…"));
        break;
    case TerminalSession::Startup::folderSilent: {
        const FileURL folder = m_session->directory().value_or(FileURL());
        m_startup->setText(QStringLiteral("“%1” does not answer").arg(folder.lastPathComponentDisplay()));
        m_startup->setToolTip(PlainText::toolTip(folder.displayString()));
        break;
    }
    }
    // Reached while the start is pending; the none case has returned with the label hidden.
    m_startup->show();
}

void TerminalPanelView::restartTapped()
{
    // The restart button exists even without a callback, and calling an empty std::function would
    // throw.
    if (m_onRestart)
        m_onRestart();
}

void TerminalPanelView::closeTapped()
{
    if (m_onCloseAction)
        m_onCloseAction();
}

} // namespace qs
