#include "commands/CollisionQuestions.h"

#include <memory>

namespace qs::CollisionQuestions {

namespace {

// Where the questions stand: the next collision to answer, and the answer that applies to
// all the rest once one was given with applyToAll.
struct QuestionChain : std::enable_shared_from_this<QuestionChain> {
    std::vector<FileURL> collisions;
    FileURL destination;
    Ask ask;
    Done done;
    size_t next = 0;
    std::optional<FileMoves::CollisionChoice> remembered;
    FileMoves::CollisionAnswers answers;

    // Answers what the remembered answer covers, then asks the next question, or finishes.
    void advance()
    {
        while (next < collisions.size() && remembered)
            answers.set(collisions[next++], *remembered);
        if (next == collisions.size()) {
            finish(std::move(answers));
            return;
        }
        const FileURL& source = collisions[next];
        ask(source, destination, [self = shared_from_this(), source](const Answer& answer) {
            self->answered(source, answer);
        });
    }

    void answered(const FileURL& source, const Answer& answer)
    {
        // A question is answered once; a second call of the same completion changes nothing.
        if (!done || next >= collisions.size() || collisions[next] != source)
            return;
        if (answer.choice == FileMoves::CollisionChoice::stop) {
            finish(std::nullopt);
            return;
        }
        answers.set(source, answer.choice);
        ++next;
        if (answer.applyToAll)
            remembered = answer.choice;
        advance();
    }

    void finish(std::optional<FileMoves::CollisionAnswers> result)
    {
        // Taken out first: whatever done starts must not find it again.
        const Done finished = std::move(done);
        done = nullptr;
        ask = nullptr;
        finished(std::move(result));
    }
};

} // namespace

void ask(std::vector<FileURL> collisions, FileURL destinationFolder, Ask ask, Done done)
{
    auto chain = std::make_shared<QuestionChain>();
    chain->collisions = std::move(collisions);
    chain->destination = std::move(destinationFolder);
    chain->ask = std::move(ask);
    chain->done = std::move(done);
    chain->advance();
}

} // namespace qs::CollisionQuestions
