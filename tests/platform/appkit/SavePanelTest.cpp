/*
 * Opens the save panel over a window and works it with key presses and clicks, then checks which
 * path it hands back. The panel reports through a callback that adds to `answers`, where an empty
 * entry means it was cancelled. Each round clears the answers where needed, opens a panel, types
 * or picks a name, waits for an answer or a message box, and finally flushes the deletion of the
 * closed dialog. Together the tests hold the panel to four rules: a name is taken literally, a
 * typed path is followed or refused, replacing needs a yes, and a picked file keeps its own bytes.
 */
#include "platform/appkit/SavePanel.h"

#include "platform/appkit/FileChooserDialog.h"

#include "support/GuiThreadDiskAllowList.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"
#include "support/UserInput.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace qs {
namespace {

// The save panel over a window, as the commands that save a file open it.
class SavePanelTest : public ::testing::Test {
protected:
    SavePanelTest() { window.show(); }

    // Opens the panel in `folder` proposing `proposed`; its dialog and name field.
    std::pair<FileChooserDialog*, QLineEdit*> open(const std::string& folder, const QString& proposed)
    {
        // The call returns while the panel is still open and the choice comes later through the
        // callback, which uses the fixture and so must not outlive it.
        SavePanel::shared().begin(&window, {FileURL::fromPath(folder, true), proposed, QStringLiteral("Save")},
            [this](const std::optional<FileURL>& chosen) { answers.push_back(chosen); });
        FileChooserDialog* dialog = nullptr;
        // A closed panel may still be a child of the window until its deletion is processed, so
        // the visible one is looked for. Without one both pointers are null, which is why callers
        // assert on them before use.
        for (auto* each : window.findChildren<FileChooserDialog*>())
            if (each->isVisible())
                dialog = each;
        return {dialog, dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("name")) : nullptr};
    }
    // Compares the exact title, and gives null when no button has it.
    static QPushButton* button(QWidget* dialog, const QString& title)
    {
        for (auto* each : dialog->findChildren<QPushButton*>())
            if (each->text() == title)
                return each;
        return nullptr;
    }
    // Selecting everything first makes the typed text replace the proposed name instead of being
    // added to it.
    static void typeName(QLineEdit* field, const QString& name)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, name);
    }
    // A deletion asked for with deleteLater waits for the event loop. Sending those events here
    // removes the old dialog before the next one is opened.
    void closed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    test::TempDir temp;
    QWidget window;
    std::vector<std::optional<FileURL>> answers;
};

// Each name is tried twice, as the proposal and as typed text, and has to come back as one file
// name with its quotes, backslashes and leading blanks. The decoy makes a misreading visible:
// taking "x" "y" as a list of names, for example, would lead to the existing file y and to a
// question about replacing it.
TEST_F(SavePanelTest, TheNameInTheFieldIsSavedAsOneNameWhateverItHolds)
{
    struct Case {
        QString name;
        // A file named as Qt's reading of the name would have picked, already there.
        const char* decoy;
    };
    const Case cases[] = {
        {QStringLiteral("Search- a-b-\"c\\d.savedSearch"), "c\\d.savedSearch"},
        {QStringLiteral("\"x\" \"y\""), "y"},
        {QStringLiteral("back\\slash\\ and \\\"quote"), "quote"},
        {QStringLiteral("   three leading blanks"), "three leading blanks"},
    };
    int folderNumber = 0;
    for (const Case& c : cases) {
        // Proposed by the panel and taken with Return, then typed over another proposal.
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(c.name.toStdString() + (typed ? " typed" : " proposed"));
            // A new folder for each of the eight rounds, so a decoy from an earlier round cannot
            // bring up the question.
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
            // Waiting for the box as well ends the wait early when the panel wrongly asks
            // something, and lets the next line say so.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty() || (shown && shown->findChild<QMessageBox*>()); }));
            EXPECT_FALSE(shown && shown->findChild<QMessageBox*>()) << "nothing there to replace";
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_TRUE(answers[0]);
            EXPECT_EQ(answers[0]->path(), folder + "/" + c.name.toStdString());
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
    // No comes first: it chooses nothing, so the same file is still there for the second round to
    // ask about.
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
        // The curly quotes belong to the message and the straight ones to the name, so the
        // question must show the name whole, not just x or y.
        EXPECT_EQ(question->text(), QStringLiteral("“\"x\" \"y\"” already exists. Do you want to replace it?"));
        EXPECT_TRUE(answers.empty()) << "nothing chosen before the answer";
        QTest::mouseClick(question->button(answer), Qt::LeftButton);
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(answers.empty());
            ASSERT_TRUE(dialog->isVisible()) << "the panel stays for another name";
            // Cancelling also counts as an answer: one entry, with no URL in it.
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

// A path typed into the field saves at that path, or is refused with a message that names it;
// it never becomes a file of another name in the folder shown.
TEST_F(SavePanelTest, ATypedPathSavesThereOrIsRefusedNamingIt)
{
    test::GuardedInterface guarded;
    // HOME has to be set, since a std::string cannot be built from a null pointer.
    const std::string home = std::getenv("HOME");
    const std::string shown = temp.mkdir("shown");
    temp.mkdir("shown/rw");
    temp.mkdir("elsewhere/rw");
    temp.write("elsewhere/rw/kept.txt", "mine");
    // The ~ in a typed path stands for the real home folder, so this one lies outside the
    // temporary folder.
    std::filesystem::create_directories(home + "/fromHome");
    const std::string fifo = temp / "fifo1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Saved gives the path at once, asksFirst puts the replace question before it, and refused
    // shows a message and leaves the panel open.
    enum class Outcome { saved, asksFirst, refused };
    const struct {
        const char* what;
        std::string from;  // the folder the panel shows
        QString typed;
        Outcome outcome;
        std::string path;  // saved at, asked about, or named by the refusal
    } cases[] = {
        {"an absolute path", shown, QString::fromStdString(temp / "elsewhere/rw/diag.txt"), Outcome::saved,
            temp / "elsewhere/rw/diag.txt"},
        {"a path in the home folder", shown, QStringLiteral("~/fromHome/diag.txt"), Outcome::saved, home + "/fromHome/diag.txt"},
        {"a relative path with folders", shown, QStringLiteral("rw/../rw/diag.txt"), Outcome::saved, shown + "/rw/diag.txt"},
        {"an existing file elsewhere", shown, QString::fromStdString(temp / "elsewhere/rw/kept.txt"), Outcome::asksFirst,
            temp / "elsewhere/rw/kept.txt"},
        {"a FIFO typed in /proc", "/proc", QString::fromStdString(fifo), Outcome::refused, fifo},
        {"a folder", shown, QStringLiteral("rw"), Outcome::refused, shown + "/rw"},
        {"a missing folder", shown, QStringLiteral("missing/diag.txt"), Outcome::refused, shown + "/missing/diag.txt"},
        {"a file taken for a folder", shown, QString::fromStdString(temp / "elsewhere/rw/kept.txt/diag.txt"), Outcome::refused,
            temp / "elsewhere/rw/kept.txt/diag.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        auto [dialog, field] = open(c.from, QStringLiteral("Untitled.txt"));
        ASSERT_TRUE(dialog && field);
        // An accepted panel deletes itself, so the saved case goes through this pointer. The other
        // two cases leave the panel open behind its message box and can use `dialog` directly.
        const QPointer<FileChooserDialog> shownDialog = dialog;
        typeName(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty() || (shownDialog && shownDialog->findChild<QMessageBox*>()); }));
        if (c.outcome == Outcome::saved) {
            EXPECT_FALSE(shownDialog && shownDialog->findChild<QMessageBox*>());
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_TRUE(answers[0]);
            EXPECT_EQ(answers[0]->path(), c.path);
            closed();
            continue;
        }
        EXPECT_TRUE(answers.empty()) << "nothing chosen yet";
        auto* box = dialog->findChild<QMessageBox*>();
        ASSERT_TRUE(box);
        if (c.outcome == Outcome::asksFirst) {
            // The question gives the last part of the path, while the answer checked below is the
            // full path. The name is written out because a single case in the table asks first.
            EXPECT_EQ(box->text(), QStringLiteral("“kept.txt” already exists. Do you want to replace it?"));
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            ASSERT_EQ(answers.size(), 1u);
            ASSERT_TRUE(answers[0]);
            EXPECT_EQ(answers[0]->path(), c.path);
            closed();
            continue;
        }
        // The refusal names the full path the text was resolved to: typing rw has to bring up the
        // shown folder followed by /rw.
        EXPECT_TRUE(box->text().contains(QStringLiteral("“") + QString::fromStdString(c.path) + QStringLiteral("”")))
            << box->text().toStdString();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << "the panel stays for another name";
        // The typed text stays in the field, so it can be corrected and does not have to be
        // entered again.
        EXPECT_EQ(field->text(), c.typed);
        dialog->reject();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_FALSE(answers[0]);
        closed();
    }
    struct stat status {};
    // Asks for the pipe's type without opening it, which could block, and shows that no regular
    // file has taken its place.
    ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(test::folderEntries(shown).size(), 1u) << "only rw: nothing saved under another name";
}

// The name holds a byte that is not UTF-8, so the list and the field can show it only with U+FFFD
// in its place. Encoding that text again would give the three bytes EF BF BD, the name of another
// file. The path therefore has to come from the picked entry and not from the text.
TEST_F(SavePanelTest, AFilePickedInTheListIsSavedOverByItsOwnBytes)
{
    test::GuardedInterface guarded;
    const std::string folder = temp.mkdir("picked");
    const std::string odd = temp.write("picked/old\xff.txt", "mine");
    auto [dialog, field] = open(folder, QStringLiteral("Untitled.txt"));
    ASSERT_TRUE(dialog && field);
    // The entries may still be loading when the panel appears, so a search for the row has to wait
    // until the listing is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isListing(); }));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("entries"));
    const QList<QListWidgetItem*> rows = list->findItems(QStringLiteral("old\uFFFD.txt"), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    // The double click fills in the name and leaves the panel open; Return is what accepts it.
    test::user::doubleClickRow(list, list->indexFromItem(rows.front()));
    EXPECT_EQ(field->text(), QStringLiteral("old\uFFFD.txt"));
    QTest::keyClick(field, Qt::Key_Return);
    // That the question appears already shows the existing file was found: no file has the name as
    // displayed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QMessageBox*>() != nullptr; }));
    QTest::mouseClick(dialog->findChild<QMessageBox*>()->button(QMessageBox::Yes), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->path(), odd);
    closed();
}

} // namespace
} // namespace qs
