#include "platform/appkit/DialogSheetPresenter.h"
#include "platform/appkit/FileChooserDialog.h"
#include "platform/appkit/TabGroup.h"
#include "platform/appkit/WidgetSheets.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowServer.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace qs {
namespace {

// The sheet itself has the keys: a window counts as active for the toolkit while its
// window is, so the test asks for the active window.
bool hasTheKeys(const QWidget* sheet)
{
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, 2000);
}

// The sheet hangs from the top of its window's content, centred across it (a pixel either
// way for an odd difference of widths).
void expectAttached(const QWidget* sheet, const QWidget* window)
{
    const QRect content = window->geometry();
    const QRect frame = sheet->frameGeometry();
    EXPECT_EQ(frame.top(), content.top()) << "hangs from the top of the window";
    EXPECT_NEAR(frame.center().x(), content.center().x(), 1) << "centred across it";
}

Alert question()
{
    Alert alert;
    alert.messageText = QStringLiteral("An item named “notes.txt” already exists");
    alert.informativeText = QStringLiteral("Keep both, replace, skip or stop.");
    alert.buttons = {QStringLiteral("Keep Both"), QStringLiteral("Stop")};
    return alert;
}

class SheetAttachmentTest : public ::testing::Test {
protected:
    SheetAttachmentTest()
    {
        window.fill(new QLabel(QStringLiteral("content")));
        window.setFrame(QRect(120, 90, 720, 480));
        window.makeKeyAndOrderFront();
        settings.setWindowTitle(QStringLiteral("Settings"));
        settings.setGeometry(200, 150, 600, 420);
        settings.show();
    }

    WindowServer server;
    Window window;
    QWidget settings;
    DialogSheetPresenter presenter;
};

// Every kind of sheet the platform opens on a window: the presenter's alerts, the alerts and
// the folder chooser of a plain window such as the settings.
TEST_F(SheetAttachmentTest, EverySheetFollowsItsWindowAndComesBackWithItsKeys)
{
    struct Sheet {
        const char* what;
        QWidget* frame;
        std::function<QWidget*()> open;
    };
    const Sheet sheets[] = {
        {"an alert of the sheet presenter", window.tabGroup(),
         [&]() -> QWidget* {
             presenter.begin(&window, question(), {});
             return presenter.dialogFor(&window);
         }},
        {"an alert of a plain window", &settings,
         [&]() -> QWidget* {
             WidgetSheets::shared().showAlert(&settings, question(), {});
             return settings.findChild<QMessageBox*>();
         }},
        {"the folder chooser", &settings,
         [&]() -> QWidget* {
             WidgetSheets::shared().chooseFolder(&settings, QStringLiteral("Choose"), {});
             return settings.findChild<FileChooserDialog*>();
         }},
    };
    for (const Sheet& sheet : sheets) {
        SCOPED_TRACE(sheet.what);
        QWidget* frame = sheet.frame;
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }, 2000));
        QPointer<QWidget> dialog = sheet.open();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(hasTheKeys(dialog));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && dialog->isAncestorOf(focus));
        expectAttached(dialog, frame);

        frame->move(frame->pos() + QPoint(230, 140));
        QCoreApplication::processEvents();
        expectAttached(dialog, frame);
        frame->resize(frame->size() + QSize(-140, 90));
        QCoreApplication::processEvents();
        expectAttached(dialog, frame);

        // Minimised, the window takes the sheet down; restored, the sheet is back with the keys.
        frame->showMinimized();
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->isVisible()) << "no sheet floats over the desktop without its window";
        frame->showNormal();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(hasTheKeys(dialog)) << "typing goes to the sheet";
        EXPECT_EQ(QApplication::focusWidget(), focus);
        expectAttached(dialog, frame);

        // Minimised through the window manager, the sheet takes its window with it.
        dialog->setWindowState(dialog->windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->isMinimized());
        EXPECT_FALSE(dialog->isVisible());
        frame->showNormal();
        EXPECT_TRUE(hasTheKeys(dialog));
        EXPECT_EQ(QApplication::focusWidget(), focus);
        EXPECT_FALSE(dialog->isMinimized());

        // Activated itself (a click on its title bar) while its sheet shows, the window hands
        // the keys on to the sheet.
        frame->activateWindow();
        QCoreApplication::processEvents();
        EXPECT_TRUE(hasTheKeys(dialog));
        EXPECT_EQ(QApplication::focusWidget(), focus);

        delete dialog.data();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace qs
