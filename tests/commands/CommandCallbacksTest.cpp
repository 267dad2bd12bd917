#include "commands/CommandCallbacks.h"

#include "operations/FullDiskAccess.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/Tasks.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(CommandCallbacks, TheFullDiskAccessAnswerOpensTheTrashOrTheSettingsOrNothing)
{
    struct Case {
        int response;
        std::vector<FileURL> opened;
    };
    const FileURL trash = FileURL::fromPath(std::string("/tmp"), true);
    const FileURL settings = *FileURL::fromAbsoluteString(FullDiskAccess::settingsURL().toString(QUrl::FullyEncoded));
    const std::vector<Case> cases = {
        {alertFirstButtonReturn, {trash}},
        {alertFirstButtonReturn + 1, {settings}},
        {alertFirstButtonReturn + 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response);
        FakeWorkspace workspace;
        Workspace::install(&workspace);
        QObject context;
        CommandCallbacks::fullDiskAccessAnswered(c.response, trash, &context);
        Tasks::shared().waitForDone();
        QCoreApplication::processEvents();
        Workspace::install(nullptr);
        EXPECT_EQ(workspace.opened, c.opened);
    }
}

} // namespace
} // namespace qs
