// A quit asked while a window waits to close, shown with the real sheets: the quit question is
// always answered, whatever happens to the window under it, and the program can quit afterwards.
#include "platform/appkit/DialogSheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "support/LaunchedPane.h"
#include "support/PaneViews.h"
#include "support/TempDir.h"
#include "support/UserInput.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace qs {
namespace {

// The launched program with two windows, the first one busy with an operation that cannot be
// stopped, and the dialogs a user sees in place of the scripted sheets.
class QuitUnderClosingWindow : public ::testing::Test {
protected:
    QuitUnderClosingWindow()
    {
        SheetPresenter::install(&dialogs);
        launched.application.setDelegate(launched.delegate.get());
        launched.application.setQuitHandler([this] { ++quits; });
        launched.delegate->openBrowser(FileURL::fromPath(temp.path(), true), AppDelegate::Placement::window);
        launched.settle();
        busyPane = launched.delegate->controllers.at(0).get();
        idlePane = launched.delegate->controllers.at(1).get();
        busyPane->setBusy(true);
        // The user works in the busy window.
        busyPane->window()->makeKeyAndOrderFront();
        EXPECT_TRUE(QTest::qWaitForWindowActive(test::frameOf(*busyPane)));
    }
    ~QuitUnderClosingWindow() override
    {
        for (const auto& pane : launched.delegate->controllers)
            pane->setBusy(false);
        launched.application.setDelegate(nullptr);
        SheetPresenter::install(&launched.sheets);
    }

    QDialog* sheetOn(BrowserWindowController* pane) { return dialogs.dialogFor(pane->window()); }
    static QString messageOf(QDialog* dialog)
    {
        const auto labels = dialog->findChildren<QLabel*>();
        for (QLabel* label : labels)
            if (label->font().bold())
                return label->text();
        return {};
    }
    // Clicks the sheet's button with this title, as the user does.
    static void click(QDialog* dialog, const QString& title)
    {
        ASSERT_TRUE(dialog);
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == title) {
                QTest::mouseClick(button, Qt::LeftButton);
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }
    // Ctrl+W on the busy window, answered "Close When Done"; then Ctrl+Q, whose question shows
    // on that same window.
    void closeWhenDoneThenQuit()
    {
        test::user::key(Qt::Key_W, Qt::ControlModifier, test::frameOf(*busyPane));
        QDialog* closeSheet = sheetOn(busyPane);
        ASSERT_TRUE(closeSheet);
        ASSERT_EQ(messageOf(closeSheet), QStringLiteral("A File Operation Is in Progress in This Window"));
        click(closeSheet, QStringLiteral("Close When Done"));
        ASSERT_TRUE(busyPane->window()->isVisible());

        test::user::key(Qt::Key_Q, Qt::ControlModifier, test::frameOf(*busyPane));
        QCoreApplication::processEvents();
        QDialog* quitSheet = sheetOn(busyPane);
        ASSERT_TRUE(quitSheet);
        ASSERT_EQ(messageOf(quitSheet), QStringLiteral("A File Operation Is in Progress"));
        ASSERT_TRUE(launched.application.isTerminationPending());
    }

    test::TempDir temp;
    test::LaunchedPane launched{temp.path()};
    DialogSheetPresenter dialogs;
    BrowserWindowController* busyPane = nullptr;
    BrowserWindowController* idlePane = nullptr;
    int quits = 0;
};

TEST_F(QuitUnderClosingWindow, TheQuestionStaysWhenTheOperationEndsAndItsAnswerDecides)
{
    ASSERT_NO_FATAL_FAILURE(closeWhenDoneThenQuit());
    busyPane->setBusy(false);
    // Everything the operation's end set going has run.
    QTest::qWait(100);
    EXPECT_EQ(quits, 0) << "the question was not answered";
    EXPECT_TRUE(busyPane->window()->isVisible()) << "the window stays under the question";
    click(sheetOn(busyPane), QStringLiteral("Quit When Done"));
    EXPECT_EQ(quits, 1) << "nothing runs any more: the quit goes ahead at once";
}

TEST_F(QuitUnderClosingWindow, DontQuitLeavesTheWindowWaitingToCloseAndTheProgramStillQuitsOnASignal)
{
    launched.application.handleTerminationRequests();
    ASSERT_NO_FATAL_FAILURE(closeWhenDoneThenQuit());
    click(sheetOn(busyPane), QStringLiteral("Don't Quit"));
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(launched.application.isTerminationPending());
    EXPECT_EQ(launched.delegate->controllers.size(), 2u) << "the window waits for its operation";
    busyPane->setBusy(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(launched.delegate->controllers.size(), 1u) << "the window that waited to close closed";
    EXPECT_FALSE(busyPane->closeAfterOperationFinishes);

    ::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 5000));
}

TEST_F(QuitUnderClosingWindow, AWindowClosedUnderTheQuestionLetsTheQuitGoAheadWhenNothingRuns)
{
    ASSERT_NO_FATAL_FAILURE(closeWhenDoneThenQuit());
    // The window goes by another way than its own close-when-done (its frame is closed from
    // the desktop, say) while its operation still runs in the background.
    Window* window = busyPane->window();
    busyPane->setBusy(false);
    window->close();
    EXPECT_FALSE(dialogs.dialogFor(window)) << "the sheet went with its window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 5000));
}

TEST_F(QuitUnderClosingWindow, AWindowClosedUnderTheQuestionAsksAgainWhereOperationsStillRun)
{
    idlePane->setBusy(true);
    launched.application.terminate();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheetOn(busyPane));
    busyPane->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetOn(idlePane) != nullptr; }, 5000));
    EXPECT_EQ(messageOf(sheetOn(idlePane)), QStringLiteral("A File Operation Is in Progress"));
    EXPECT_TRUE(launched.application.isTerminationPending());

    click(sheetOn(idlePane), QStringLiteral("Quit When Done"));
    EXPECT_EQ(quits, 0) << "the other window's operation still runs";
    idlePane->setBusy(false);
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace qs
