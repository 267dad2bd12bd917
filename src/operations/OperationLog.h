#pragma once

#include "operations/FileMoves+Transfer.h"

#include <QString>

#include <array>
#include <mutex>
#include <vector>

namespace qs {

// The program's only record of what it did: the most recent file operations of this process,
// counts only (no names), kept in memory for the diagnostic report. Nothing reaches the disk.
// Its lock is held only for one append and trim or one copy, never together with the staging
// folders' lock.
class OperationLog {
public:
    // Enough for the report (which shows the newest 50) with room to spare, and small enough
    // to cost nothing: counts only.
    static constexpr size_t standardCapacity = 200;

    // The accepted kinds, in the order of their table; any other kind is not recorded.
    static inline const std::array<QString, 12> kinds = {
        QStringLiteral("move"),   QStringLiteral("copy"),       QStringLiteral("duplicate"),
        QStringLiteral("trash"),  QStringLiteral("putBack"),    QStringLiteral("emptyTrash"),
        QStringLiteral("rename"), QStringLiteral("batchRename"), QStringLiteral("compress"),
        QStringLiteral("alias"),  QStringLiteral("undo"),       QStringLiteral("redo"),
    };

    struct Entry {
        double date = 0; // seconds since 2001-01-01 UTC
        QString kind;
        int completed = 0;
        int skipped = 0;
        int failed = 0;
        int pending = 0; // items never attempted

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit OperationLog(size_t capacity = standardCapacity) : capacity_(capacity) {}
    OperationLog(const OperationLog&) = delete;
    OperationLog& operator=(const OperationLog&) = delete;

    // The process-wide log, made on first use.
    static OperationLog& shared();

    static bool isKind(const QString& kind);

    // Records a transfer: completed = moved, skipped, failed, pending = the never-attempted.
    void record(const QString& kind, const FileMoves::Result& result);
    // Records an operation whose outcome is no transfer result, with its own counts.
    void record(const QString& kind, int completed, int skipped, int failed, int pending);

    // A copy of the entries, oldest first.
    std::vector<Entry> entries() const;
    size_t capacity() const { return capacity_; }

private:
    void append(Entry entry);

    mutable std::mutex lock_;
    std::vector<Entry> stored_;
    const size_t capacity_;
};

} // namespace qs
