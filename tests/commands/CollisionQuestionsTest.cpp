#include "commands/CollisionQuestions.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qs {
namespace {

using Choice = FileMoves::CollisionChoice;
using Answer = CollisionQuestions::Answer;

FileURL sourceNamed(const std::string& name)
{
    return FileURL::fromPath("/src/" + name);
}

// A person at the sheets: each question waits until the test answers it, as a sheet does.
struct Sheets {
    std::vector<std::string> asked;
    std::deque<std::function<void(const Answer&)>> open;

    CollisionQuestions::Ask ask()
    {
        return [this](const FileURL& source, const FileURL&, std::function<void(const Answer&)> answered) {
            asked.push_back(source.lastPathComponent());
            open.push_back(std::move(answered));
        };
    }
    void answer(Choice choice, bool applyToAll = false)
    {
        ASSERT_FALSE(open.empty());
        auto answered = std::move(open.front());
        open.pop_front();
        answered({choice, applyToAll});
    }
};

TEST(CollisionQuestions, AsksOneSheetAfterAnotherAndAppliesAnAnswerToAllThatFollow)
{
    struct Case {
        const char* what;
        std::vector<std::pair<Choice, bool>> answers; // given in order, one per sheet shown
        size_t sheets;
        std::optional<std::vector<Choice>> expected; // per collision a..d; nothing: stopped
    };
    const std::vector<Case> cases = {
        {"each asked", {{Choice::keepBoth, false}, {Choice::skip, false}, {Choice::replace, false}, {Choice::skip, false}},
            4, std::vector{Choice::keepBoth, Choice::skip, Choice::replace, Choice::skip}},
        {"apply to all on the second", {{Choice::skip, false}, {Choice::keepBoth, true}},
            2, std::vector{Choice::skip, Choice::keepBoth, Choice::keepBoth, Choice::keepBoth}},
        {"apply to all at once", {{Choice::replace, true}},
            1, std::vector{Choice::replace, Choice::replace, Choice::replace, Choice::replace}},
        {"stop on the third", {{Choice::keepBoth, false}, {Choice::keepBoth, false}, {Choice::stop, false}}, 3, std::nullopt},
        {"stop with apply to all", {{Choice::stop, true}}, 1, std::nullopt},
    };
    const std::vector<FileURL> collisions = {sourceNamed("a"), sourceNamed("b"), sourceNamed("c"), sourceNamed("d")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sheets sheets;
        int doneCalls = 0;
        std::optional<FileMoves::CollisionAnswers> result;
        CollisionQuestions::ask(collisions, FileURL::fromPath(std::string("/dest"), true), sheets.ask(),
            [&](std::optional<FileMoves::CollisionAnswers> answers) {
                ++doneCalls;
                result = std::move(answers);
            });
        for (const auto& [choice, applyToAll] : c.answers) {
            EXPECT_EQ(doneCalls, 0);
            sheets.answer(choice, applyToAll);
        }
        EXPECT_EQ(sheets.asked.size(), c.sheets);
        EXPECT_TRUE(sheets.open.empty());
        ASSERT_EQ(doneCalls, 1);
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (!c.expected)
            continue;
        ASSERT_EQ(result->size(), collisions.size());
        for (size_t i = 0; i < collisions.size(); ++i)
            EXPECT_EQ(result->choice(collisions[i]), (*c.expected)[i]) << i;
    }
}

TEST(CollisionQuestions, NothingToAskIsDoneAtOnceAndASecondAnswerToOneSheetIsIgnored)
{
    int doneCalls = 0;
    CollisionQuestions::ask({}, FileURL::fromPath(std::string("/dest"), true), [](auto&&...) { FAIL() << "asked"; },
        [&](std::optional<FileMoves::CollisionAnswers> answers) {
            ++doneCalls;
            ASSERT_TRUE(answers);
            EXPECT_EQ(answers->size(), 0u);
        });
    EXPECT_EQ(doneCalls, 1);

    std::vector<std::function<void(const Answer&)>> sheets;
    std::optional<FileMoves::CollisionAnswers> result;
    CollisionQuestions::ask({sourceNamed("a"), sourceNamed("b")}, FileURL::fromPath(std::string("/dest"), true),
        [&](const FileURL&, const FileURL&, std::function<void(const Answer&)> answered) { sheets.push_back(answered); },
        [&](std::optional<FileMoves::CollisionAnswers> answers) { result = std::move(answers); });
    ASSERT_EQ(sheets.size(), 1u);
    const auto first = sheets.front();
    first({Choice::skip, false});
    first({Choice::stop, false}); // the first sheet again: not a second answer
    ASSERT_EQ(sheets.size(), 2u);
    sheets.back()({Choice::keepBoth, false});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->choice(sourceNamed("a")), Choice::skip);
    EXPECT_EQ(result->choice(sourceNamed("b")), Choice::keepBoth);
}

} // namespace
} // namespace qs
