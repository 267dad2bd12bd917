/*
 * Keeps a bounded, in-memory list of finished operations and traces each one. Both record
 * overloads end in the one that takes counts, which drops unknown kinds before append stores the
 * entry under the lock.
 */
#include "operations/OperationLog.h"

#include "operations/OperationsTrace.h"
#include "operations/StagingFolders.h"

#include <QDebug>

#include <algorithm>

namespace qs {

OperationLog& OperationLog::shared()
{
    static OperationLog log;
    return log;
}

bool OperationLog::isKind(const QString& kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

void OperationLog::record(const QString& kind, const FileMoves::Result& result)
{
    record(kind, int(result.moved.size()), int(result.skipped.size()), int(result.failed.size()),
           int(result.pending().size()));
}

void OperationLog::record(const QString& kind, int completed, int skipped, int failed, int pending)
{
    // Everything but the append itself happens outside the lock.
    Entry entry{StagingFolders::now(), kind, completed, skipped, failed, pending};
    qCDebug(operationsTrace) << kind << "ended:" << completed << "done," << skipped << "skipped," << failed
                             << "failed," << pending << "pending";
    // The trace comes before this check, so an unknown kind is still traced though not stored.
    if (!isKind(kind))
        return;
    append(std::move(entry));
}

void OperationLog::append(Entry entry)
{
    const std::lock_guard<std::mutex> guard(lock_);
    stored_.push_back(std::move(entry));
    // Drops from the front, so the newest stay: with a capacity of 200, the 201st entry pushes out
    // the oldest.
    if (stored_.size() > capacity_)
        stored_.erase(stored_.begin(), stored_.end() - long(capacity_));
}

std::vector<OperationLog::Entry> OperationLog::entries() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return stored_;
}

} // namespace qs
