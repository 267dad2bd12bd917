/*
 * Checks how alerts are shown as sheets on windows, queued, answered and cancelled, and how the
 * key window and keyboard focus move around them. A test typically begins an alert on the
 * fixture's window, fetches its dialog from the presenter, clicks a button by index and compares
 * what the completion stored in answers. Sheets are looked up by window, with a null window
 * standing for the application-modal alert. The last test runs the same kind of steps against the
 * scripted fake presenter. One test concerns plain widgets only and checks that they stay on the
 * screen.
 */
#include "platform/appkit/DialogSheetPresenter.h"
#include "platform/appkit/FakeSheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qs {
namespace {

// Two properties of this alert matter to the tests: neither button is titled Cancel, so rejecting
// its dialog gives no answer, and its message text is the key by which a waiting copy is
// withdrawn.
Alert quitAlert()
{
    Alert alert;
    alert.messageText = QStringLiteral("A File Operation Is in Progress");
    alert.informativeText = QStringLiteral("Quitting now stops it.");
    alert.buttons = {QStringLiteral("Stop and Quit"), QStringLiteral("Don't Quit")};
    return alert;
}

// Finds a button by its object name, so index 1 looks for "alertButton1". The result is null for a
// null dialog and also for an index the alert has no button for, which one test uses to prove that
// a button is absent.
QPushButton* buttonOf(QDialog* dialog, int index)
{
    return dialog ? dialog->findChild<QPushButton*>(QStringLiteral("alertButton%1").arg(index)) : nullptr;
}

// Supplies a window server, a shown key window and a completion that records answers. Presenters
// are locals of the tests, so they are destroyed before these members and can still reach the
// window while they go.
class SheetPresenterTest : public ::testing::Test {
protected:
    SheetPresenterTest()
    {
        window.fill(new QLabel(QStringLiteral("content")));
        window.makeKeyAndOrderFront();
    }

    // Declared before the window so that it is constructed first and destroyed last.
    WindowServer server;
    Window window;
    std::vector<AlertResponse> answers;
    // Appends the responses in the order they arrive, so an index into answers is the order of
    // answering, not of beginning. It captures the fixture and must not be called after the test
    // has ended.
    AlertCompletion record = [this](const AlertResponse& response) { answers.push_back(response); };
};

TEST_F(SheetPresenterTest, ButtonsAnswerThousandPlusTheirIndexWithTheCheckBox)
{
    DialogSheetPresenter presenter;
    Alert alert = quitAlert();
    alert.checkBox = AlertCheckBox{QStringLiteral("Do not ask again"), false};
    presenter.begin(&window, alert, record);

    ASSERT_TRUE(presenter.attachedSheet(&window));
    QDialog* dialog = presenter.dialogFor(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "opened asynchronously, without a nested loop";
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), window.tabGroup());
    EXPECT_EQ(buttonOf(dialog, 0)->text(), "Stop and Quit");
    EXPECT_TRUE(buttonOf(dialog, 0)->isDefault());
    EXPECT_EQ(buttonOf(dialog, 1)->text(), "Don't Quit");
    // begin has returned with the dialog on screen, and the completion must not have run yet.
    EXPECT_TRUE(answers.empty());

    // Ticked before the click, because the answer carries the state the box has when the button is
    // pressed.
    dialog->findChild<QCheckBox*>()->setChecked(true);
    buttonOf(dialog, 1)->click();
    ASSERT_EQ(answers.size(), 1u);
    // The code is 1000 plus the button's index, so the second button gives 1000 + 1 = 1001 and
    // buttonIndex turns that back into 1.
    EXPECT_EQ(answers[0].code, 1001);
    EXPECT_EQ(answers[0].buttonIndex(), 1);
    EXPECT_TRUE(answers[0].checkBoxChecked);
    EXPECT_FALSE(presenter.attachedSheet(&window));

    // An alert without buttons still has to be answerable: it gets a single OK at index 0. It has
    // no check box either, so its answer reports false although the previous one reported true.
    presenter.begin(&window, Alert{}, record);
    QDialog* plain = presenter.dialogFor(&window);
    ASSERT_NE(buttonOf(plain, 0), nullptr);
    EXPECT_EQ(buttonOf(plain, 0)->text(), "OK");
    EXPECT_EQ(buttonOf(plain, 1), nullptr);
    buttonOf(plain, 0)->click();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].code, alertFirstButtonReturn);
    EXPECT_FALSE(answers[1].checkBoxChecked);
}

TEST_F(SheetPresenterTest, ALongInformativeTextScrollsWithinTheDialogAndIsNeverCut)
{
    DialogSheetPresenter presenter;
    QStringList lines;
    // 300 lines make the text far taller than a dialog should grow.
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("item %1.txt: The operation couldn't be completed.").arg(i);
    Alert alert;
    alert.messageText = QStringLiteral("Nothing was moved");
    alert.informativeText = lines.join(QLatin1Char('\n'));
    presenter.begin(&window, alert, record);
    QDialog* dialog = presenter.dialogFor(&window);
    ASSERT_NE(dialog, nullptr);
    auto* scroller = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    auto* text = qobject_cast<QLabel*>(scroller->widget());
    ASSERT_NE(text, nullptr);
    // The label holds the whole text, so nothing was shortened to make it fit.
    EXPECT_EQ(text->text(), alert.informativeText);
    // The dialog asks for less height than its text needs, which shows that the scroll area takes
    // up the difference.
    EXPECT_LT(dialog->sizeHint().height(), text->sizeHint().height());
    buttonOf(dialog, 0)->click();

    alert.informativeText = lines.front();
    presenter.begin(&window, alert, record);
    EXPECT_EQ(presenter.dialogFor(&window)->findChild<QScrollArea*>(), nullptr) << "a short text needs no scrolling";
    buttonOf(presenter.dialogFor(&window), 0)->click();
}

TEST_F(SheetPresenterTest, NamesOfMarkupInAnAlertAreShownAsTheirCharacters)
{
    DialogSheetPresenter presenter;
    Alert alert;
    alert.messageText = QStringLiteral("Do you want to move “<h1>heading” to the Trash?");
    // A QLabel left on automatic format would take text like this for rich text and render it,
    // hiding the characters of the name.
    alert.informativeText = QStringLiteral("<img src=\"&#47;nonexistent&#47;picture.png\">.bin will be deleted.");
    presenter.begin(&window, alert, record);
    QDialog* dialog = presenter.dialogFor(&window);
    ASSERT_NE(dialog, nullptr);
    // Rendering the dialog to a pixmap makes the labels lay out and paint their text, not merely
    // store it.
    dialog->grab();
    // Counts the matching labels, since the loop would otherwise pass without checking anything if
    // no label carried the texts.
    int shown = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // Other labels of the dialog are passed over; only the two that show the alert's own texts
        // must be plain.
        if (label->text() != alert.messageText && label->text() != alert.informativeText)
            continue;
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(shown, 2);
    buttonOf(dialog, 0)->click();
}

TEST_F(SheetPresenterTest, WhileASheetIsActiveTheWindowIsNotKey)
{
    DialogSheetPresenter presenter;
    // Makes this local presenter the shared one. It has to be uninstalled before the test's scope
    // ends, or the shared pointer would outlive the object.
    SheetPresenter::install(&presenter);
    window.tabGroup()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.tabGroup()));
    EXPECT_EQ(server.keyWindow(), &window);

    presenter.begin(&window, quitAlert(), record);
    QDialog* dialog = presenter.dialogFor(&window);
    EXPECT_EQ(server.keyWindow(), nullptr) << "keys typed into the sheet are not the pane's";
    EXPECT_FALSE(window.isKeyWindow());
    // Only the key status is lost: the window under the sheet remains the main window.
    EXPECT_EQ(server.mainWindow(), &window);

    buttonOf(dialog, 0)->click();
    EXPECT_EQ(server.keyWindow(), &window);

    // The same for an application-modal alert, and for any other active dialog.
    presenter.beginModal(quitAlert(), record);
    EXPECT_EQ(server.keyWindow(), nullptr);
    // An application-modal alert belongs to no window, so its dialog is found under null.
    buttonOf(presenter.dialogFor(nullptr), 0)->click();
    EXPECT_EQ(server.keyWindow(), &window);
    QDialog other;
    other.show();
    // Sets the toolkit's active window directly, so the check needs no wait for a window manager.
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(server.keyWindow(), nullptr);
    QApplication::setActiveWindow(window.tabGroup());
    EXPECT_EQ(server.keyWindow(), &window);
    SheetPresenter::install(nullptr);
}

TEST_F(SheetPresenterTest, TheKeyWindowTakesTheKeyboardBackWhenASheetOrAnotherWindowCloses)
{
    // Nobody else does it where no window manager runs: the keyboard would go nowhere.
    auto* field = new QLineEdit;
    window.fill(field);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.tabGroup()));
    // Gives the field the focus before the sheet opens, so there is a definite place for the
    // keyboard to return to.
    window.makeFirstResponder(field);
    DialogSheetPresenter presenter;

    presenter.begin(&window, quitAlert(), record);
    QDialog* dialog = presenter.dialogFor(&window);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    buttonOf(dialog, 0)->click();
    // Activation may arrive late, so the test polls for up to two seconds instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.tabGroup(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), field);

    // A plain widget that no presenter knows about: closing it must hand the keyboard back just as
    // answering a sheet does.
    QWidget panel;
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.tabGroup(); }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(SheetPresenterTest, AWindowOfTheProgramStaysWithinItsScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget panel;
    // 340 pixels taller than the available area and placed 100 below its top, so the panel has to
    // be both shortened and moved to fit.
    panel.resize(area.width() / 2, area.height() + 340);
    panel.move(area.topLeft() + QPoint(40, 100));
    panel.show();
    EXPECT_LE(panel.frameGeometry().height(), area.height());
    EXPECT_TRUE(area.contains(panel.frameGeometry())) << "moved inside as well";

    // Grown later (a window fitting its contents), it stays inside too.
    panel.resize(area.width() + 200, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(panel.frameGeometry()));
}

// A name of 255 bytes has no place to break a line: the alert breaks it anyway and stays
// narrower than the screen, its buttons on it.
TEST_F(SheetPresenterTest, AnAlertAboutALongNameIsNoWiderThanTheScreen)
{
    DialogSheetPresenter presenter;
    // 251 letters plus the four characters of ".txt" make 255, one byte each.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    Alert alert;
    alert.messageText = QStringLiteral("\u201C") + name + QStringLiteral("\u201D could not be duplicated");
    alert.informativeText = name + QStringLiteral(": File name too long");
    presenter.begin(&window, alert, record);
    QDialog* dialog = presenter.dialogFor(&window);
    ASSERT_NE(dialog, nullptr);
    QCoreApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(dialog->frameGeometry().width(), screen.width());
    QPushButton* ok = buttonOf(dialog, 0);
    ASSERT_NE(ok, nullptr);
    // The button's corner is mapped to screen coordinates because its own geometry is relative to
    // its parent. A dialog of acceptable width could still have its button off the screen.
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    ok->click();
}

TEST_F(SheetPresenterTest, SecondSheetWaitsUntilTheFirstIsAnswered)
{
    DialogSheetPresenter presenter;
    Alert second;
    second.messageText = QStringLiteral("Second");
    // Starts as true, so the later check for false also proves that the completion ran.
    bool sheetShownDuringCompletion = true;
    presenter.begin(&window, quitAlert(), [&](const AlertResponse& response) {
        // The answered sheet must already be detached when its completion runs, and the next one
        // must not be up yet.
        sheetShownDuringCompletion = presenter.attachedSheet(&window);
        record(response);
        // One begun from a completion waits behind those already waiting.
        Alert third;
        third.messageText = QStringLiteral("Third");
        presenter.begin(&window, third, record);
    });
    presenter.begin(&window, second, record);

    EXPECT_EQ(presenter.showingAlert(&window)->messageText, "A File Operation Is in Progress");
    // The count covers waiting sheets only; the one showing is not included.
    EXPECT_EQ(presenter.waitingCount(&window), 1);

    buttonOf(presenter.dialogFor(&window), 0)->click();
    EXPECT_FALSE(sheetShownDuringCompletion);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 1000);
    ASSERT_TRUE(presenter.attachedSheet(&window));
    EXPECT_EQ(presenter.showingAlert(&window)->messageText, "Second");
    // Second has moved from waiting to showing and Third has joined the queue, so the count is 1
    // again.
    EXPECT_EQ(presenter.waitingCount(&window), 1);

    buttonOf(presenter.dialogFor(&window), 0)->click();
    EXPECT_EQ(presenter.showingAlert(&window)->messageText, "Third");
    buttonOf(presenter.dialogFor(&window), 0)->click();
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_FALSE(presenter.attachedSheet(&window));
}

TEST_F(SheetPresenterTest, SheetsOfOtherWindowsAndModalAlertsDoNotWait)
{
    DialogSheetPresenter presenter;
    Window other;
    // Keeps the second window out of the first one's tab group, so that each has a frame of its
    // own for its sheet.
    other.setTabbingMode(TabbingMode::disallowed);
    other.makeKeyAndOrderFront();
    presenter.begin(&window, quitAlert(), record);
    presenter.begin(&other, quitAlert(), record);
    // The modal alert shows at once although both windows have sheets, because its queue is
    // separate from theirs.
    presenter.beginModal(quitAlert(), record);
    EXPECT_TRUE(presenter.attachedSheet(&window));
    EXPECT_TRUE(presenter.attachedSheet(&other));
    EXPECT_TRUE(presenter.attachedSheet(nullptr));
    QDialog* modal = presenter.dialogFor(nullptr);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(modal->parentWidget(), nullptr);
}

TEST_F(SheetPresenterTest, EscapeAnswersCancelOnlyWhenThereIsOne)
{
    DialogSheetPresenter presenter;
    presenter.begin(&window, quitAlert(), record);
    // reject is what QDialog calls for Escape. With no Cancel button there is no answer to give,
    // so the sheet must stay up and the completion must not run.
    presenter.dialogFor(&window)->reject();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(presenter.attachedSheet(&window));
    buttonOf(presenter.dialogFor(&window), 0)->click();

    Alert withCancel;
    withCancel.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    presenter.begin(&window, withCancel, record);
    presenter.dialogFor(&window)->reject();
    ASSERT_EQ(answers.size(), 2u);
    // Cancel is at index 1, so Escape answers 1001, the same as a click on it. The answer at index
    // 0 came from the click on the first alert.
    EXPECT_EQ(answers[1].code, 1001);
}

TEST_F(SheetPresenterTest, AccessoryIsReadableInTheCompletionAndDeletedAfter)
{
    DialogSheetPresenter presenter;
    Alert alert;
    auto* field = new QLineEdit;
    alert.accessory = field;
    // Turns null when the field is deleted, which the raw pointer could not show.
    QPointer<QLineEdit> watch = field;
    QString read;
    // Reads the field inside the completion, so the accessory must outlive that call.
    presenter.begin(&window, alert, [&](const AlertResponse&) { read = field->text(); });
    field->setText(QStringLiteral("typed"));
    buttonOf(presenter.dialogFor(&window), 0)->click();
    EXPECT_EQ(read, "typed");
    // The test runs no event loop of its own, so the deferred deletion has to be delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SheetPresenterTest, TheDestructiveButtonIsMarkedAndTheChosenFieldHasTheFocus)
{
    DialogSheetPresenter presenter;
    Alert alert = quitAlert();
    alert.destructiveButton = 0;
    auto* field = new QLineEdit;
    alert.accessory = field;
    alert.initialFirstResponder = field;
    presenter.begin(&window, alert, record);
    QDialog* dialog = presenter.dialogFor(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(buttonOf(dialog, 0)->property("destructive").toBool());
    EXPECT_FALSE(buttonOf(dialog, 1)->property("destructive").toBool());
    // The mark must be visible too: the destructive button's text colour differs from the other's.
    EXPECT_NE(buttonOf(dialog, 0)->palette().color(QPalette::ButtonText),
              buttonOf(dialog, 1)->palette().color(QPalette::ButtonText));
    // Asks for the focus child within the dialog, which holds even if the dialog is not the active
    // window.
    EXPECT_EQ(dialog->focusWidget(), field);
    buttonOf(dialog, 1)->click();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, alertFirstButtonReturn + 1);
}

TEST_F(SheetPresenterTest, AWindowThatGoesAwayAnswersItsSheetsAsCancelled)
{
    // Closed as a tab beside another (its frame stays), closed alone, or destroyed: the sheet
    // showing and the one waiting behind it both answer, once each, and no dialog is left.
    enum class Going { closedBesideATab, closedAlone, destroyed };
    for (const Going going : {Going::closedBesideATab, Going::closedAlone, Going::destroyed}) {
        SCOPED_TRACE(int(going));
        answers.clear();
        DialogSheetPresenter presenter;
        // Declared after the presenter, so the window is destroyed first in each round and the
        // presenter is still there to be told.
        auto doomed = std::make_unique<Window>();
        doomed->setTabbingMode(TabbingMode::disallowed);
        if (going == Going::closedBesideATab)
            window.addTabbedWindow(doomed.get(), WindowOrdering::above);
        doomed->makeKeyAndOrderFront();
        // Keeps the address for lookups after the window is destroyed. The test uses it only as a
        // key and never dereferences it.
        const Window* key = doomed.get();
        presenter.begin(doomed.get(), quitAlert(), record);
        presenter.begin(doomed.get(), quitAlert(), record);
        QPointer<QDialog> dialog = presenter.dialogFor(key);
        ASSERT_TRUE(dialog);
        if (going == Going::destroyed)
            doomed.reset();
        else
            doomed->close();
        EXPECT_FALSE(presenter.attachedSheet(key));
        EXPECT_EQ(presenter.waitingCount(key), 0);
        // Checked before any events are processed, so the dialog must be gone by the time close or
        // the destructor returns.
        EXPECT_FALSE(dialog) << "the dialog went with its window";
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_TRUE(answers[0].cancelled());
        EXPECT_TRUE(answers[1].cancelled());
        EXPECT_NE(answers[0].buttonIndex(), 0) << "a cancel is no button's answer";
        // Gives a late second answer the chance to arrive; the count must still be 2.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers.size(), 2u);
        // After reset the pointer is null, and a null window would mean the application-modal
        // alert instead of a closed window.
        if (going == Going::destroyed)
            continue;
        // One begun after the close (an operation's summary arriving late) goes the same way,
        // never shown on its own.
        presenter.begin(doomed.get(), quitAlert(), record);
        EXPECT_FALSE(presenter.attachedSheet(key));
        EXPECT_EQ(presenter.dialogFor(key), nullptr);
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_TRUE(answers[2].cancelled());
    }
}

TEST_F(SheetPresenterTest, AQuestionWithdrawnWhileItWaitsBehindAnotherNeverShows)
{
    DialogSheetPresenter presenter;
    Alert collision;
    collision.messageText = QStringLiteral("An item named “a” already exists in this location.");
    collision.buttons = {QStringLiteral("Replace"), QStringLiteral("Stop")};
    presenter.begin(&window, collision, record);
    presenter.begin(&window, quitAlert(), record);
    ASSERT_EQ(presenter.waitingCount(&window), 1);

    // The waiting alert is matched by its message text, so a freshly built copy serves to name it,
    // and its completion receives the response passed here. The collision showing in front is
    // untouched.
    presenter.withdraw(&window, quitAlert().messageText, AlertResponse {alertCancelledReturn});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].cancelled());
    EXPECT_EQ(presenter.waitingCount(&window), 0);
    EXPECT_EQ(presenter.showingAlert(&window)->messageText, collision.messageText);

    buttonOf(presenter.dialogFor(&window), 1)->click();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].buttonIndex(), 1);
    // With the queue empty, answering the collision brings up no further sheet.
    EXPECT_FALSE(presenter.attachedSheet(&window)) << "nothing shows over nothing";
}

TEST_F(SheetPresenterTest, FakeAnswersByTitleOnTheNextTurnAndQueuesLikeTheRealOne)
{
    FakeSheetPresenter fake;
    SheetPresenter::install(&fake);
    EXPECT_EQ(&SheetPresenter::shared(), &fake);

    // Scripts one answer only: the button is chosen by title, and the true is the check box state
    // it reports. The second sheet begun below therefore stays up until respond is called.
    fake.script(FakeSheetPresenter::Answer::button(QStringLiteral("Don't Quit"), true));
    SheetPresenter::shared().begin(&window, quitAlert(), record);
    SheetPresenter::shared().begin(&window, quitAlert(), record);
    EXPECT_TRUE(answers.empty()) << "never answered while the caller is still beginning it";
    // presented lists sheets as they show, so the waiting one is not in it yet.
    EXPECT_EQ(fake.presented().size(), 1u);

    QCoreApplication::processEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 1001);
    EXPECT_TRUE(answers[0].checkBoxChecked);
    ASSERT_EQ(fake.presented().size(), 2u) << "the waiting sheet shows once the first is answered";
    EXPECT_EQ(fake.presented()[1].window, &window);

    // A title the alert does not have is refused with false, and the sheet stays attached for the
    // next attempt.
    EXPECT_FALSE(fake.respond(&window, FakeSheetPresenter::Answer::button(QStringLiteral("Nope"))));
    EXPECT_TRUE(fake.attachedSheet(&window));
    EXPECT_TRUE(fake.respond(&window, FakeSheetPresenter::Answer::at(0)));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].code, 1000);
    EXPECT_FALSE(fake.respond(&window, FakeSheetPresenter::Answer::at(0))) << "nothing shows";

    // A scripted title the alert lacks is noted and leaves the sheet up.
    fake.script(FakeSheetPresenter::Answer::button(QStringLiteral("Missing")));
    fake.beginModal(quitAlert(), record);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.unmatched(), QStringList{"Missing"});
    EXPECT_TRUE(fake.attachedSheet(nullptr));

    // Uninstalled before the fake goes out of scope; shared then returns a different presenter.
    SheetPresenter::install(nullptr);
    EXPECT_NE(&SheetPresenter::shared(), &fake);
}

} // namespace
} // namespace qs
