/*
 * Tests renaming in place through the list's cell delegate alone, on a plain tree view without the
 * browser's pane. A test opens the editor, sets its text and sends it a key; the delegate then
 * reports a new name through one callback and the end of editing through the other. The fixture
 * records both, so a rename shows as a commit and an end, and an abandoned one as an end only.
 */
#include "views/FileListCell.h"
#include "views/FileListCellDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qs {
namespace {

// A plain tree view over one name cell and one size cell, drawn and edited by the list's
// cell delegate.
class InlineRenameEditorTest : public ::testing::Test {
protected:
    InlineRenameEditorTest()
    {
        auto* name = new QStandardItem(QStringLiteral("report.final.pdf"));
        // The delegate tells cells apart by this role, so it decides which of the two can be
        // edited.
        name->setData(int(FileListCell::Kind::name), FileListCell::KindRole);
        auto* size = new QStandardItem(QStringLiteral("2 KB"));
        size->setData(int(FileListCell::Kind::metadata), FileListCell::KindRole);
        // The model takes ownership of both items, so nothing here deletes them.
        model.appendRow({name, size});
        view.setModel(&model);
        view.setItemDelegate(&cells);
        view.resize(600, 200);
        view.show();
        cells.onRenameCommit = [this](const QString& name) { commits.push_back(name); };
        cells.onRenameEnd = [this] { ++ends; };
    }

    QLineEdit* beginEditing()
    {
        // The editor has to be open before its base name can be selected. The pointer returned is
        // good for this one edit, so each new edit must fetch it again.
        view.edit(model.index(0, 0));
        cells.selectBaseName();
        return cells.editor();
    }

    static void press(QWidget* editor, Qt::Key key)
    {
        // Sent straight to the editor, so the window needs no focus. Processing events afterwards
        // lets queued work finish, such as committing and closing the editor.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &event);
        QCoreApplication::processEvents();
    }

    QStandardItemModel model;
    QTreeView view;
    FileListCellDelegate cells;
    std::vector<QString> commits;
    int ends = 0;
};

TEST_F(InlineRenameEditorTest, EditingSelectsTheBaseNameAndReturnCommitsTheTrimmedName)
{
    QLineEdit* editor = beginEditing();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(cells.isEditing());
    // Only the last extension is left out: of "report.final.pdf", "report.final" is selected.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("report.final"));

    editor->setText(QStringLiteral("  summary.pdf  "));
    press(editor, Qt::Key_Return);
    EXPECT_EQ(commits, std::vector<QString>{QStringLiteral("summary.pdf")});
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(cells.isEditing());
    // The model keeps the name on disk; the list shows the new one once it is re-read.
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("report.final.pdf"));
}

TEST_F(InlineRenameEditorTest, EscapeAndUnchangedOrBlankNamesOnlyEnd)
{
    QLineEdit* editor = beginEditing();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("other.pdf"));
    press(editor, Qt::Key_Escape);
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(ends, 1);

    // Trimming turns the first into the name the cell already has and the second into nothing, so
    // neither is a rename. With the Escape above, that makes three ends.
    for (const QString& typed : {QStringLiteral(" report.final.pdf "), QStringLiteral("   ")}) {
        editor = beginEditing();
        ASSERT_NE(editor, nullptr);
        editor->setText(typed);
        press(editor, Qt::Key_Return);
    }
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(ends, 3);
}

TEST_F(InlineRenameEditorTest, MetadataCellsNeverEdit)
{
    view.edit(model.index(0, 1));
    EXPECT_FALSE(cells.isEditing());
    // No edit began, so no end may be reported either.
    EXPECT_EQ(ends, 0);
}

} // namespace
} // namespace qs
