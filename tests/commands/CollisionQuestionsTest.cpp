/*
 * Checks how the questions about colliding names are put one after another and gathered into a
 * single result. QuestionSheets supplies the Ask function, which stores the answer callback
 * instead of answering, so the test decides when a sheet is answered. An answer leads either to
 * the next sheet or to the done callback, which receives the choices for the collisions, or
 * nothing when the person stopped.
 */
#include "commands/CollisionQuestions.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qs {
namespace {

using QuestionChoice = FileMoves::CollisionChoice;
using QuestionAnswer = CollisionQuestions::Answer;

// Equal names give equal URLs, so an answer can be looked up later with a newly made one.
FileURL collidingSource(const std::string& name)
{
    return FileURL::fromPath("/src/" + name);
}

// A person at the sheets: each question waits until the test answers it, as a sheet does.
struct QuestionSheets {
    // Names in the order their sheets appeared, kept after they are answered.
    std::vector<std::string> asked;
    // Sheets still waiting for an answer, oldest first.
    std::deque<std::function<void(const QuestionAnswer&)>> open;

    // The returned function refers to this object, which must live until the last question has
    // been put.
    CollisionQuestions::Ask ask()
    {
        return [this](const FileURL& source, const FileURL&, std::function<void(const QuestionAnswer&)> answered) {
            asked.push_back(source.lastPathComponent());
            open.push_back(std::move(answered));
        };
    }
    void answer(QuestionChoice choice, bool applyToAll = false)
    {
        ASSERT_FALSE(open.empty());
        // The callback is taken out of the queue before it runs, because running it can put the
        // next question into that same queue.
        auto answered = std::move(open.front());
        open.pop_front();
        answered({choice, applyToAll});
    }
};

TEST(CollisionQuestions, AsksOneSheetAfterAnotherAndAppliesAnAnswerToAllThatFollow)
{
    struct Case {
        const char* what;
        std::vector<std::pair<QuestionChoice, bool>> answers; // given in order, one per sheet shown
        // Fewer than the four collisions when an answer applies to the rest or stops the
        // questions.
        size_t sheets;
        std::optional<std::vector<QuestionChoice>> expected; // per collision a..d; nothing: stopped
    };
    // In the second case a is skipped on its own sheet, then keepBoth with apply to all on b also
    // settles c and d, so two sheets give four choices. Stop discards the earlier answers too, and
    // apply to all makes no difference to it.
    const std::vector<Case> cases = {
        {"each asked", {{QuestionChoice::keepBoth, false}, {QuestionChoice::skip, false}, {QuestionChoice::replace, false}, {QuestionChoice::skip, false}},
            4, std::vector{QuestionChoice::keepBoth, QuestionChoice::skip, QuestionChoice::replace, QuestionChoice::skip}},
        {"apply to all on the second", {{QuestionChoice::skip, false}, {QuestionChoice::keepBoth, true}},
            2, std::vector{QuestionChoice::skip, QuestionChoice::keepBoth, QuestionChoice::keepBoth, QuestionChoice::keepBoth}},
        {"apply to all at once", {{QuestionChoice::replace, true}},
            1, std::vector{QuestionChoice::replace, QuestionChoice::replace, QuestionChoice::replace, QuestionChoice::replace}},
        {"stop on the third", {{QuestionChoice::keepBoth, false}, {QuestionChoice::keepBoth, false}, {QuestionChoice::stop, false}}, 3, std::nullopt},
        {"stop with apply to all", {{QuestionChoice::stop, true}}, 1, std::nullopt},
    };
    const std::vector<FileURL> collisions = {collidingSource("a"), collidingSource("b"), collidingSource("c"), collidingSource("d")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuestionSheets sheets;
        int doneCalls = 0;
        std::optional<FileMoves::CollisionAnswers> result;
        CollisionQuestions::ask(collisions, FileURL::fromPath(std::string("/dest"), true), sheets.ask(),
            [&](std::optional<FileMoves::CollisionAnswers> answers) {
                ++doneCalls;
                result = std::move(answers);
            });
        for (const auto& [choice, applyToAll] : c.answers) {
            // Checked before each answer, so done may come only after the last one given.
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
    // With no collisions the done callback runs before ask returns, with an empty set of answers,
    // which is different from the missing value that means stopped.
    CollisionQuestions::ask({}, FileURL::fromPath(std::string("/dest"), true), [](auto&&...) { FAIL() << "asked"; },
        [&](std::optional<FileMoves::CollisionAnswers> answers) {
            ++doneCalls;
            ASSERT_TRUE(answers);
            EXPECT_EQ(answers->size(), 0u);
        });
    EXPECT_EQ(doneCalls, 1);

    std::vector<std::function<void(const QuestionAnswer&)>> sheets;
    std::optional<FileMoves::CollisionAnswers> result;
    CollisionQuestions::ask({collidingSource("a"), collidingSource("b")}, FileURL::fromPath(std::string("/dest"), true),
        [&](const FileURL&, const FileURL&, std::function<void(const QuestionAnswer&)> answered) { sheets.push_back(answered); },
        [&](std::optional<FileMoves::CollisionAnswers> answers) { result = std::move(answers); });
    ASSERT_EQ(sheets.size(), 1u);
    // A copy, because answering pushes the second sheet into the vector, which may move its
    // elements while the callback is running.
    const auto first = sheets.front();
    first({QuestionChoice::skip, false});
    // Taken as an answer to b, this stop would end the questions without a result.
    first({QuestionChoice::stop, false}); // the first sheet again: not a second answer
    ASSERT_EQ(sheets.size(), 2u);
    sheets.back()({QuestionChoice::keepBoth, false});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->choice(collidingSource("a")), QuestionChoice::skip);
    EXPECT_EQ(result->choice(collidingSource("b")), QuestionChoice::keepBoth);
}

} // namespace
} // namespace qs
