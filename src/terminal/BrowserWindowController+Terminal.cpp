// The pane's terminals: the bottom terminal under the file views, the right dock with the
// two tools' panels, their keys, and the terminal side of the Edit menu.
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "browser/FloatingPanelView.h"
#include "browser/ToolbarGroupView.h"
#include "platform/appkit/ActionRouter.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/SplitView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/DefaultsValue.h"
#include "platform/foundation/MainQueue.h"
#include "platform/process/PtyProcess.h"
#include "views/PreviewPaneView.h"
#include "terminal/TerminalLayout.h"
#include "terminal/TerminalPanelView.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalTyping.h"
#include "terminal/ThemedTerminalView.h"
#include "browser/PaneRootView.h"

#include <QAction>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qs {

namespace {

// The dock floats 8 points from the top, bottom and right of the window and 2 from the
// centre, with rounded corners; it is never narrower than its switcher and a prompt.
const QMargins dockInsets(2, 8, 10, 8);
constexpr double dockCornerRadius = 10;
constexpr int dockMinimumWidth = 252;
constexpr int dockSpacing = 8;

struct ToolPanel {
    const char* command;
    const char* title;
    const char* symbol;
};
const ToolPanel claudePanel {"claude", "Claude", "sparkle"};
const ToolPanel codexPanel {"codex", "Codex", "chevron.left.forwardslash.chevron.right"};

// A pane callback that does nothing once the pane is gone.
template<typename Function>
std::function<void()> weakly(BrowserWindowController* pane, Function function)
{
    QPointer<BrowserWindowController> guarded(pane);
    return [guarded, function] {
        if (guarded)
            function(*guarded);
    };
}

std::optional<char> chordLetter(const QKeyEvent& event)
{
    // The letter comes from the key, not from the text a layout gives the chord.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        return char('a' + (event.key() - Qt::Key_A));
    return std::nullopt;
}

} // namespace

QWidget* BrowserWindowController::makeRightDock()
{
    auto* dock = new FloatingPanelView(dockInsets, dockCornerRadius, 0);
    dock->setObjectName(QStringLiteral("rightDock"));
    dock->setMinimumWidth(dockMinimumWidth);

    auto* switcher = new SegmentedControl(
        {{QStringLiteral("sparkle"), QStringLiteral("Claude")},
            {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("Codex")}},
        SegmentedControl::Tracking::selectOne);
    switcher->setObjectName(QStringLiteral("rightDockSwitcher"));
    switcher->setSelected(true, 0);
    switcher->onClick = [guarded = QPointer<BrowserWindowController>(this)](int) {
        if (guarded)
            guarded->rightDockSegmentClicked();
    };
    terminals.rightDockSwitcher = switcher;
    auto* group = new ToolbarGroupView(switcher);

    auto* layout = new QVBoxLayout(dock->panel());
    layout->setContentsMargins(0, dockSpacing, 0, 0);
    layout->setSpacing(dockSpacing);
    layout->addWidget(group, 0, Qt::AlignHCenter);
    layout->addWidget(rightDockHost, 1);
    rightDockHost->setLayout(new QVBoxLayout);
    rightDockHost->layout()->setContentsMargins(0, 0, 0, 0);
    return dock;
}

void BrowserWindowController::registerTerminalActions()
{
    setActionHandler(QStringLiteral("openCrumbInTerminal:"), [this](QObject* sender) {
        if (const std::optional<FileURL> folder = ActionRouter::representedURL(sender))
            openCrumbInTerminal(*folder);
    });
}

// ---- The bottom terminal ----

void BrowserWindowController::toggleTerminal()
{
    toggleTerminalPane(directory);
}

void BrowserWindowController::toggleTerminalPane(const FileURL& startingIn)
{
    terminalVisible = !terminalVisible;
    persistSession(DefaultsValue(terminalVisible), terminalVisibleKey);
    if (terminalVisible) {
        if (terminals.terminalSession)
            followFileViews(*terminals.terminalSession);
        else
            startBottomTerminal(startingIn);
        centerColumnSplit->insertArrangedSubview(1, terminalContainer);
        sizeNewPane(centerColumnSplit, false, &TerminalLayout::terminalDivider);
    } else {
        const FileURL* folder = location.folderURL();
        terminals.terminalHiddenIn = folder ? std::optional<FileURL>(*folder) : std::nullopt;
        centerColumnSplit->removeArrangedSubview(terminalContainer);
    }
    updatePanelToggleControl();
}

void BrowserWindowController::startBottomTerminal(const FileURL& in)
{
    terminals.terminalSession = std::make_unique<TerminalSession>(std::nullopt);
    TerminalSession* session = terminals.terminalSession.get();
    auto restart = weakly(this, [](BrowserWindowController& pane) {
        TerminalSession* session = pane.terminals.terminalSession.get();
        if (session)
            session->restart(session->directory().value_or(pane.directory));
    });
    auto close = weakly(this, [](BrowserWindowController& pane) { pane.toggleTerminalPane(pane.directory); });
    auto* panel = new TerminalPanelView(QStringLiteral("Terminal"), QStringLiteral("terminal"), session,
        std::move(restart), std::move(close));
    if (!terminalContainer->layout()) {
        auto* layout = new QVBoxLayout(terminalContainer);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    terminalContainer->layout()->addWidget(panel);
    session->start(in);
}

void BrowserWindowController::followFileViews(TerminalSession& session)
{
    const std::optional<FileURL> hiddenIn = std::exchange(terminals.terminalHiddenIn, std::nullopt);
    const FileURL* folder = location.folderURL();
    if (!hiddenIn || !folder || folder->standardized().path() == hiddenIn->standardized().path())
        return;
    PtyProcess* process = session.process();
    if (!session.isRunning() || !process || process->masterDescriptor() < 0)
        return;
    // Only a shell at its prompt is told: another program in the foreground would take the
    // text as its own input.
    if (process->foregroundProcessGroup() != process->pid())
        return;
    const std::optional<std::string> input = TerminalTyping::changeDirectoryInput(folder->path());
    if (!input) {
        // The shell stays where it was, and says so.
        Beep::beep();
        return;
    }
    session.setDirectory(*folder);
    process->send(*input);
}

void BrowserWindowController::openCrumbInTerminal(const FileURL& folder)
{
    TerminalSession* session = terminals.terminalSession.get();
    if (!session) {
        toggleTerminalPane(folder);
        return;
    }
    if (session->isRunning()) {
        // Typed into whatever runs in the foreground, so only a path that cannot act as
        // terminal control characters.
        const std::optional<std::string> input = TerminalTyping::changeDirectoryInput(folder.path());
        if (input && session->process()) {
            session->setDirectory(folder);
            session->process()->send(*input);
        } else {
            Beep::beep();
        }
    } else {
        // A new shell enters the folder through chdir, which takes any name.
        session->restart(folder);
    }
    terminals.terminalHiddenIn.reset();
    if (!terminalVisible)
        toggleTerminalPane(session->directory().value_or(folder));
}

// ---- The right dock ----

void BrowserWindowController::toggleRightDock()
{
    rightDockVisible = !rightDockVisible;
    persistSession(DefaultsValue(rightDockVisible), rightDockVisibleKey);
    if (rightDockVisible) {
        centerRightSplit->addArrangedSubview(rightDockContainer);
        // The dock takes its 320 points from the centre; a shown preview keeps its width.
        QPointer<SplitView> split(centerRightSplit);
        QPointer<QWidget> preview(previewVisible ? static_cast<QWidget*>(previewPane) : nullptr);
        app.mainQueue.async([split, preview] {
            if (!split)
                return;
            const int width = split->width();
            if (width <= 0)
                return;
            std::optional<int> previewShare;
            if (preview && split->indexOf(preview) == 1)
                previewShare = preview->width() + split->dividerThickness();
            const TerminalLayout::DockDividers dividers = TerminalLayout::dockDividers(width, previewShare);
            if (!dividers.second) {
                split->setPosition(dividers.first, 0);
                return;
            }
            // Both dividers at once: moving one at a time lets the split push the other.
            const int handle = split->dividerThickness();
            split->setSizes({dividers.first, *dividers.second - dividers.first - handle,
                width - *dividers.second - handle});
        });
        selectRightDockPanel(rightDockSelection);
    } else {
        centerRightSplit->removeArrangedSubview(rightDockContainer);
    }
    updateHoldingPriorities();
    updatePanelToggleControl();
}

void BrowserWindowController::selectRightDockPanel(int index)
{
    rightDockSelection = index;
    persistSession(DefaultsValue(int64_t(index)), rightDockSelectionKey);
    if (terminals.rightDockSwitcher)
        terminals.rightDockSwitcher->setSelected(true, index == 0 ? 0 : 1);

    QLayout* host = rightDockHost->layout();
    while (QLayoutItem* item = host->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->hide();
        delete item;
    }

    const bool claude = index == 0;
    const ToolPanel& tool = claude ? claudePanel : codexPanel;
    std::unique_ptr<TerminalSession>& session = claude ? terminals.claudeSession : terminals.codexSession;
    QPointer<TerminalPanelView>& panel = claude ? terminals.claudePanelView : terminals.codexPanelView;
    if (!session) {
        session = std::make_unique<TerminalSession>(std::string(tool.command));
        auto restart = weakly(this, [claude](BrowserWindowController& pane) {
            TerminalSession* session = (claude ? pane.terminals.claudeSession : pane.terminals.codexSession).get();
            if (session)
                session->restart(pane.directory);
        });
        panel = new TerminalPanelView(QString::fromLatin1(tool.title), QString::fromLatin1(tool.symbol), session.get(),
            std::move(restart));
        session->start(directory);
    }
    host->addWidget(panel);
    panel->show();
}

void BrowserWindowController::rightDockSegmentClicked()
{
    if (terminals.rightDockSwitcher)
        selectRightDockPanel(terminals.rightDockSwitcher->selectedSegment());
}

// ---- Focus, keys and the Edit menu ----

ThemedTerminalView* BrowserWindowController::focusedTerminal() const
{
    const Window* shown = window();
    if (!shown)
        return nullptr;
    auto* terminal = qobject_cast<ThemedTerminalView*>(shown->firstResponder());
    if (!terminal || !rootView->isAncestorOf(terminal))
        return nullptr;
    return terminal;
}

std::optional<bool> BrowserWindowController::handleTerminalShortcut(const QKeyEvent& event,
    Qt::KeyboardModifiers modifiers, ThemedTerminalView& terminal)
{
    modifiers &= ~Qt::KeypadModifier;
    const bool control = modifiers == Qt::ControlModifier;
    // The terminal's own chords, where the design has Command.
    const bool command = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    const std::optional<char> letter = chordLetter(event);
    if ((!control && !command) || !letter)
        return std::nullopt;
    const auto copyAndClear = [&terminal] {
        if (!terminal.hasSelection())
            return false;
        terminal.copy();
        terminal.clearSelection();
        return true;
    };
    if (control) {
        switch (*letter) {
        case 'c':
        case 'x': return copyAndClear();
        case 'v': terminal.paste(); return true;
        default: return std::nullopt;
        }
    }
    switch (*letter) {
    case 'c':
        // As Edit > Copy does: the selection, or a beep.
        if (!terminal.copy())
            Beep::beep();
        return true;
    case 'v': terminal.paste(); return true;
    case 'x': copyAndClear(); return true;
    default: return std::nullopt;
    }
}

void BrowserWindowController::endTerminalSessions()
{
    terminals.endSessions();
}

} // namespace qs
