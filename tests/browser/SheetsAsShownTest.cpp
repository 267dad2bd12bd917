// The window's sheets and alerts as a user meets them: each hangs from its window and goes
// where the window goes, and each shows its whole text and a sharp picture the first time it
// shows, on an ordinary screen and on one twice as dense.
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/QuitGate.h"
#include "commands/FileUndoAlerts.h"
#include "commands/TrashCommandTexts.h"
#include "platform/appkit/DialogSheetPresenter.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/WidgetSheets.h"
#include "support/LaunchedPane.h"
#include "support/TempDir.h"
#include "support/UserInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace qs {
namespace {

// A pane launched on Projects/{alpha/, a.txt}, its sheets shown as the program shows them.
class SheetsAsShownTest : public ::testing::Test {
protected:
    SheetsAsShownTest()
    {
        temp.mkdir("Projects/alpha");
        temp.write("Projects/a.txt", "a");
        launched = std::make_unique<test::LaunchedPane>(projects());
        launched->application.setDelegate(launched->delegate.get());
        SheetPresenter::install(&dialogs);
        frame()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame()));
        pane().window()->makeFirstResponder(pane().currentFileView());
    }
    ~SheetsAsShownTest() override
    {
        SheetPresenter::install(&launched->sheets);
        launched->application.setDelegate(nullptr);
    }

    std::string projects() const { return temp / "Projects"; }
    BrowserWindowController& pane() { return launched->pane(); }
    TabGroup* frame() { return pane().window()->tabGroup(); }

    QDialog* openGoToFolder()
    {
        test::user::key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, frame());
        return dialogs.dialogFor(pane().window());
    }

    test::TempDir temp;
    std::unique_ptr<test::LaunchedPane> launched;
    DialogSheetPresenter dialogs;
};

void expectAttached(const QWidget* sheet, const QWidget* window)
{
    const QRect content = window->geometry();
    const QRect frame = sheet->frameGeometry();
    EXPECT_EQ(frame.top(), content.top()) << "hangs from the top of the window";
    EXPECT_NEAR(frame.center().x(), content.center().x(), 1) << "centred across it";
}

TEST_F(SheetsAsShownTest, GoToFolderMovesWithItsWindowAndHasTheKeysAfterAMinimize)
{
    // A window counts as active for the toolkit while its window is: the test asks for the
    // active window.
    const auto hasTheKeys = [](const QWidget* sheet) {
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, 2000);
    };
    QPointer<QDialog> sheet = openGoToFolder();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(hasTheKeys(sheet));
    expectAttached(sheet, frame());

    // Dragged by its title bar, then made smaller: the sheet comes along.
    frame()->move(frame()->pos() + QPoint(260, 150));
    QCoreApplication::processEvents();
    expectAttached(sheet, frame());
    frame()->resize(frame()->size() - QSize(180, 60));
    QCoreApplication::processEvents();
    expectAttached(sheet, frame());

    frame()->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->isVisible()) << "gone with its window";
    frame()->showNormal();
    ASSERT_TRUE(hasTheKeys(sheet)) << "back with its window, and active";
    expectAttached(sheet, frame());

    // What the user types next goes into the sheet's field, without a click into it.
    test::user::type(QString::fromStdString(projects() + "/alpha"));
    test::user::key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000)) << "answered";
    launched->settle();
    EXPECT_EQ(pane().directory.path(), projects() + "/alpha");
}

// Each label of the sheet holds its text wrapped at its width, lies inside the sheet and
// under no button.
void expectWholeText(QWidget* sheet)
{
    const QList<QAbstractButton*> buttons = sheet->findChildren<QAbstractButton*>();
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(sheet) || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().left(40).toStdString());
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << "tall enough for all its lines";
        if (!label->wordWrap()) {
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << "wide enough for its line";
        }
        // A text long enough to scroll is whole within its scroller.
        QWidget* shown = label;
        if (auto* scroller = qobject_cast<QScrollArea*>(label->parentWidget() ? label->parentWidget()->parentWidget() : nullptr))
            shown = scroller;
        const QRect area(shown->mapTo(sheet, QPoint()), shown->size());
        EXPECT_TRUE(sheet->rect().contains(area)) << "inside the sheet";
        for (QAbstractButton* button : buttons) {
            if (button->isVisibleTo(sheet)) {
                EXPECT_FALSE(area.intersects(QRect(button->mapTo(sheet, QPoint()), button->size())))
                    << "under the button " << button->text().toStdString();
            }
        }
    }
}

// The alert's picture is drawn for the screen it shows on, not a smaller one enlarged.
void expectSharpIcon(QWidget* sheet)
{
    const qreal ratio = sheet->devicePixelRatioF();
    int pictures = 0;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        const QPixmap picture = label->pixmap();
        if (picture.isNull())
            continue;
        ++pictures;
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_GE(picture.width(), qRound(label->contentsRect().width() * ratio) - 1) << "fills its place";
    }
    EXPECT_EQ(pictures, 1);
}

QMessageBox* shownMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Every kind of sheet and alert the program shows, each measured at its first showing and
// again at the smallest size its window manager may give it. Run once more below on a screen
// of twice the density.
TEST_F(SheetsAsShownTest, EverySheetShowsItsWholeTextAndASharpPictureTheFirstTime)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(frame()->devicePixelRatioF(), qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
    }
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.resize(600, 400);
    settings.show();
    const auto onPane = [this](Alert alert) {
        return [this, alert] {
            SheetPresenter::shared().begin(pane().window(), alert, {});
            return static_cast<QWidget*>(dialogs.dialogFor(pane().window()));
        };
    };
    QStringList failures;
    for (int i = 0; i < 40; ++i)
        failures << QStringLiteral("report %1.pdf: The operation couldn’t be completed because the disk is full.").arg(i);
    const struct {
        const char* what;
        std::function<QWidget*()> open;
    } sheets[] = {
        {"can't see your Trash", onPane(TrashCommandTexts::cannotSeeTrash())},
        {"Empty Trash", onPane(TrashCommandTexts::emptyQuestion(TrashEmptying::Scope {12, 48'000'000, {}}))},
        {"quit while an operation runs", onPane(QuitGate::quitAlert(QuitGate::Question {1, true}))},
        {"close while an operation runs", onPane(QuitGate::closeAlert(QuitGate::Question {1, false}))},
        {"a name already taken",
         [this] {
             pane().collisionChoice(FileURL::fromPath(projects() + "/a.txt", false),
                 FileURL::fromPath(projects() + "/alpha/a.txt", false), [](FileMoves::CollisionChoice, bool) {});
             return static_cast<QWidget*>(dialogs.dialogFor(pane().window()));
         }},
        {"Go to Folder", [this] { return static_cast<QWidget*>(openGoToFolder()); }},
        {"a long summary", onPane(FileUndoAlerts::failures(failures))},
        {"an alert of the settings window",
         [&] {
             WidgetSheets::shared().showAlert(&settings, TrashCommandTexts::cannotSeeTrash(), {});
             return static_cast<QWidget*>(settings.findChild<QMessageBox*>());
         }},
        {"the About box",
         [this] {
             const QString app = AppIdentity::displayName;
             EXPECT_TRUE(test::user::chooseMainMenuRow(frame(), {app, QStringLiteral("About ") + app}));
             return static_cast<QWidget*>(shownMessageBox());
         }},
    };
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.what);
        QPointer<QWidget> shown = sheet.open();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        QCoreApplication::processEvents();
        expectWholeText(shown);
        expectSharpIcon(shown);
        shown->resize(shown->minimumSize());
        QCoreApplication::processEvents();
        {
            SCOPED_TRACE("at the smallest size it allows");
            expectWholeText(shown);
        }
        // Answered, and gone before the next one shows.
        QPushButton* button = shown->findChild<QPushButton*>();
        ASSERT_TRUE(button);
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 2000));
    }

    // The About box's title, beside the title bar's own buttons.
    const QString app = AppIdentity::displayName;
    ASSERT_TRUE(test::user::chooseMainMenuRow(frame(), {app, QStringLiteral("About ") + app}));
    QMessageBox* about = shownMessageBox();
    ASSERT_TRUE(about);
    // The window's icon and three buttons take at least this much of a title bar.
    constexpr int titleBarButtons = 120;
    const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(about->windowTitle());
    EXPECT_GE(about->frameGeometry().width(), title + titleBarButtons) << "the title shows whole";
    about->close();
}

TEST_F(SheetsAsShownTest, EverySheetShowsItsWholeTextOnADenseScreenToo)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        GTEST_SKIP() << "already on a scaled screen";
    // The scale of the screens is fixed for a process: the test runs again in one of its own.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=SheetsAsShownTest.EverySheetShowsItsWholeTextAndASharpPictureTheFirstTime")});
    ASSERT_TRUE(child.waitForFinished(240'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace qs
