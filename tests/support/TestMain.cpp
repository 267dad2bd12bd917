// The main of every test program: each process gets a fresh temporary HOME with its own
// XDG folders (no test touches the real home or the real settings), and a QApplication on
// the offscreen platform so widget tests need no display. A test that armed the GUI-thread disk
// guard (every interface fixture does) fails when the program touched the disk on that thread.
#include "model/RootVolumeName.h"
#include "platform/foundation/Tasks.h"
#include "support/GuiThreadDiskAllowList.h"
#include "support/IsolatedHome.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const std::optional<std::string> home = qs::test::isolateHome("/tmp/quillery-test-home.XXXXXX");
    if (!home)
        return 2;
    const std::string root = *home;
    ::setenv("LC_ALL", "C.UTF-8", 0);

    testing::InitGoogleTest(&argc, argv);
    qs::test::installGuiThreadDiskCheck();
    QApplication app(argc, argv);
    // What a pane calls the start-up disk does not depend on the machine the tests run on: no
    // label, unless a test gives one.
    qs::RootVolumeName::setReader([] { return std::optional<QString>(); });
    const int result = RUN_ALL_TESTS();

    // Background work a test left running (a selection summary, an icon read) ends before the
    // program's shared tables go, as at the program's own end; work held in a call that never
    // returns is left in place and the process ends without destroying anything under it.
    const bool ended = qs::Tasks::cancelAll(std::chrono::seconds(10));
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!ended) {
        std::fflush(nullptr);
        ::_exit(result);
    }
    return result;
}
