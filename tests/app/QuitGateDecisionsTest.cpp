/*
 * Checks the choices made before quitting or closing a window with work running, on plain objects
 * instead of real panes. The busy panes are picked first; from them comes the question, and from
 * the question the wording of both alerts. The same list of busy panes is then used to stop their
 * operations, which must cope with panes destroyed along the way.
 */
#include "app/QuitGate.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace qs {
namespace {

// What the gates read of a pane, without a window.
struct FakePane : QObject {
    bool busy = false;
    // Left empty, it marks an operation that cannot be stopped.
    std::function<void()> cancelCurrentOperation;
};

TEST(QuitGateDecisionsTest, BusyPanesDecideTheQuestionAndTheSheet)
{
    struct Case {
        std::vector<std::pair<bool, bool>> panes; // busy, stoppable
        int busyPanes;
        bool stoppable;
        const char* quitMessage;
        const char* quitFirstButton;
        const char* closeFirstButton;
    };
    // Only busy panes count: in the first row an idle pane has a stop action, yet nothing is
    // stoppable. In the last, one stoppable pane among three busy ones is enough to offer Stop.
    const Case cases[] = {
        {{{false, true}, {false, false}}, 0, false, nullptr, nullptr, nullptr},
        {{{false, true}, {true, true}}, 1, true, "A File Operation Is in Progress", "Stop and Quit", "Stop and Close"},
        {{{true, false}, {true, false}}, 2, false, "2 File Operations Are in Progress", "Quit When Done", "Close When Done"},
        {{{true, false}, {true, true}, {true, false}}, 3, true, "3 File Operations Are in Progress", "Stop and Quit",
            "Stop and Close"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<FakePane>> panes;
        for (const auto& [busy, stoppable] : c.panes) {
            panes.push_back(std::make_unique<FakePane>());
            panes.back()->busy = busy;
            if (stoppable)
                panes.back()->cancelCurrentOperation = [] { };
        }
        const auto busy = QuitGate::busyAmong<FakePane>(panes);
        const QuitGate::Question question = QuitGate::questionAbout(busy);
        SCOPED_TRACE(question.busyPanes);
        EXPECT_EQ(question.busyPanes, c.busyPanes);
        EXPECT_EQ(question.stoppable, c.stoppable);
        // With no busy pane the list is empty, so front() below must not be reached.
        if (!c.quitMessage)
            continue;
        // The first busy pane in window order leads the list: in the second row that is the pane
        // at index 1, as index 0 is idle.
        EXPECT_EQ(busy.front().data(), std::find_if(panes.begin(), panes.end(), [](const auto& p) { return p->busy; })->get());
        const Alert quit = QuitGate::quitAlert(question);
        EXPECT_EQ(quit.messageText, QString::fromUtf8(c.quitMessage));
        EXPECT_EQ(quit.buttons, (QStringList{QString::fromUtf8(c.quitFirstButton), QStringLiteral("Don't Quit")}));
        const Alert close = QuitGate::closeAlert(question);
        EXPECT_EQ(close.buttons, (QStringList{QString::fromUtf8(c.closeFirstButton), QStringLiteral("Keep Window Open")}));
    }
}

TEST(QuitGateDecisionsTest, StoppingRunsEachStopOnceInOrderAndSkipsPanesGoneMeanwhile)
{
    std::vector<std::unique_ptr<FakePane>> panes(4);
    for (auto& pane : panes) {
        pane = std::make_unique<FakePane>();
        pane->busy = true;
    }
    std::vector<int> stopped;
    // The list is taken before any stop action is set, so the actions have to be looked up when
    // the stopping happens.
    const auto busy = QuitGate::busyAmong<FakePane>(panes);
    // The first stop clears its own action and releases a pane further on; the third cannot stop.
    panes[0]->cancelCurrentOperation = [&] {
        stopped.push_back(0);
        panes[0]->cancelCurrentOperation = nullptr;
        panes[1].reset();
    };
    panes[1]->cancelCurrentOperation = [&] { stopped.push_back(1); };
    panes[3]->cancelCurrentOperation = [&] { stopped.push_back(3); };
    QuitGate::stopOperations(busy);
    // Pane 0 runs and destroys pane 1, pane 2 has no action, and pane 3 still gets its turn.
    EXPECT_EQ(stopped, (std::vector<int>{0, 3}));
}

} // namespace
} // namespace qs
