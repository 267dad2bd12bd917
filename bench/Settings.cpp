// The Settings window's refresh with 100,000 items in the home Trash, as the longest time the
// main thread was blocked (max-block settings-refresh-trash100k); the refresh probes whether
// the Trash can be listed. For comparison, the time a whole listing of that Trash takes
// (time settings-trash100k-whole-listing), which is what the probe no longer waits for.
#include "BenchSupport.h"
#include "BlockMonitor.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Defaults.h"
#include "settings/SettingsWindowController.h"
#include "update/AppUpdateChecker.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int trashItems = qs::bench::sized(100000, 100);
const int refreshes = qs::bench::sized(20, 1);

void drain()
{
    QCoreApplication::processEvents();
}

std::string fillHomeTrash()
{
    const std::string files = qs::Trash::current().locations().homeTrash.path() + "/files";
    std::filesystem::create_directories(files);
    for (int i = 0; i < trashItems; ++i) {
        const std::string path = files + "/trashed item " + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return files;
}

void refreshWithLargeTrash()
{
    auto checkerDefaults = qs::Defaults::inMemory();
    qs::AppUpdateChecker checker(*checkerDefaults, qs::FileURL::fromPath(std::string("/tmp/quillery-bench-updates"), true));
    qs::SettingsWindowController settings(checker, qs::Defaults::standard());
    settings.window->show();
    drain();

    qs::bench::BlockMonitor monitor;
    monitor.start();
    for (int round = 0; round < refreshes; ++round) {
        settings.refresh();
        drain();
    }
    qs::bench::printMaxBlock("settings-refresh-trash100k", monitor.stop());
}

void wholeListing(const std::string& files)
{
    qs::FileSystem& fs = qs::FileSystem::current();
    const double seconds = qs::bench::secondsOf([&] {
        qs::FileDescriptor folder(fs.openAt(AT_FDCWD, files.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::string> names;
        fs.readDirectory(folder.get(), names);
    });
    qs::bench::printTime("settings-trash100k-whole-listing", seconds * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    qs::bench::isolateHome();
    QApplication app(argc, argv);
    const std::string files = fillHomeTrash();
    refreshWithLargeTrash();
    wholeListing(files);
    std::filesystem::remove_all(files);
    return 0;
}
