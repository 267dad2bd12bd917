#pragma once

#include "platform/appkit/Alert.h"

#include <QObject>

#include <deque>
#include <map>
#include <optional>

namespace qs {

class Window;

// Shows alerts as sheets: window-modal, asynchronous (the caller goes on at once; the
// completion runs when the user answers). One sheet per window at a time: an alert begun
// while another shows on the same window waits in that window's queue and shows when the
// one before it has been answered and its completion has run. Alerts without a window are
// application-modal and queue the same way among themselves. Every alert is answered once:
// when its window closes or goes away first, it and those waiting behind it answer
// `alertCancelledReturn`, as does one begun on a window already closed.
//
// This base keeps the queues; a subclass shows an alert (present) and reports the answer
// (finish). The process uses one presenter, which tests replace with a scripted one.
class SheetPresenter : public QObject {
    Q_OBJECT
public:
    // The installed presenter; a dialog presenter is made on first use when none is.
    static SheetPresenter& shared();
    // Installs a presenter (not owned); null goes back to the dialog presenter.
    static void install(SheetPresenter* presenter);

    explicit SheetPresenter(QObject* parent = nullptr);
    ~SheetPresenter() override;

    // Shows the alert on the window (application-modal when the window is null).
    void begin(Window* window, Alert alert, AlertCompletion completion);
    void beginModal(Alert alert, AlertCompletion completion)
    {
        begin(nullptr, std::move(alert), std::move(completion));
    }

    // Takes down the alert with this message text showing on the window, or waiting there
    // behind another, and answers it with `response`, as if the user had: for a question whose
    // reason went away before it was answered. Nothing happens when there is no such alert.
    void withdraw(const Window* window, const QString& messageText, const AlertResponse& response);

    // Whether a sheet shows on the window now.
    bool attachedSheet(const Window* window) const;
    // The alert showing on the window, if any.
    const Alert* showingAlert(const Window* window) const;
    // How many alerts wait behind the one showing.
    int waitingCount(const Window* window) const;

protected:
    // Shows the alert; the subclass later calls finish() with the answer.
    virtual void present(Window* window, const Alert& alert) = 0;
    // Takes down what present() showed when its window goes away unanswered.
    virtual void dismiss(const Window* window) { Q_UNUSED(window); }
    // The answer to the alert showing on the window: runs its completion, then shows the
    // next waiting alert.
    void finish(const Window* window, const AlertResponse& response);
    // What present() showed went away without an answer (its frame closed under it): the
    // alert answers as cancelled, then the next one shows.
    void cancel(const Window* window) { finish(window, AlertResponse{alertCancelledReturn}); }

private:
    struct Request {
        Alert alert;
        AlertCompletion completion;
    };
    struct Queue {
        Window* window = nullptr;
        std::optional<Request> showing;
        std::deque<Request> waiting;
        bool finishing = false;
    };
    void showNext(const Window* window);
    void windowWentAway(const Window* window);
    static void answerCancelled(const AlertCompletion& completion);

    std::map<const Window*, Queue> m_queues;
};

} // namespace qs
