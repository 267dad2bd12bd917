#include "app/JournalPruning.h"

#include "operations/ReplacementJournal.h"
#include "platform/foundation/Tasks.h"

#include <QDateTime>
#include <QStandardPaths>

#include <mutex>

namespace qs::JournalPruning {

namespace {

std::mutex& stepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<Step>& steps()
{
    static std::vector<Step> registered;
    return registered;
}

double nowSince2001()
{
    // 978307200 is 2001-01-01 00:00:00 UTC in Unix time.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

} // namespace

FileURL replacementJournalFolder(const FileURL& applicationSupport)
{
    return applicationSupport.appendingPathComponent(std::string("com.maplecot.quillerydesk"), true)
        .appendingPathComponent(std::string("ReplacementRecovery"), true);
}

void registerStep(Step step)
{
    std::lock_guard lock(stepsMutex());
    steps().push_back(std::move(step));
}

void runAll(const FileURL& applicationSupport, double now)
{
    ReplacementJournal::prune(replacementRecordAge, replacementJournalFolder(applicationSupport), now);
    std::vector<Step> toRun;
    {
        std::lock_guard lock(stepsMutex());
        toRun = steps();
    }
    for (const Step& step : toRun) {
        try {
            step(applicationSupport, now);
        } catch (...) {
            // A journal that cannot be pruned now is pruned at a later launch.
        }
    }
}

void startInBackground()
{
    const FileURL applicationSupport
        = FileURL::fromPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), true);
    const double now = nowSince2001();
    Tasks::shared().run([applicationSupport, now](const CancellationToken&) { runAll(applicationSupport, now); });
}

} // namespace qs::JournalPruning
