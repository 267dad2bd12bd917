/*
 * Checks the way items that were refused for lack of permission reach the Trash with administrator
 * rights. PrivilegedTrash picks the destinations, asks an Elevator to run the helper on source and
 * destination pairs, and then works out from the disk what moved. The tests cover that side with a
 * FakeElevator, so no password prompt appears, and cover the helper by starting the built program
 * itself in the environment pkexec would give it. One more test compares the helper's path with
 * the one in the polkit action.
 */
#include "operations/OperationError.h"
#include "operations/PrivilegedTrash.h"
#include "TrashTestScene.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <fstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qs;
using namespace qs::test;

namespace {

// Does what the helper would, or nothing: answers a cancelled prompt, a failed launch.
class FakeElevator : public PrivilegedTrash::Elevator {
public:
    enum class Answer { move, cancel, cannotLaunch, moveFirstOnly };
    // Installing returns the elevator that was active before; the destructor puts it back. Fakes
    // must therefore end in the reverse order of their creation, which the block scopes in the
    // tests ensure.
    explicit FakeElevator(Answer answer) : answer_(answer), previous_(install(this)) {}
    ~FakeElevator() override { install(previous_); }

    PrivilegedTrash::HelperRun run(const std::vector<PrivilegedTrash::MovePair>& pairs, const QString& prompt) override
    {
        lastPrompt = prompt;
        runs++;
        PrivilegedTrash::HelperRun result;
        // A failed launch is told apart from a helper that ran and complained: the first fills
        // launchError, the second errorOutput.
        result.launched = answer_ != Answer::cannotLaunch;
        if (!result.launched) {
            result.launchError = "No such file or directory";
            return result;
        }
        if (answer_ == Answer::cancel) {
            result.errorOutput = "Error executing command as another user: Request dismissed\n";
            return result;
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            // Later pairs get an error line but stay where they are, so output and disk agree on a
            // partial success.
            if (answer_ == Answer::moveFirstOnly && i > 0) {
                result.errorOutput += pairs[i].second.path() + " already exists\n";
                continue;
            }
            // Moves for real, because the caller looks at the disk to learn what moved. This
            // overload throws if the rename fails.
            std::filesystem::rename(pairs[i].first.path(), pairs[i].second.path());
        }
        return result;
    }

    QString lastPrompt;
    int runs = 0;

private:
    Answer answer_;
    Elevator* previous_;
};

// Finds the helper relative to the running test: two levels up from the executable, then src. The
// test has to be run from its place in the build tree.
std::string helperProgram()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/quillery-trash-helper")
        .string();
}

struct HelperResult {
    // Stays -1 if the program could not be started or was ended by a signal, so it cannot be
    // mistaken for an exit status.
    int status = -1;
    std::string errors;
};

// Runs the helper as pkexec would (a clean environment, the calling user in PKEXEC_UID), with
// the data home given for the test; arguments as bytes.
HelperResult runHelper(const std::vector<std::string>& arguments, const std::string& dataHome,
                       std::optional<std::string> uid = std::to_string(::getuid()))
{
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "QUILLERY_TRASH_HELPER_DATA_HOME=" + dataHome};
    // Passing nullopt leaves the variable out altogether, as when the helper is started directly
    // and not through pkexec.
    if (uid)
        environment.push_back("PKEXEC_UID=" + *uid);
    const std::string program = helperProgram();
    // posix_spawn wants pointers to non-const characters but does not write through them. The
    // strings they point into must outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    int errors[2];
    if (::pipe(errors) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's error stream becomes the write end of the pipe; it has no use for the read end.
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errors[0]);
    pid_t child = 0;
    // posix_spawn returns an error number and does not set errno, so 0 means that child is valid.
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    HelperResult result;
    char buffer[4096];
    ssize_t count = 0;
    // The parent's write end is closed by now; otherwise this loop would never see the end of the
    // stream. Reading to the end before waitpid also keeps a child with more output than the pipe
    // can hold from blocking forever. If the spawn failed, the loop ends at once.
    while ((count = ::read(errors[0], buffer, sizeof buffer)) > 0)
        result.errors.append(buffer, size_t(count));
    ::close(errors[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

} // namespace

TEST(PrivilegedTrash, ChoosesFreeNamesAndReservesThemWithinOneCall)
{
    TempDir files, trash;
    const FileURL item = url(files / "a.txt");
    // destination counts seconds from a later zero than the Unix epoch. The next line adds the
    // same offset again, so the expected text shows the same second in local time.
    const double now = double(QDateTime::currentSecsSinceEpoch() - 978307200);
    const QString time = QDateTime::fromSecsSinceEpoch(qint64(now) + 978307200).toString("HH.mm.ss");
    // Nothing is created in the Trash during the loop, so this set is all that tells destination
    // which names are already given out.
    std::set<std::string> reserved;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const FileURL chosen = PrivilegedTrash::destination(item, trash.url(), now, reserved);
        reserved.insert(chosen.path());
        names.push_back(chosen.lastPathComponent());
    }
    EXPECT_EQ(names[0], "a.txt");
    // At 14.05.09 the three names are "a.txt", "a 14.05.09.txt" and "a 14.05.09 2.txt": first the
    // time is added, then a number, and both go before the extension.
    EXPECT_EQ(names[1], "a " + time.toStdString() + ".txt");
    EXPECT_EQ(names[2], "a " + time.toStdString() + " 2.txt");

    const std::vector<PrivilegedTrash::MovePair> one{{item, url(trash / "a.txt")}};
    EXPECT_EQ(PrivilegedTrash::prompt(one), "Quillery needs your permission to move “a.txt” to the Trash.");
    auto two = one;
    two.emplace_back(url(files / "b"), url(trash / "b"));
    EXPECT_EQ(PrivilegedTrash::prompt(two), "Quillery needs your permission to move 2 items to the Trash.");
    // The helper receives one flat list, source then destination for each pair.
    EXPECT_EQ(PrivilegedTrash::arguments(two),
              (std::vector<std::string>{files / "a.txt", trash / "a.txt", files / "b", trash / "b"}));

    // Blank output still gives a message, while a cancelled prompt, in either wording below, gives
    // no text at all: the user's own choice is not reported as a problem.
    EXPECT_EQ(PrivilegedTrash::problemText("  \n"), "The move was refused.");
    EXPECT_FALSE(PrivilegedTrash::problemText("execution error: User canceled. (-128)"));
    EXPECT_FALSE(PrivilegedTrash::problemText("Error executing command as another user: Request dismissed"));
    EXPECT_EQ(PrivilegedTrash::problemText(" x already exists\n"), "x already exists");
    EXPECT_TRUE(PrivilegedTrash::problemText("mv: Operation not permitted")->startsWith("The move was refused even with administrator rights."));

    EXPECT_TRUE(PrivilegedTrash::needsElevation(Error::posix(EACCES)));
    EXPECT_TRUE(PrivilegedTrash::needsElevation(Error(Error::cocoaDomain, 513, "no permission")));
    // The cause may lie deeper: here EACCES is two levels down, inside two unrelated errors.
    // EPERM, by contrast, does not ask for elevation.
    EXPECT_TRUE(PrivilegedTrash::needsElevation(Error("Other", 1, "outer", Error("Another", 2, "mid", Error::posix(EACCES)))));
    EXPECT_FALSE(PrivilegedTrash::needsElevation(Error::posix(EPERM)));
    EXPECT_FALSE(PrivilegedTrash::needsElevation(Error(Error::cocoaDomain, 257, "no permission to read")));
}

TEST(PrivilegedTrash, RefusesItemsOnAnotherVolumeAndReadsWhatMovedFromTheDisk)
{
    TrashScene scene;
    const std::string local = scene.files.write("local.txt", "l");
    const std::string second = scene.files.write("second.txt", "s");
    const std::string away = scene.volume.write("away.txt", "a");
    // The item on the other volume stands between the two local ones, so the checks also show that
    // it is left out and the rest still go on in one call.
    const std::vector<TrashRefusal> refused{{url(local), "denied 1"}, {url(away), "denied 2"}, {url(second), "denied 3"}};

    {
        // The first two blocks must move nothing, since the third needs both local files still in
        // place.
        FakeElevator cancelled(FakeElevator::Answer::cancel);
        const auto outcome = PrivilegedTrash::trash(refused, scene.homeTrash());
        EXPECT_TRUE(outcome.moved.empty());
        // Cancelling adds no problem of its own. The item on the other volume was never part of
        // the request, so it keeps its first refusal text, and the prompt counts 2 items, not 3.
        EXPECT_EQ(outcome.problems, QStringList{"away.txt: denied 2"});
        EXPECT_EQ(cancelled.lastPrompt, "Quillery needs your permission to move 2 items to the Trash.");
        EXPECT_TRUE(exists(local));
    }
    {
        FakeElevator failing(FakeElevator::Answer::cannotLaunch);
        const auto outcome = PrivilegedTrash::trash(refused, scene.homeTrash());
        EXPECT_EQ(outcome.problems,
                  (QStringList{"away.txt: denied 2", "The password prompt could not be shown: No such file or directory"}));
    }
    {
        FakeElevator partly(FakeElevator::Answer::moveFirstOnly);
        const auto outcome = PrivilegedTrash::trash(refused, scene.homeTrash());
        ASSERT_EQ(outcome.moved.size(), 1u);
        // moved lists the original path, not the new place in the Trash.
        EXPECT_EQ(outcome.moved[0].path(), local);
        EXPECT_EQ(outcome.problems.size(), 2);
        EXPECT_TRUE(outcome.problems[1].endsWith("second.txt already exists"));
    }
    {
        // This fake would move anything it is given, so runs staying 0 shows that the elevator was
        // not called.
        FakeElevator onlyAway(FakeElevator::Answer::move);
        const auto outcome = PrivilegedTrash::trash({{url(away), "denied"}}, scene.homeTrash());
        EXPECT_EQ(onlyAway.runs, 0); // nothing is passed to the helper
        EXPECT_TRUE(outcome.moved.empty());
    }
}

// pkexec runs only the program the action names: the program must ask for that very path, the
// one under the prefix the build was configured with.
// Without pkexec the standard way in says that it is missing, and moves nothing.
TEST(PrivilegedTrash, WithoutPkexecTheProblemSaysItIsNotInstalled)
{
    if (::access(PrivilegedTrash::pkexecPath, X_OK) == 0)
        GTEST_SKIP() << "pkexec is installed here: running it would ask for a password";
    // No FakeElevator is installed here, so the call goes through the standard one.
    TrashScene scene;
    const std::string local = scene.files.write("local.txt", "l");
    const auto outcome = PrivilegedTrash::trash({{url(local), "Permission denied"}}, scene.homeTrash());
    EXPECT_TRUE(outcome.moved.empty());
    ASSERT_EQ(outcome.problems.size(), 1);
    EXPECT_TRUE(outcome.problems[0].startsWith(QStringLiteral("The password prompt could not be shown: pkexec, which "
                                                              "asks for an administrator\u2019s password, is not installed.")))
        << outcome.problems[0].toStdString();
    EXPECT_TRUE(exists(local));
}

TEST(PrivilegedTrash, TheProgramRunsTheHelperItsPolkitActionNames)
{
    const auto policy = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path()
        / "src/com.maplecot.quillerydesk.trash-helper.policy";
    std::ifstream file(policy);
    ASSERT_TRUE(file) << policy;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The closing tag is part of the text searched for, so a longer path that merely begins with
    // helperPath does not match.
    const std::string annotation = std::string("\"org.freedesktop.policykit.exec.path\">") + PrivilegedTrash::helperPath + "</annotate>";
    EXPECT_NE(text.find(annotation), std::string::npos) << text;
    EXPECT_EQ(std::string_view(PrivilegedTrash::helperPath).substr(0, 1), "/");
}

TEST(PrivilegedTrash, TheHelperMovesOnlyIntoTheUsersOwnTrash)
{
    ASSERT_TRUE(exists(helperProgram())) << helperProgram();
    TempDir dataHome, files;
    const std::string trash = dataHome / "Trash";
    std::filesystem::create_directories(trash + "/files");
    std::filesystem::create_directories(trash + "/info");
    // The byte 0xff is not valid UTF-8. It shows that the name passes through the arguments and
    // the record as bytes, with no text conversion.
    const std::string item = files.write("name with \xff byte.txt", "x");

    // Not through pkexec (no calling user), or with a bad argument vector: nothing runs.
    EXPECT_EQ(runHelper({item, trash + "/files/a"}, dataHome.path(), std::nullopt).status, 2);
    // Arguments come in pairs, so a single one is refused. Status 2 rejects the whole call before
    // any pair is tried; status 1 means that at least one pair failed.
    EXPECT_EQ(runHelper({item}, dataHome.path()).status, 2);

    // A destination outside the trash, or one that sneaks out of it.
    for (const std::string& outside : {files / "elsewhere", trash + "/info/x", trash + "/files/../x",
                                       trash + "/files/sub/x", trash + "/files/", dataHome / "Trash2/files/x"}) {
        // The destination must be a direct child of files with a name of its own. Trash2 is there
        // because its path starts with the same characters as Trash, which a bare prefix
        // comparison would let through.
        const auto result = runHelper({item, outside}, dataHome.path());
        EXPECT_EQ(result.status, 1) << outside;
        EXPECT_NE(result.errors.find("is not a place in the user's trash"), std::string::npos) << result.errors;
    }
    // A destination that exists, also as a dangling link.
    writeFile(trash + "/files/taken", "");
    ::symlink("/nonexistent", (trash + "/files/dangling").c_str());
    // The dangling link counts as taken although its target is missing; a check that follows links
    // would call the name free.
    for (const char* name : {"taken", "dangling"}) {
        const auto result = runHelper({item, trash + "/files/" + name}, dataHome.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.errors.find("already exists"), std::string::npos) << result.errors;
    }
    // An item on another volume.
    TempDir shm("/dev/shm");
    // Relies on /dev/shm being a different file system from the one that holds the data home.
    const auto across = runHelper({shm.write("x"), trash + "/files/x"}, dataHome.path());
    EXPECT_EQ(across.status, 1);
    EXPECT_NE(across.errors.find("another volume"), std::string::npos) << across.errors;
    EXPECT_TRUE(exists(item));
    // A default-constructed iterator is the end, so this says that info is empty: none of the
    // refused moves left a record behind.
    EXPECT_EQ(std::filesystem::directory_iterator(trash + "/info"), std::filesystem::directory_iterator());

    // A good move: the record first, then the item; a second pair still runs after a refusal.
    const std::string target = trash + "/files/moved.txt";
    // The first pair fails and the second succeeds, so the status is 1 even though item has moved.
    const auto moved = runHelper({files / "missing", trash + "/files/m", item, target}, dataHome.path());
    EXPECT_EQ(moved.status, 1);
    EXPECT_NE(moved.errors.find("no longer exists"), std::string::npos);
    EXPECT_FALSE(exists(item));
    EXPECT_EQ(readFile(target), "x");
    const std::string info = readFile(trash + "/info/moved.txt.trashinfo");
    ASSERT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The header takes 12 characters and a newline, so the first '=' is at index 17 and the path
    // runs from 18 to the end of that line. Decoding it must give back the exact bytes of the
    // original path.
    const size_t start = info.find('=') + 1;
    EXPECT_EQ(percentDecode(info.substr(start, info.find('\n', start) - start)), item) << info;

    // A trash folder, or its files folder, that is a symbolic link: nothing moves.
    const std::string other = files.write("other.txt");
    TempDir elsewhere;
    std::filesystem::create_directories(elsewhere / "Trash/files");
    std::filesystem::create_directories(elsewhere / "Trash/info");
    TempDir linkedHome;
    // The link leads to a complete trash with files and info, so the link itself is the only
    // ground for refusing.
    std::filesystem::create_symlink(elsewhere / "Trash", linkedHome / "Trash");
    auto refused = runHelper({other, linkedHome / "Trash/files/other.txt"}, linkedHome.path());
    EXPECT_EQ(refused.status, 2);
    TempDir linkedFiles;
    std::filesystem::create_directories(linkedFiles / "Trash/info");
    // Here Trash and info are real folders and only files is a link, so checking the top folder
    // alone would not be enough.
    std::filesystem::create_symlink(elsewhere / "Trash/files", linkedFiles / "Trash/files");
    refused = runHelper({other, linkedFiles / "Trash/files/other.txt"}, linkedFiles.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(exists(other));
    // Nothing may be written through the link into the folder it points to.
    EXPECT_FALSE(exists(elsewhere / "Trash/files/other.txt"));

    // A trash that belongs to someone else is not the calling user's.
    const auto foreign = runHelper({other, trash + "/files/other.txt"}, dataHome.path(), "12345");
    EXPECT_EQ(foreign.status, 2);
    EXPECT_TRUE(exists(other));
}
