#include "platform/appkit/DialogSheetPresenter.h"

#include "platform/appkit/AlertIcon.h"
#include "platform/appkit/SheetAttachment.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qs {

namespace {

// Widths that keep an alert's text readable without stretching it across a wide window.
constexpr int alertTextWidth = 320;
// The tallest the informative text grows before it scrolls: room for about twenty lines.
constexpr int informativeTextMaximumHeight = 320;
// The longest run of characters without a space that a label shows unbroken. A label breaks
// lines only between words, so a long name or path would otherwise make the alert as wide as
// the name, past the edge of the screen with its buttons.
constexpr int longestUnbrokenRun = 48;

// The text with a zero-width space after every longestUnbrokenRun characters of a run without
// spaces, so that the label can break a long name where it must. Ordinary text is unchanged.
QString breakableText(const QString& text)
{
    static const QChar breakOpportunity(0x200B);
    QString shown;
    shown.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        shown += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run >= longestUnbrokenRun && !c.isHighSurrogate()) {
            shown += breakOpportunity;
            run = 0;
        }
    }
    return shown;
}

// A button whose action cannot be taken back shows its title in the warning red.
void markDestructiveButton(QPushButton* button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(Qt::red).darker(115));
    button->setPalette(palette);
    button->setProperty("destructive", true);
}

// The alert as a dialog. Closing it without a button (Escape, the close button) answers the
// "Cancel" button when the alert has one; otherwise the dialog stays.
class AlertDialog : public QDialog {
public:
    AlertDialog(const Alert& alert, QWidget* parent)
        : QDialog(parent)
        , m_style(alert.style)
    {
        auto* columns = new QHBoxLayout(this);
        // The dialog is as large as its text wrapped at its width needs, and no other size:
        // a window manager free to give it less (as little as one line of each label, which
        // is all a wrapped label asks for at least) cut its text under the buttons.
        columns->setSizeConstraint(QLayout::SetFixedSize);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(AlertIcon::size, AlertIcon::size);
        m_icon->setAlignment(Qt::AlignTop);
        columns->addWidget(m_icon, 0, Qt::AlignTop);

        auto* body = new QVBoxLayout;
        columns->addLayout(body);
        auto* message = new QLabel(breakableText(alert.messageText), this);
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        message->setWordWrap(true);
        message->setMinimumWidth(alertTextWidth);
        message->setTextFormat(Qt::PlainText);
        body->addWidget(message);
        if (!alert.informativeText.isEmpty())
            body->addWidget(informativeView(alert.informativeText));
        if (alert.accessory)
            body->addWidget(alert.accessory);
        if (alert.checkBox) {
            m_checkBox = new QCheckBox(alert.checkBox->title, this);
            m_checkBox->setChecked(alert.checkBox->checked);
            body->addWidget(m_checkBox);
        }

        auto* buttonRow = new QHBoxLayout;
        buttonRow->addStretch(1);
        const QStringList titles = alert.effectiveButtons();
        for (int index = int(titles.size()) - 1; index >= 0; --index) {
            auto* button = new QPushButton(titles[index], this);
            button->setObjectName(QStringLiteral("alertButton%1").arg(index));
            button->setAutoDefault(false);
            if (index == 0)
                button->setDefault(true);
            if (titles[index] == QLatin1String("Cancel"))
                m_cancelIndex = index;
            if (alert.destructiveButton == index)
                markDestructiveButton(button);
            connect(button, &QPushButton::clicked, this, [this, index] { answer(index); });
            buttonRow->addWidget(button);
        }
        body->addLayout(buttonRow);
        if (alert.initialFirstResponder)
            alert.initialFirstResponder->setFocus(Qt::OtherFocusReason);
    }

    std::function<void(const AlertResponse&)> onAnswer;

    void reject() override
    {
        if (m_cancelIndex >= 0)
            answer(m_cancelIndex);
    }

protected:
    // The icon is drawn for the screen the dialog shows on, known once it shows.
    void showEvent(QShowEvent* event) override
    {
        m_icon->setPixmap(AlertIcon::pixmap(m_style, devicePixelRatioF()));
        QDialog::showEvent(event);
    }

private:
    // The informative text; a long one (a summary with many failure lines) scrolls within a
    // capped height rather than growing the dialog past the screen, and is never cut.
    QWidget* informativeView(const QString& text)
    {
        auto* label = new QLabel(breakableText(text));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const int wanted = label->heightForWidth(alertTextWidth);
        if (wanted <= informativeTextMaximumHeight) {
            label->setParent(this);
            return label;
        }
        auto* scroller = new QScrollArea(this);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidgetResizable(true);
        scroller->setWidget(label);
        scroller->setMinimumWidth(alertTextWidth);
        scroller->setFixedHeight(informativeTextMaximumHeight);
        return scroller;
    }

    void answer(int index)
    {
        if (m_answered)
            return;
        m_answered = true;
        AlertResponse response{alertFirstButtonReturn + index, m_checkBox && m_checkBox->isChecked()};
        hide();
        setResult(response.code);
        if (onAnswer)
            onAnswer(response);
        deleteLater();
    }

    AlertStyle m_style;
    QLabel* m_icon = nullptr;
    QCheckBox* m_checkBox = nullptr;
    int m_cancelIndex = -1;
    bool m_answered = false;
};

} // namespace

DialogSheetPresenter::~DialogSheetPresenter()
{
    const auto dialogs = std::move(m_dialogs);
    m_dialogs.clear();
    for (const auto& [window, dialog] : dialogs) {
        if (dialog) {
            disconnect(dialog, nullptr, this, nullptr);
            delete dialog.data();
        }
    }
}

QDialog* DialogSheetPresenter::dialogFor(const Window* window) const
{
    auto it = m_dialogs.find(window);
    return it == m_dialogs.end() ? nullptr : it->second.data();
}

void DialogSheetPresenter::present(Window* window, const Alert& alert)
{
    // A window shows its alerts on its frame, also while it is a tab behind another: the
    // alert goes with the window when it closes.
    TabGroup* frame = window ? window->tabGroup() : nullptr;
    if (frame && !frame->isVisible())
        frame = nullptr;
    auto* dialog = new AlertDialog(alert, frame);
    dialog->setWindowModality(frame ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(frame ? frame->windowTitle() : QApplication::applicationDisplayName());
    SheetAttachment::attach(dialog);
    m_dialogs[window] = dialog;
    dialog->onAnswer = [this, window](const AlertResponse& response) {
        m_dialogs.erase(window);
        finish(window, response);
    };
    // A dialog destroyed unanswered (its frame went away under it) answers its alert as
    // cancelled; the window's next alert may show.
    connect(dialog, &QObject::destroyed, this, [this, window] {
        // The entry of a dialog being destroyed has gone null; a live one belongs to the
        // window's next alert.
        auto it = m_dialogs.find(window);
        if (it != m_dialogs.end() && it->second.isNull()) {
            m_dialogs.erase(it);
            cancel(window);
        }
    });
    // open() makes a dialog window-modal; an application-modal one is shown the same
    // asynchronous way, with its modality kept.
    if (frame)
        dialog->open();
    else
        dialog->show();
}

void DialogSheetPresenter::dismiss(const Window* window)
{
    auto it = m_dialogs.find(window);
    if (it == m_dialogs.end())
        return;
    QDialog* dialog = it->second.data();
    m_dialogs.erase(it);
    if (dialog) {
        disconnect(dialog, nullptr, this, nullptr);
        delete dialog;
    }
}

} // namespace qs
