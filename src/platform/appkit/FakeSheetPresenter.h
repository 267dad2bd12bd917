#pragma once

#include "platform/appkit/SheetPresenter.h"

#include <QPointer>

#include <deque>
#include <optional>
#include <vector>

namespace qs {

// A presenter for tests: it shows nothing, records every alert it is asked to show, and
// answers by button title or index, either from a script (answered on the next turn of the
// event loop, as a person would) or when the test calls respond(). Queueing per window is
// the same as for the real presenter.
class FakeSheetPresenter : public SheetPresenter {
    Q_OBJECT
public:
    struct Answer {
        std::optional<QString> title;
        int index = 0;
        bool checkBoxChecked = false;

        static Answer button(const QString& title, bool checkBoxChecked = false)
        {
            return {title, 0, checkBoxChecked};
        }
        static Answer at(int index, bool checkBoxChecked = false)
        {
            return {std::nullopt, index, checkBoxChecked};
        }
    };

    struct Presented {
        QPointer<Window> window;
        bool hadWindow = false;
        Alert alert;
    };

    using SheetPresenter::SheetPresenter;

    // The answers for the next alerts to be shown, in order.
    void script(Answer answer) { m_script.push_back(std::move(answer)); }
    // Answers the alert showing on the window now (null: the application-modal one). False,
    // with nothing answered, when none shows or it has no such button.
    bool respond(const Window* window, const Answer& answer);

    // Every alert shown so far, in order.
    const std::vector<Presented>& presented() const { return m_presented; }
    // Scripted answers that named a button the alert did not have.
    const QStringList& unmatched() const { return m_unmatched; }

protected:
    void present(Window* window, const Alert& alert) override;

private:
    std::optional<int> indexOf(const Alert& alert, const Answer& answer) const;

    std::deque<Answer> m_script;
    std::vector<Presented> m_presented;
    QStringList m_unmatched;
    // Which presented alert (its position in m_presented, from 1) shows on each window.
    std::map<const Window*, size_t> m_showingSerial;
};

} // namespace qs
