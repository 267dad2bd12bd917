#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/PropertyList.h"
#include "views/ListPaneFixture.h"

namespace qs {
namespace {

const std::string commentAttribute = "user.com.apple.metadata:kMDItemFinderComment";

int setComment(const std::string& path, const QString& comment)
{
    return writeExtendedAttribute(path, commentAttribute, PropertyList::writeBinary(PlistValue(comment)));
}

class ListCellTextsTest : public test::ListPaneFixture {
protected:
    ListCellTextsTest() : ListPaneFixture({"note.txt"}) { }

    QString commentShown()
    {
        const int row = rowNamed(QStringLiteral("note.txt"));
        return table().model()->index(row, table().columnIndex(QStringLiteral("comments"))).data().toString();
    }
};

TEST_F(ListCellTextsTest, ACommentIsReadInTheBackgroundAndKeptOnScreenUntilItsNewTextArrives)
{
    if (setComment(folder + "/note.txt", QStringLiteral("first")) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    table().setTableColumnHidden(QStringLiteral("comments"), false);
    // Drawing a cell never reads the disk: the comment is asked for and shown once read.
    EXPECT_EQ(commentShown(), QString());
    settle();
    EXPECT_EQ(commentShown(), QStringLiteral("first"));

    // Listed again after a change: the known text stays on screen until the new one is read.
    ASSERT_EQ(setComment(folder + "/note.txt", QStringLiteral("second")), 0);
    pane().refresh();
    settle();
    EXPECT_NE(commentShown(), QString());
    settle();
    EXPECT_EQ(commentShown(), QStringLiteral("second"));
}

} // namespace
} // namespace qs
