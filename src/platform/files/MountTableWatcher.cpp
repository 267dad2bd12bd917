#include "platform/files/MountTableWatcher.h"

#include <QSocketNotifier>

#include <array>

#include <fcntl.h>
#include <unistd.h>

namespace qs {

MountTableWatcher::MountTableWatcher(const std::string& path, QObject* parent) : QObject(parent)
{
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        return;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { tableChanged(); });
    // The kernel reports changes made since the file was last read to its end.
    readToEnd();
}

MountTableWatcher::~MountTableWatcher()
{
    delete notifier_;
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void MountTableWatcher::readToEnd()
{
    std::array<char, 16384> buffer {};
    ::lseek(descriptor_, 0, SEEK_SET);
    while (::read(descriptor_, buffer.data(), buffer.size()) > 0) {
    }
}

void MountTableWatcher::tableChanged()
{
    // Reading the table to its end re-arms the notification.
    readToEnd();
    if (const std::function<void()> callback = onChange)
        callback();
}

} // namespace qs
