#include "platform/appkit/SavePanel.h"

#include "platform/appkit/FileChooserDialog.h"

#include "support/TempDir.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// The save panel over a window, as the commands that save a file open it.
class SavePanelTest : public ::testing::Test {
protected:
    SavePanelTest() { window.show(); }

    // Opens the panel in `folder` proposing `proposed`; its dialog and name field.
    std::pair<FileChooserDialog*, QLineEdit*> open(const std::string& folder, const QString& proposed)
    {
        SavePanel::shared().begin(&window, {FileURL::fromPath(folder, true), proposed, QStringLiteral("Save")},
            [this](const std::optional<FileURL>& chosen) { answers.push_back(chosen); });
        FileChooserDialog* dialog = nullptr;
        for (auto* each : window.findChildren<FileChooserDialog*>())
            if (each->isVisible())
                dialog = each;
        return {dialog, dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("name")) : nullptr};
    }
    static QPushButton* button(QWidget* dialog, const QString& title)
    {
        for (auto* each : dialog->findChildren<QPushButton*>())
            if (each->text() == title)
                return each;
        return nullptr;
    }
    static void typeName(QLineEdit* field, const QString& name)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, name);
    }
    void closed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    test::TempDir temp;
    QWidget window;
    std::vector<std::optional<FileURL>> answers;
};

TEST_F(SavePanelTest, TheNameInTheFieldIsSavedAsOneNameWhateverItHolds)
{
    struct Case {
        QString name;
        // A file named as Qt's reading of the name would have picked, already there.
        const char* decoy;
        // The name saved under, when it is not the name as typed.
        std::string saved = {};
    };
    const Case cases[] = {
        {QStringLiteral("Search- a-b-\"c\\d.savedSearch"), "c\\d.savedSearch"},
        {QStringLiteral("\"x\" \"y\""), "y"},
        {QStringLiteral("back\\slash\\ and \\\"quote"), "quote"},
        {QStringLiteral("   three leading blanks"), "three leading blanks"},
        // A slash makes no folder: the name stays one name, in the folder shown.
        {QStringLiteral("my \"odd\"/name"), "my \"odd\"/name", "my \"odd\"-name"},
    };
    int folderNumber = 0;
    for (const Case& c : cases) {
        // Proposed by the panel and taken with Return, then typed over another proposal.
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(c.name.toStdString() + (typed ? " typed" : " proposed"));
            const std::string folder = temp.mkdir("folder" + std::to_string(++folderNumber));
            temp.write("folder" + std::to_string(folderNumber) + "/" + c.decoy, "keep");
            answers.clear();
            auto [dialog, field] = open(folder, typed ? QStringLiteral("Untitled.savedSearch") : c.name);
            ASSERT_TRUE(dialog && field);
            if (typed)
                typeName(field, c.name);
            EXPECT_EQ(field->text(), c.name);
            // An accepted panel closes and deletes itself.
            const QPointer<FileChooserDialog> shown = dialog;
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty() || (shown && shown->findChild<QMessageBox*>()); }));
            EXPECT_FALSE(shown && shown->findChild<QMessageBox*>()) << "nothing there to replace";
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_TRUE(answers[0]);
            EXPECT_EQ(answers[0]->path(), folder + "/" + (c.saved.empty() ? c.name.toStdString() : c.saved));
            EXPECT_FALSE(shown && shown->isVisible());
            closed();
        }
    }
}

TEST_F(SavePanelTest, ReplacingAsksAboutTheWholeNameAndOnlyYesSavesOverIt)
{
    const QString name = QStringLiteral("\"x\" \"y\"");
    const std::string folder = temp.mkdir("Saved");
    temp.write("Saved/" + name.toStdString(), "mine");
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        answers.clear();
        auto [dialog, field] = open(folder, name);
        ASSERT_TRUE(dialog && field);
        QPushButton* save = button(dialog, QStringLiteral("Save"));
        ASSERT_TRUE(save && save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QMessageBox*>() != nullptr; }));
        auto* question = dialog->findChild<QMessageBox*>();
        EXPECT_EQ(question->text(), QStringLiteral("“\"x\" \"y\"” already exists. Do you want to replace it?"));
        EXPECT_TRUE(answers.empty()) << "nothing chosen before the answer";
        QTest::mouseClick(question->button(answer), Qt::LeftButton);
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(answers.empty());
            ASSERT_TRUE(dialog->isVisible()) << "the panel stays for another name";
            dialog->reject();
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_FALSE(answers[0]);
        } else {
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_TRUE(answers[0]);
            EXPECT_EQ(answers[0]->path(), folder + "/" + name.toStdString());
        }
        closed();
    }
}

} // namespace
} // namespace qs
