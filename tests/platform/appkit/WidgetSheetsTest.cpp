/*
 * Opens the folder chooser and alerts on a plain widget and plays the user's part in them. Each
 * call returns with the dialog already up as a child of the window, which is how the tests find
 * it. Keys and clicks then end the dialog, and the answer reaches a completion that stores it in a
 * local variable. Window and locals must therefore live until the dialog has been answered.
 */
#include "platform/appkit/WidgetSheets.h"

#include "platform/appkit/FileChooserDialog.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/TempDir.h"
#include "support/UserInput.h"

#include <QListWidget>
#include <QTest>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// The dialogs open window-modal and return at once; their answers arrive by completion.
TEST(WidgetSheets, TheFolderChooserListsFoldersInTheBackgroundAndAnswersOnceForChooseAndCancel)
{
    test::GuardedInterface guarded;
    test::TempDir temp;
    const std::string folder = temp.mkdir("Projects");
    // A name that is not UTF-8 is listed and chosen with its bytes.
    const std::string odd = temp.mkdir("caf\xE9");
    // An ordinary file beside the folders, which the chooser must leave out of its list.
    temp.write("notes.txt", "x");
    QWidget window;
    window.show();
    std::vector<std::optional<FileURL>> answers;
    // Answers are collected in a list, so a completion called twice for one dialog would show as a
    // fourth entry after three choices.
    const auto record = [&](const std::optional<FileURL>& chosen) { answers.push_back(chosen); };
    const auto listedNames = [](const FileChooserDialog& dialog) {
        QStringList names;
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("entries"));
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    };

    // No value stands for cancelling; the others are the folders to pick.
    const std::vector<std::optional<std::string>> choices = {std::nullopt, folder, odd};
    for (const std::optional<std::string>& choice : choices) {
        SCOPED_TRACE(choice.value_or("cancel"));
        WidgetSheets::shared().chooseFolder(&window, QStringLiteral("Choose"), record);
        auto* dialog = window.findChild<FileChooserDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // The folder is typed into the field, and listed when Return is pressed.
        test::user::type(QString::fromStdString(temp.path()) + QStringLiteral("/"), dialog);
        test::user::key(Qt::Key_Return, {}, dialog);
        // Both conditions are needed: a finished listing alone could still belong to the folder
        // shown before the path was typed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isListing() && dialog->folder().path() == temp.path(); }));
        // The byte E9 alone is not valid UTF-8 and is displayed as U+FFFD. In plain byte order P
        // would come before c, so the expected order is one that ignores case.
        EXPECT_EQ(listedNames(*dialog), (QStringList {QStringLiteral("caf\uFFFD"), QStringLiteral("Projects")}))
            << "folders only";
        if (!choice) {
            test::user::key(Qt::Key_Escape, {}, dialog);
        } else {
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("entries"));
            // The row is found by its displayed text, but the answer has to carry the folder's
            // real bytes, which that text no longer contains.
            const int row = listedNames(*dialog).indexOf(*choice == folder ? QStringLiteral("Projects") : QStringLiteral("caf\uFFFD"));
            test::user::clickRow(list, list->model()->index(row, 0));
            // Found by its label, the same word that was passed to chooseFolder.
            QPushButton* accept = nullptr;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Choose"))
                    accept = button;
            ASSERT_TRUE(accept);
            test::user::click(accept);
        }
        // Delivers pending deferred deletions now. Otherwise the next round's findChild could
        // return the dialog that was just answered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window.findChild<FileChooserDialog*>());
    }
    ASSERT_EQ(answers.size(), 3u);
    // Cancelling still calls the completion, with no value.
    EXPECT_FALSE(answers[0]);
    ASSERT_TRUE(answers[1] && answers[2]);
    EXPECT_EQ(answers[1]->path(), folder);
    EXPECT_EQ(answers[2]->path(), odd);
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
    // Still unanswered at this point, which shows that showAlert returned without waiting for the
    // user.
    EXPECT_FALSE(answered);
    // The alert names no buttons, yet the box needs one to be dismissed by; it reports index 0.
    ASSERT_EQ(box->buttons().size(), 1);
    box->buttons().front()->click();
    EXPECT_EQ(answered, 0);
}

TEST(WidgetSheets, AnAlertShowsMarkupAsItsCharacters)
{
    QWidget window;
    window.show();
    Alert alert;
    // Text that Qt would take for rich text if it were left to guess the format. Names can contain
    // such characters and must appear literally.
    alert.messageText = QStringLiteral("<h1>heading");
    alert.informativeText = QStringLiteral("<img src=\"&#47;nonexistent&#47;picture.png\">.bin");
    // No completion is given, so the click that ends this test also covers an alert nobody waits
    // for.
    WidgetSheets::shared().showAlert(&window, alert, {});
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // Rendering makes the box lay out and paint itself before its labels are examined.
    box->grab();
    int shown = 0;
    // The labels inside the box do the drawing, so their format is checked as well as the box's
    // own.
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == alert.messageText || label->text() == alert.informativeText) {
            ++shown;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    // Both texts must have been found, or the loop could pass without having checked anything.
    EXPECT_EQ(shown, 2);
    box->buttons().front()->click();
}

} // namespace
} // namespace qs
