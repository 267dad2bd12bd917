#include "platform/appkit/WidgetSheets.h"

#include "support/TempDir.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// The dialogs open window-modal and return at once; their answers arrive by completion.
TEST(WidgetSheets, TheFolderChooserAsksForAFolderOnTheWindowAndAnswersOnceForOkAndCancel)
{
    test::TempDir temp;
    const std::string folder = temp.mkdir("Projects");
    QWidget window;
    window.show();
    std::vector<std::optional<FileURL>> answers;
    const auto record = [&](const std::optional<FileURL>& chosen) { answers.push_back(chosen); };

    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        WidgetSheets::shared().chooseFolder(&window, QStringLiteral("Choose"), record);
        auto* dialog = window.findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
        if (accept) {
            dialog->setDirectory(QString::fromStdString(temp.path()));
            dialog->selectFile(QString::fromStdString(folder));
            static_cast<QDialog*>(dialog)->accept(); // the OK button
        } else {
            dialog->reject();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window.findChild<QFileDialog*>());
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0]);
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ(answers[1]->path(), folder);
}

TEST(WidgetSheets, AnAlertShowsItsTextsOnTheWindowAndReportsTheButton)
{
    QWidget window;
    window.show();
    Alert alert;
    alert.messageText = QStringLiteral("The folder can’t be opened at launch.");
    alert.informativeText = QStringLiteral("Choose another one.");
    std::optional<int> answered;
    WidgetSheets::shared().showAlert(&window, alert, [&](const AlertResponse& response) { answered = response.buttonIndex(); });
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), alert.messageText);
    EXPECT_EQ(box->informativeText(), alert.informativeText);
    EXPECT_FALSE(answered);
    ASSERT_EQ(box->buttons().size(), 1);
    box->buttons().front()->click();
    EXPECT_EQ(answered, 0);
}

TEST(WidgetSheets, AnAlertShowsMarkupAsItsCharacters)
{
    QWidget window;
    window.show();
    Alert alert;
    alert.messageText = QStringLiteral("<h1>heading");
    alert.informativeText = QStringLiteral("<img src=\"&#47;nonexistent&#47;picture.png\">.bin");
    WidgetSheets::shared().showAlert(&window, alert, {});
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->grab();
    int shown = 0;
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == alert.messageText || label->text() == alert.informativeText) {
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    EXPECT_EQ(shown, 2);
    box->buttons().front()->click();
}

} // namespace
} // namespace qs
