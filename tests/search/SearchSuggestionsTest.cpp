/*
 * Checks which searches are offered for a typed term, and how the panel under a search field shows
 * them and hands one over. The first tests call the suggestion function directly and look at its
 * sections, their order and their scopes. The panel tests feed text straight to the panel's
 * update, then drive it through selection, commit and click calls, collecting the handed-over
 * queries in a vector. Row numbers in those tests count headers as well as queries, so they depend
 * on the section layout the first tests pin down.
 */
#include "search/SearchSuggestions.h"
#include "platform/appkit/Symbols.h"
#include "search/SearchSuggestionsPanel.h"
#include "support/GuiThreadDiskAllowList.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace qs {
namespace {

// Gives an empty list when there is no Kinds section. The dereference of kindCase() relies on that
// section holding nothing but kind criteria.
QStringList kindLabels(const std::vector<SearchSuggestions::Section>& sections)
{
    QStringList labels;
    for (const SearchSuggestions::Section& section : sections)
        if (section.section == QLatin1String("Kinds"))
            for (const SearchQuery& query : section.queries)
                labels.append(query.criterion.kindCase()->label);
    return labels;
}

TEST(SearchSuggestions, KindsOfferedForTerms)
{
    struct Case {
        const char* term;
        QStringList kinds;
    };
    // The lists are compared in order, so the sequence of kinds is fixed too. "JP" finds Images
    // although the label lacks those letters, so matching looks beyond the label; "text" matches
    // inside a label, and case does not count.
    const Case cases[] = {
        {"p", {"Any Text-Like File", "Images", "PDF Documents"}},
        {"mov", {"Movies"}},
        {"IMAGE", {"Images"}},
        {"JP", {"Images"}},
        {"text", {"Any Text-Like File"}},
        {"quarterly", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(kindLabels(SearchSuggestions::suggestions(QString::fromUtf8(c.term), std::nullopt)), c.kinds);
    }
}

TEST(SearchSuggestions, SectionsScopesAndTrimming)
{
    const FileURL folder = FileURL::fromPath(std::string("/home/me/Projects"), true);
    // A term of nothing but white space offers nothing, even with a folder to search in.
    EXPECT_TRUE(SearchSuggestions::suggestions(QStringLiteral(" \t "), folder).empty());
    const auto inFolder = SearchSuggestions::suggestions(QStringLiteral(" \treport\t "), folder);
    // No kind matches "report", so the Kinds section is absent instead of present and empty.
    ASSERT_EQ(inFolder.size(), 2u);
    EXPECT_EQ(inFolder[0].section, QStringLiteral("Filename"));
    EXPECT_EQ(inFolder[1].section, QStringLiteral("Contents"));
    for (const auto& section : inFolder) {
        // With a folder there are two queries for the same term: the folder first, then
        // everywhere. The size is asserted because the lines below index into the list.
        ASSERT_EQ(section.queries.size(), 2u);
        EXPECT_EQ(section.queries[0].term, QStringLiteral("report"));
        EXPECT_EQ(section.queries[0].scope, SearchQuery::Scope::folder(folder));
        EXPECT_EQ(section.queries[1].scope, SearchQuery::Scope::everywhere());
    }
    // Without a folder only the everywhere scope is left, hence one query in the first section.
    // "pdf" matches a kind, which adds the third section.
    const auto everywhere = SearchSuggestions::suggestions(QStringLiteral("pdf"), std::nullopt);
    ASSERT_EQ(everywhere.size(), 3u);
    EXPECT_EQ(everywhere[0].queries.size(), 1u);
    // The section is copied out, since the vector returned by the call is gone at the end of this
    // statement.
    const auto kinds = SearchSuggestions::suggestions(QStringLiteral("pdf"), folder)[2];
    EXPECT_EQ(kinds.queries.front().scope, SearchQuery::Scope::folder(folder)); // kinds use the first scope only
    EXPECT_EQ(kinds.queries.front().criterion, SearchQuery::Criterion::kind(QStringLiteral("PDF Documents"), QStringLiteral("com.adobe.pdf")));
}

// A window with a search field and the panel under it.
class SuggestionsPanelTest : public ::testing::Test {
    // First: armed before the fixture makes anything, disarmed after everything went.
    qs::test::GuardedInterface guarded;

protected:
    SuggestionsPanelTest()
    {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        // The layout makes the window the field's parent, so the window deletes it and the fixture
        // keeps a plain pointer.
        field = new QLineEdit;
        field->setFixedWidth(200);
        layout->addWidget(field, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch();
        window.show();
        panel.onCommit = [this](const SearchQuery& query) { committed.push_back(query); };
    }
    // Bypasses the keyboard: the field's own text stays empty, and the field serves as the anchor
    // for size and place. The folder gives Filename and Contents two rows each.
    void type(const QString& text) { panel.update(text, FileURL::fromPath(std::string("/home/me/Projects"), true), field); }

    QWidget window;
    QLineEdit* field = nullptr;
    // Declared after the window, so it is destroyed first, while the window and its field still
    // exist.
    SearchSuggestionsPanel panel;
    std::vector<SearchQuery> committed;
};

// For "report" the rows are 0 Filename header, 1 folder, 2 everywhere, 3 Contents header, 4
// folder, 5 everywhere. Moving down therefore visits 1, 2, 4, 5 and then 1 again. With nothing
// highlighted, a move down starts at row 1 and a move up at row 5.
TEST_F(SuggestionsPanelTest, ArrowKeysSkipHeadersAndWrap)
{
    type(QStringLiteral("report"));
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(panel.rows().size(), 6u);
    EXPECT_FALSE(panel.selectedRow());
    EXPECT_FALSE(panel.commitSelection()); // nothing highlighted: the field handles Return
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.moveSelection(1));
    EXPECT_EQ(panel.selectedRow(), 1);
    EXPECT_TRUE(panel.moveSelection(1));
    EXPECT_EQ(panel.selectedRow(), 2);
    EXPECT_TRUE(panel.moveSelection(1));
    EXPECT_EQ(panel.selectedRow(), 4); // over the Contents header
    EXPECT_TRUE(panel.moveSelection(1));
    EXPECT_TRUE(panel.moveSelection(1));
    EXPECT_EQ(panel.selectedRow(), 1); // wrapped to the first
    EXPECT_TRUE(panel.moveSelection(-1));
    EXPECT_EQ(panel.selectedRow(), 5);
    type(QStringLiteral("report"));
    EXPECT_FALSE(panel.selectedRow()); // an update highlights nothing
    EXPECT_TRUE(panel.moveSelection(-1));
    EXPECT_EQ(panel.selectedRow(), 5);
}

TEST_F(SuggestionsPanelTest, CommitAndClicksHideAndHandTheQueryOver)
{
    type(QStringLiteral("report"));
    // Two moves reach row 2, the Filename query for everywhere, which is what the commit below
    // must deliver.
    panel.moveSelection(1);
    panel.moveSelection(1);
    EXPECT_TRUE(panel.commitSelection());
    EXPECT_FALSE(panel.isVisible());
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0], (SearchQuery {QStringLiteral("report"), SearchQuery::Criterion::name(), SearchQuery::Scope::everywhere()}));
    EXPECT_FALSE(panel.moveSelection(1)); // hidden: the keys are the field's

    type(QStringLiteral("report"));
    panel.rowClicked(0); // a header
    EXPECT_TRUE(panel.isVisible());
    panel.moveSelection(1);
    // Row 1 is highlighted while row 4, the Contents query for the folder, is clicked: the click
    // decides, not the highlight. The count of two afterwards also shows that the header click
    // delivered nothing.
    panel.rowClicked(4); // another row than the highlighted one
    ASSERT_EQ(committed.size(), 2u);
    EXPECT_TRUE(committed[1].criterion.isContents());
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(SuggestionsPanelTest, SizeAndPlaceFollowTheFieldAndABlankTermHides)
{
    window.activateWindow();
    // QApplication::focusWidget() gives null while no window of the application is active, so the
    // focus checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    type(QStringLiteral("report"));
    // The panel shows without taking the keys from the field.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    const QRect frame = panel.frame();
    const QPoint fieldBottomLeft = field->mapTo(&window, QPoint(0, field->height()));
    EXPECT_EQ(frame.topLeft(), fieldBottomLeft + QPoint(0, SearchSuggestionsPanel::gapBelowAnchor));
    EXPECT_EQ(frame.width(), SearchSuggestionsPanel::minWidth); // the field is narrower
    // Two headers and four queries: 52 + 120 + 12 = 184.
    EXPECT_EQ(frame.height(), 2 * 26 + 4 * 30 + 12);
    field->setFixedWidth(400);
    // Lets the layout apply the new width before the panel measures the field.
    QApplication::processEvents();
    type(QStringLiteral("p")); // three sections with three kinds
    EXPECT_EQ(panel.frame().width(), 400);
    // Seven queries are two for Filename, two for Contents and three kinds with one scope each, so
    // 78 + 210 + 12 = 300, unless the maximum height is smaller.
    EXPECT_EQ(panel.frame().height(), std::min(3 * 26 + 7 * 30 + 12, SearchSuggestionsPanel::maxHeight));
    type(QStringLiteral("   "));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(SuggestionsPanelTest, APanelUnderAFieldAtTheRightEdgeKeepsItsWidthAndMovesLeftInsideTheWindow)
{
    // The field at the window's right edge, as in the toolbar: the panel keeps its least width,
    // so "Name contains …" is not cut short, and moves left to stay inside the window; only a
    // window narrower than that has it as wide as the window.
    auto* layout = static_cast<QVBoxLayout*>(window.layout());
    layout->setAlignment(field, Qt::AlignRight | Qt::AlignTop);
    field->setFixedWidth(150);
    QApplication::processEvents();
    for (const auto& [windowWidth, panelWidth] : {std::pair {800, SearchSuggestionsPanel::minWidth}, std::pair {200, 200}}) {
        SCOPED_TRACE(windowWidth);
        window.resize(windowWidth, 600);
        QApplication::processEvents();
        type(QStringLiteral("report"));
        const QRect frame = panel.frame();
        EXPECT_EQ(frame.width(), panelWidth);
        EXPECT_TRUE(window.rect().contains(frame)) << frame.x() << "+" << frame.width();
        // Being inside the window is not enough: the panel must also touch its right edge, so it
        // moves left no further than needed. QRect::right() is x + width - 1 for both, 799 in the
        // 800-wide window.
        EXPECT_EQ(frame.right(), window.rect().right());
    }
    // Every row of the kinds that have a symbol shows one.
    for (const char* symbol : {"textformat", "doc.text.magnifyingglass"})
        EXPECT_FALSE(Symbols::themeIconNames(QString::fromUtf8(symbol)).isEmpty()) << symbol;
}

} // namespace
} // namespace qs
