#include "platform/appkit/SheetPresenter.h"

#include "platform/appkit/DialogSheetPresenter.h"
#include "platform/appkit/Window.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace qs {

namespace {
QPointer<SheetPresenter> g_installed;
// Made on first use and owned by the application object, so it goes before the widgets do.
QPointer<SheetPresenter> g_default;
} // namespace

SheetPresenter& SheetPresenter::shared()
{
    if (g_installed)
        return *g_installed;
    if (!g_default)
        g_default = new DialogSheetPresenter(qApp);
    return *g_default;
}

void SheetPresenter::install(SheetPresenter* presenter)
{
    g_installed = presenter;
}

SheetPresenter::SheetPresenter(QObject* parent)
    : QObject(parent)
{
}

SheetPresenter::~SheetPresenter() = default;

void SheetPresenter::begin(Window* window, Alert alert, AlertCompletion completion)
{
    // An alert of a window that has closed goes with it, as those showing when it closed did:
    // nobody would know what it speaks of, floating on its own.
    if (window && window->isClosed()) {
        answerCancelled(completion);
        return;
    }
    auto [it, inserted] = m_queues.try_emplace(window);
    Queue& queue = it->second;
    if (inserted && window) {
        queue.window = window;
        connect(window, &Window::closed, this, [this, window] { windowWentAway(window); });
        connect(window, &QObject::destroyed, this, [this, window] { windowWentAway(window); });
    }
    queue.waiting.push_back({std::move(alert), std::move(completion)});
    if (!queue.showing && !queue.finishing)
        showNext(window);
}

bool SheetPresenter::attachedSheet(const Window* window) const
{
    auto it = m_queues.find(window);
    return it != m_queues.end() && it->second.showing.has_value();
}

const Alert* SheetPresenter::showingAlert(const Window* window) const
{
    auto it = m_queues.find(window);
    if (it == m_queues.end() || !it->second.showing)
        return nullptr;
    return &it->second.showing->alert;
}

int SheetPresenter::waitingCount(const Window* window) const
{
    auto it = m_queues.find(window);
    return it == m_queues.end() ? 0 : int(it->second.waiting.size());
}

void SheetPresenter::withdraw(const Window* window, const QString& messageText, const AlertResponse& response)
{
    auto it = m_queues.find(window);
    if (it == m_queues.end())
        return;
    if (it->second.showing && it->second.showing->alert.messageText == messageText) {
        dismiss(window);
        finish(window, response);
        return;
    }
    // Still waiting behind another alert: it never shows.
    auto& waiting = it->second.waiting;
    const auto found = std::find_if(waiting.begin(), waiting.end(),
        [&](const Request& request) { return request.alert.messageText == messageText; });
    if (found == waiting.end())
        return;
    const AlertCompletion completion = std::move(found->completion);
    waiting.erase(found);
    if (completion)
        completion(response);
}

void SheetPresenter::finish(const Window* window, const AlertResponse& response)
{
    auto it = m_queues.find(window);
    if (it == m_queues.end() || !it->second.showing)
        return;
    Request answered = std::move(*it->second.showing);
    it->second.showing.reset();
    // While the completion runs no other alert of this window shows: one it begins waits
    // behind those already waiting.
    it->second.finishing = true;
    try {
        if (answered.completion)
            answered.completion(response);
    } catch (const std::exception& error) {
        qWarning("An alert's completion failed: %s", error.what());
    }
    it = m_queues.find(window);
    if (it == m_queues.end())
        return;
    it->second.finishing = false;
    showNext(window);
}

void SheetPresenter::showNext(const Window* window)
{
    auto it = m_queues.find(window);
    if (it == m_queues.end() || it->second.showing || it->second.waiting.empty())
        return;
    Queue& queue = it->second;
    queue.showing = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    present(queue.window, queue.showing->alert);
}

void SheetPresenter::windowWentAway(const Window* window)
{
    auto it = m_queues.find(window);
    if (it == m_queues.end())
        return;
    // The window's sheets go with it, each answered as cancelled, so that whoever waits for
    // an answer (a quit, a transfer's collision) is never left waiting.
    Queue gone = std::move(it->second);
    m_queues.erase(it);
    if (gone.window)
        disconnect(gone.window, nullptr, this, nullptr);
    dismiss(window);
    std::vector<Request> unanswered;
    if (gone.showing)
        unanswered.push_back(std::move(*gone.showing));
    for (auto& waiting : gone.waiting)
        unanswered.push_back(std::move(waiting));
    for (const Request& request : unanswered)
        answerCancelled(request.completion);
}

void SheetPresenter::answerCancelled(const AlertCompletion& completion)
{
    try {
        if (completion)
            completion(AlertResponse{alertCancelledReturn});
    } catch (const std::exception& error) {
        qWarning("An alert's completion failed: %s", error.what());
    }
}

} // namespace qs
