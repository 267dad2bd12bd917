// The typed-path field: begin and end, commit and cancel, and the proposals of the component
// before the caret.
#include "views/PathField.h"

#include "platform/appkit/PlainText.h"
#include "platform/appkit/SystemFont.h"
#include "platform/foundation/TildeExpansion.h"
#include "views/ViewsTrace.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStringListModel>

namespace qs {

namespace {

constexpr int pathFieldFontPoints = 11;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmedOfBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The proposals as their list draws them: each name on one line, as names are drawn
// everywhere. Completing inserts the name as it is (the completer's role is the edit role).
class ProposalModel : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant value = QStringListModel::data(index, role);
        return role == Qt::DisplayRole ? QVariant(PlainText::displayName(value.toString())) : value;
    }
};

} // namespace

PathField::PathField(QWidget* parent)
    : QLineEdit(parent)
    , m_completer(new QCompleter(this))
    , m_proposalModel(new ProposalModel(this))
    , m_folderRead(QStringLiteral("path completion folder"), &viewsTrace)
    , m_commitRead(QStringLiteral("path field commit"), &viewsTrace)
{
    setPlaceholderText(QStringLiteral("/path/to/folder"));
    setFont(SystemFont::sized(font(), pathFieldFontPoints));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAccessibleName(QStringLiteral("Path"));
    hide();

    m_completer->setModel(m_proposalModel);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(12);
    m_completer->setWidget(this);
    m_completer->popup()->installEventFilter(this);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& index) {
        if (index.isValid())
            acceptProposal(index.row());
    });
    connect(this, &QLineEdit::textEdited, this, &PathField::textWasEdited);
    connect(this, &QLineEdit::returnPressed, this, &PathField::commit);
}

PathField::~PathField() = default;

void PathField::begin(const FileURL& folder)
{
    m_beganAt = folder;
    const QString beganText = folder.displayString();
    m_knownTexts.clear();
    m_knownTexts.remember(beganText, folder.path());
    m_folder.reset();
    show();
    setText(beganText);
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void PathField::end()
{
    if (isHidden())
        return;
    m_folderRead.cancel();
    m_commitRead.cancel();
    hideProposals();
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus && window())
        window()->setFocus(Qt::OtherFocusReason);
}

void PathField::commit()
{
    if (isHidden())
        return;
    hideProposals();
    const auto deliver = [this](const std::optional<FileURL>& url) {
        if (!url) {
            if (onCancel)
                onCancel();
        } else if (onCommit) {
            onCommit(*url);
        }
    };
    if (namesAccount(trimmedOfBlanks(text()))) {
        m_commitRead.run(
            this, [typed = text(), base = m_beganAt, known = m_knownTexts](const CancellationToken&) {
                return committedURL(typed, base, known);
            },
            deliver);
        return;
    }
    deliver(committedURL(text(), m_beganAt, m_knownTexts));
}

bool PathField::namesAccount(const QString& text)
{
    return text.size() > 1 && text[0] == QLatin1Char('~') && text[1] != QLatin1Char('/');
}

std::optional<FileURL> PathField::committedURL(const QString& text, const FileURL& base, const PathFieldTexts& known)
{
    // Blanks typed around a path go, the same whether it is typed afresh or continues a known
    // text; only blanks that belong to a known name stay (those the text it is ends with).
    // The front is trimmed as bytes, after the known text's bytes were found from its start.
    const qsizetype knownEnd = known.knownLength(text);
    qsizetype end = text.size();
    while (end > knownEnd && isBlank(text[end - 1]))
        --end;
    std::string bytes = known.bytes(text.left(end));
    bytes.erase(0, std::min(bytes.find_first_not_of(" \t"), bytes.size()));
    return typedBytesURL(bytes, base);
}

std::optional<FileURL> PathField::typedURL(const QString& text, const FileURL& base)
{
    return typedBytesURL(text.toStdString(), base);
}

std::optional<FileURL> PathField::typedBytesURL(const std::string& bytes, const FileURL& base)
{
    if (bytes.empty())
        return std::nullopt;
    const std::string expanded = TildeExpansion::expandingTildeInPath(bytes);
    if (!expanded.empty() && expanded[0] == '/')
        return FileURL::fromPath(expanded);
    // Relative to the folder the pane shows, never to the process's working folder.
    const std::string inside = base.isRoot() ? "/" + expanded : base.path() + "/" + expanded;
    return FileURL::fromPath(inside).standardized();
}

QStringList PathField::proposals() const
{
    return m_proposalModel->stringList();
}

bool PathField::proposalsShowing() const
{
    return m_completer->popup()->isVisible();
}

QWidget* PathField::proposalList() const
{
    return m_completer->popup();
}

bool PathField::event(QEvent* event)
{
    // Tab would move the focus on before a key press handler sees it.
    if (event->type() == QEvent::KeyPress && takeHighlightedProposal(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QLineEdit::event(event);
}

void PathField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool PathField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_completer->popup() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape cancels the typing also while the proposals show, not only the list.
        if (key == Qt::Key_Escape) {
            cancel();
            return true;
        }
        if (takeHighlightedProposal(key))
            return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

bool PathField::takeHighlightedProposal(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab)
        return false;
    const QModelIndex highlighted = m_completer->popup()->currentIndex();
    if (!proposalsShowing() || !highlighted.isValid())
        return false;
    acceptProposal(highlighted.row());
    hideProposals();
    if (key != Qt::Key_Tab)
        commit();
    return true;
}

void PathField::cancel()
{
    hideProposals();
    if (onCancel)
        onCancel();
}

void PathField::textWasEdited()
{
    if (m_isCompleting)
        return;
    showProposals();
}

void PathField::showProposals()
{
    m_range = PathCompletion::rangeForUserCompletion(text(), cursorPosition());
    std::optional<PathCompletion::Request> asked = PathCompletion::request(text(), m_range);
    // The folder typed so far by its bytes, when it is or continues a known text.
    if (asked)
        asked->folder = m_knownTexts.bytes(QString::fromStdString(asked->folder));
    if (!asked) {
        hideProposals();
        return;
    }
    if (!m_folder || m_folder->folder != asked->folder) {
        // The folder is read once in the background; the proposals follow when it arrives.
        // Keys typed meanwhile into the same folder leave its read running.
        hideProposals();
        if (m_folderRead.isRunning() && m_readingFolder == asked->folder)
            return;
        m_readingFolder = asked->folder;
        m_folderRead.run(
            this,
            [typed = asked->folder, base = m_beganAt](const CancellationToken&) -> std::optional<PathCompletion::FolderEntries> {
                const std::optional<std::string> path = PathCompletion::folderPath(typed, base);
                std::optional<PathCompletion::FolderEntries> read = path ? PathCompletion::readFolder(*path) : std::nullopt;
                // Kept under the folder as typed, which the next keys are compared with.
                if (read)
                    read->folder = typed;
                return read;
            },
            [this](std::optional<PathCompletion::FolderEntries> folder) {
                if (folder)
                    folderArrived(std::move(*folder));
            });
        return;
    }
    QStringList offered;
    m_proposalBytes.clear();
    for (const PathCompletion::Entry* entry : PathCompletion::matches(*m_folder, asked->fragment)) {
        offered.push_back(asked->leadIn + entry->name);
        m_proposalBytes.push_back(asked->leadIn.toStdString() + entry->bytes);
    }
    if (offered.isEmpty()) {
        hideProposals();
        return;
    }
    QScopedValueRollback completing(m_isCompleting, true);
    m_proposalModel->setStringList(offered);
    m_completer->complete();
    m_completer->popup()->setCurrentIndex(QModelIndex());
}

void PathField::folderArrived(PathCompletion::FolderEntries folder)
{
    m_folder = std::move(folder);
    if (isVisible())
        showProposals();
}

void PathField::acceptProposal(int row)
{
    const QStringList offered = m_proposalModel->stringList();
    if (row < 0 || row >= offered.size() || size_t(row) >= m_proposalBytes.size())
        return;
    const QString& proposal = offered[row];
    QScopedValueRollback completing(m_isCompleting, true);
    QString typed = text();
    const qsizetype start = std::min<qsizetype>(m_range.location, typed.size());
    const qsizetype length = std::min<qsizetype>(m_range.length, typed.size() - start);
    // The path up to the proposal's end now stands for the proposed entry's own bytes.
    const QString upToProposal = typed.left(start) + proposal;
    m_knownTexts.remember(upToProposal, m_knownTexts.bytes(typed.left(start)) + m_proposalBytes[size_t(row)]);
    typed.replace(start, length, proposal);
    setText(typed);
    setCursorPosition(int(start + proposal.size()));
}

void PathField::hideProposals()
{
    m_completer->popup()->hide();
}

} // namespace qs
