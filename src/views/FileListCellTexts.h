#pragma once

#include "model/FileItem.h"
#include "platform/foundation/FileURL.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qs {

// The texts of the list columns that need a read of their own for every item: the comment (an
// extended attribute), the version (a package's property list) and a shared item's owner and
// last editor (the cloud provider). None is read while a cell is drawn, where a slow or hung
// disk would stop the window: a cell shows the text already read, or nothing while it is read
// in the background, and `onArrival` redraws the list when texts arrive.
//
// The texts asked while one event is handled (a paint of the visible rows) are read together
// in one background task, and only one such task runs at a time, so a mount that never answers
// ties up one thread of the pool, not all of them. After `refresh` the known texts are still
// shown, and read again when next asked, so a listing that comes again does not blank them.
class FileListCellTexts {
public:
    // Whether the column's text needs a read of its own (and so comes from here).
    static bool readsOnItsOwn(const QString& column);

    // The object whose life bounds the deliveries (the pane), and what to do when texts arrive.
    void attach(QObject* context, std::function<void()> onArrival);

    // The text of the item's column as last read; nothing until the first read answers. Asks
    // for a read when there is none yet, or none since `refresh`.
    std::optional<QString> text(const FileItem& item, const QString& column);
    // The text as last read, without asking for a read: nothing when none has answered yet.
    std::optional<QString> known(const FileItem& item, const QString& column) const;
    // The items were listed again: texts are read anew when next asked.
    void refresh();
    // Another folder is shown: every text is forgotten, and reads still running are dropped.
    void clear();

    // Reads waiting for the running batch to end, and batches run so far (tests).
    size_t waitingCount() const { return m_waiting.size(); }
    int batchCount() const { return m_batches; }

private:
    static constexpr size_t columnCount = 4;
    struct Known {
        std::array<std::optional<QString>, columnCount> texts;
        std::array<unsigned, columnCount> askedIn {}; // the generation of the last ask; 0: never
    };
    struct Request {
        FileItem item;
        size_t column;
    };
    struct Answer {
        FileURL url;
        size_t column;
        QString text;
    };

    void scheduleBatch();
    void startBatch();
    void batchArrived(unsigned clears, std::vector<Answer> answers);

    QPointer<QObject> m_context;
    std::function<void()> m_onArrival;
    std::unordered_map<FileURL, Known> m_known;
    std::vector<Request> m_waiting;
    unsigned m_generation = 1;
    unsigned m_clears = 0;
    bool m_batchScheduled = false;
    bool m_batchRunning = false;
    int m_batches = 0;
};

} // namespace qs
