/*
 * Checks that the first button of the alert about an unreadable Trash opens the folder holding the
 * home Trash, and that the next response opens nothing.
 */
#include "commands/CommandCallbacks.h"

#include "operations/FullDiskAccess.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Workspace.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(CommandCallbacks, TheUnreadableTrashAnswerOpensTheFolderHoldingTheTrashOrNothing)
{
    struct Case {
        int response;
        std::vector<FileURL> opened;
    };
    const FileURL holder = Trash::current().locations().homeTrash.deletingLastPathComponent();
    // The settings URL must lead to that same folder here, or the expected list below would be
    // wrong.
    ASSERT_EQ(FileURL::fromPath(FullDiskAccess::settingsURL().toLocalFile(), true), holder);
    const std::vector<Case> cases = {
        {alertFirstButtonReturn, {holder}},
        {alertFirstButtonReturn + 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        FakeWorkspace workspace;
        Workspace::install(&workspace);
        QObject context;
        CommandCallbacks::fullDiskAccessAnswered(c.response, &context);
        // The opening may go through a background task and the event loop, so both are drained
        // before looking.
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
        // Uninstalled while the local workspace still exists, so no pointer to it stays behind.
        Workspace::install(nullptr);
        EXPECT_EQ(workspace.opened, c.opened);
    }
}

} // namespace
} // namespace qs
