#pragma once

#include "platform/files/MountTable.h"

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;

namespace qs {

// Tells when something is mounted or unmounted. The kernel marks the mount table file as
// having an exceptional condition (POLLPRI) whenever the table changes; a socket notifier
// on it wakes the main thread, with no polling. Main thread only.
class MountTableWatcher : public QObject {
public:
    explicit MountTableWatcher(const std::string& path = MountTable::systemPath, QObject* parent = nullptr);
    ~MountTableWatcher() override;

    // Called on the main thread after each change of the table.
    std::function<void()> onChange;

    bool isWatching() const { return descriptor_ >= 0; }

private:
    void readToEnd();
    void tableChanged();

    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qs
