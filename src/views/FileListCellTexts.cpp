/*
 * Answers from memory the cell texts that need a read of their own, and fetches them in background
 * batches. The first ask for a text in each generation queues a request, one batch runs at a time,
 * and batchArrived stores the answers, starts the next batch and reports the arrival. After
 * refresh, texts are asked for again while the old ones stay visible; clear also forgets them and
 * voids the batch under way. Nothing is scheduled until attach has supplied a context.
 */
#include "views/FileListCellTexts.h"

#include "platform/foundation/Tasks.h"
#include "views/FileListCell.h"

#include <QMetaObject>

namespace qs {

namespace {

// The columns whose texts are read here, by their identifiers.
const std::array<QString, 4> ownReadColumns {QStringLiteral("comments"), QStringLiteral("version"),
    QStringLiteral("shareOwner"), QStringLiteral("shareLastEditor")};

std::optional<size_t> columnIndex(const QString& column)
{
    for (size_t i = 0; i < ownReadColumns.size(); ++i)
        if (ownReadColumns[i] == column)
            return i;
    return std::nullopt;
}

} // namespace

bool FileListCellTexts::readsOnItsOwn(const QString& column)
{
    return columnIndex(column).has_value();
}

void FileListCellTexts::attach(QObject* context, std::function<void()> onArrival)
{
    m_context = context;
    m_onArrival = std::move(onArrival);
}

std::optional<QString> FileListCellTexts::text(const FileItem& item, const QString& column)
{
    const std::optional<size_t> index = columnIndex(column);
    if (!index)
        return std::nullopt;
    // Only a package has a version: the record says so without a read.
    if (ownReadColumns[*index] == QLatin1String("version") && !item.isPackage)
        return FileListCell::missingValue;
    Known& known = m_known[item.url];
    // The mark is kept per column, so repeated paints in one generation queue the read once.
    if (known.askedIn[*index] != m_generation) {
        known.askedIn[*index] = m_generation;
        m_waiting.push_back({item, *index});
        scheduleBatch();
    }
    return known.texts[*index];
}

std::optional<QString> FileListCellTexts::known(const FileItem& item, const QString& column) const
{
    const std::optional<size_t> index = columnIndex(column);
    if (!index)
        return std::nullopt;
    if (ownReadColumns[*index] == QLatin1String("version") && !item.isPackage)
        return FileListCell::missingValue;
    // Uses find rather than the subscript operator, so this lookup neither adds an entry nor
    // queues a read.
    const auto found = m_known.find(item.url);
    return found == m_known.end() ? std::nullopt : found->second.texts[*index];
}

void FileListCellTexts::refresh()
{
    ++m_generation;
}

void FileListCellTexts::clear()
{
    m_known.clear();
    m_waiting.clear();
    ++m_generation;
    // A running batch compares this count on arrival. Since refresh leaves it alone, answers
    // already under way are still kept after a refresh.
    ++m_clears;
}

void FileListCellTexts::scheduleBatch()
{
    // No scheduling is needed while a batch runs, because batchArrived starts the next one itself.
    if (m_batchScheduled || m_batchRunning || !m_context)
        return;
    // After the current event, so that every cell of one paint joins the same batch.
    m_batchScheduled = true;
    QMetaObject::invokeMethod(m_context, [this] {
        m_batchScheduled = false;
        startBatch();
    }, Qt::QueuedConnection);
}

void FileListCellTexts::startBatch()
{
    if (m_batchRunning || m_waiting.empty() || !m_context)
        return;
    m_batchRunning = true;
    ++m_batches;
    // The job takes the queue with it, so asks made meanwhile gather for the next batch. A failed
    // job arrives with no answers, which still frees the running flag.
    Tasks::shared().run(
        m_context,
        [requests = std::exchange(m_waiting, {})](const CancellationToken& cancellation) {
            std::vector<Answer> answers;
            answers.reserve(requests.size());
            for (const Request& request : requests) {
                cancellation.checkCancellation();
                answers.push_back({request.item.url, request.column,
                    FileListCell::metadataText(request.item, ownReadColumns[request.column], false)});
            }
            return answers;
        },
        [this, clears = m_clears](std::vector<Answer> answers) { batchArrived(clears, std::move(answers)); },
        [this, clears = m_clears](std::exception_ptr) { batchArrived(clears, {}); });
}

void FileListCellTexts::batchArrived(unsigned clears, std::vector<Answer> answers)
{
    // Cleared first, or startBatch below would return at once.
    m_batchRunning = false;
    if (clears != m_clears)
        answers.clear(); // read for a folder no longer shown
    for (Answer& answer : answers)
        m_known[answer.url].texts[answer.column] = std::move(answer.text);
    startBatch(); // what was asked meanwhile
    // Only the texts were moved out, so the vector still has its elements; a voided or failed
    // batch is empty and reports nothing.
    if (!answers.empty() && m_onArrival)
        m_onArrival();
}

} // namespace qs
