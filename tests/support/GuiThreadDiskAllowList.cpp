// The GUI-thread disk calls that interface tests accept, each with its reason, and the check that
// fails a test which made any other. Keep this list short: an entry is a promise to remove it.
#include "support/GuiThreadDiskAllowList.h"

#include "platform/foundation/GuiThreadDiskGuard.h"
#include "support/ToolkitFileCalls.h"

#include <QtGlobal>

#include <gtest/gtest.h>

namespace qs::test {

namespace {

// A frame's name (or part of it) and why a stack through it may touch the disk on the GUI thread.
const std::vector<GuiThreadDiskGuard::AllowedCall> allowList = {
    // What a test does itself, calling the program's code from its body or a fixture: its
    // set-up, its checks, and the direct calls of older tests. What the program does in answer to
    // input, a timer or a posted result comes through Qt's event delivery and is always judged.
    {"testing::TestInfo::Run", "a test's own set-up or call", GuiThreadDiskGuard::AllowedCall::Where::beforeEvents},
    // The program reads its settings once when it starts, before it has anything to show;
    // from then on the GUI thread answers from memory.
    {"Defaults::Store::firstRead", "the settings are read once at start-up"},
    // Theme icons: Qt's icon loader works on the GUI thread only and reads the system's own icon
    // folders (never a user's mount) once per name; the answers are kept.
    {"qs::FileIcons::icon", "theme icons are looked up once per name in the system's icon folders"},
    // The toolkit's own files, seen since the tests watch its file classes: the MIME database
    // looks at its system files for changes now and then (the program asks it by name only and
    // reads a file's first bytes itself, through the seam), and the plug-in loader lists its
    // plug-in folders once per kind of plug-in.
    {"QMimeDatabase::", "the MIME database looks at its own system files for changes"},
    {"QFactoryLoader::", "the toolkit lists its plug-in folders once per kind"},
    // The type facts of a name (kind, media or not) come from the system's MIME files, read the
    // first time a type is asked for and kept; never a user's file, which is sniffed through
    // the seam in the background.
    {"qs::ContentTypes::", "the system's MIME files are read once per type and kept"},
    // On a dense screen a style sheet's rule without an image (the split views' clear
    // dividers) makes the toolkit ask whether a double-size form of the empty file name exists:
    // access("@2x") in the working folder.
    {"qt_findAtNxFile", "the toolkit looks for a double-size form of a style sheet's missing image"},
};

class GuiThreadDiskCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { GuiThreadDiskGuard::takeViolations(); }

    // Runs before the result printer's OnTestEnd (listeners end in reverse order), so the
    // failure is counted and shown with the test.
    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const std::string& violation : GuiThreadDiskGuard::takeViolations())
            ADD_FAILURE() << violation;
    }
};

} // namespace

namespace {
int guardedScopes = 0;
} // namespace

GuardedInterface::GuardedInterface()
{
    // QS_GUI_DISK_GUARD=off runs the interface tests without it, to measure what it costs.
    static const bool off = qEnvironmentVariable("QS_GUI_DISK_GUARD") == QLatin1String("off");
    if (guardedScopes++ == 0 && !off) {
        GuiThreadDiskGuard::setAllowList(allowList);
        GuiThreadDiskGuard::arm();
    }
}

GuardedInterface::~GuardedInterface()
{
    if (--guardedScopes == 0)
        GuiThreadDiskGuard::disarm();
}

void installGuiThreadDiskCheck()
{
    watchToolkitFileCalls();
    testing::UnitTest::GetInstance()->listeners().Append(new GuiThreadDiskCheck);
}

} // namespace qs::test
