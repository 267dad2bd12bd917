/*
 * Stands in for on-screen alerts by recording each one and answering it from code. A scripted
 * answer is taken when its alert is presented but delivered through a zero timer, ending in the
 * same respond() that tests call directly.
 */
#include "platform/appkit/FakeSheetPresenter.h"

#include "platform/appkit/Window.h"

#include <QTimer>

namespace qs {

std::optional<int> FakeSheetPresenter::indexOf(const Alert& alert, const Answer& answer) const
{
    const QStringList buttons = alert.effectiveButtons();
    // A title takes precedence, and the index is then ignored.
    if (answer.title) {
        const qsizetype index = buttons.indexOf(*answer.title);
        return index < 0 ? std::nullopt : std::optional<int>(int(index));
    }
    if (answer.index < 0 || answer.index >= buttons.size())
        return std::nullopt;
    return answer.index;
}

bool FakeSheetPresenter::respond(const Window* window, const Answer& answer)
{
    const Alert* alert = showingAlert(window);
    if (!alert)
        return false;
    const std::optional<int> index = indexOf(*alert, answer);
    if (!index)
        return false;
    // Erased before finish(), so an entry that a present() made during finish() would survive.
    m_showingSerial.erase(window);
    finish(window, AlertResponse{alertFirstButtonReturn + *index, answer.checkBoxChecked});
    return true;
}

void FakeSheetPresenter::present(Window* window, const Alert& alert)
{
    m_presented.push_back({window, window != nullptr, alert});
    m_showingSerial[window] = m_presented.size();
    if (m_script.empty())
        return;
    // Taken now rather than in the timer, so alerts presented back to back get successive answers.
    Answer answer = std::move(m_script.front());
    m_script.pop_front();
    const size_t serial = m_presented.size();
    QPointer<Window> guard = window;
    const bool hadWindow = window != nullptr;
    QTimer::singleShot(0, this, [this, answer, serial, guard, hadWindow] {
        // A destroyed window leaves the guard null, which is also the application-modal key;
        // hadWindow tells them apart.
        if (hadWindow && !guard)
            return;
        // Answer only the alert this answer was meant for, should another show by now.
        const Window* target = guard.data();
        auto it = m_showingSerial.find(target);
        if (it == m_showingSerial.end() || it->second != serial)
            return;
        if (!respond(target, answer))
            m_unmatched.append(answer.title.value_or(QString::number(answer.index)));
    });
}

} // namespace qs
