// `make install` and the build's install rules, run the way a user runs them.
#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

struct Finished {
    int exitCode = -1; // -1 when it crashed or did not end in time
    std::string output; // standard output and error, interleaved
};

Finished runProcess(const QString& program, const QStringList& arguments, const QString& folder = {},
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(120000);
    Finished finished;
    finished.output = process.readAll().toStdString();
    if (ended && process.exitStatus() == QProcess::NormalExit)
        finished.exitCode = process.exitCode();
    return finished;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    const std::string text = path.lexically_normal().string();
    const std::string prefix = folder.lexically_normal().string();
    return text == prefix || text.rfind(prefix + "/", 0) == 0;
}

// The value a generated header of the build defines for `name`, as written there.
std::string definedIn(const fs::path& header, const std::string& name)
{
    const std::string text = test::readFile(header);
    const std::string start = "#define " + name + " ";
    const auto at = text.find(start);
    if (at == std::string::npos)
        return "(not defined)";
    return text.substr(at + start.size(), text.find('\n', at) - at - start.size());
}

TEST(InstallRules, AUserWhoIsNotRootInstallsEveryComponentUnderThePrefixAndTheCopyNamesItsUpdateSource)
{
    // The user's home folder, and the prefix inside it the README suggests.
    test::TempDir home;
    const fs::path prefix = home / ".local";
    // The build's install script, every component: the top-level script runs the same and then
    // writes its manifest into the build folder, which belongs to whoever built it.
    QString program = QStringLiteral(QS_CMAKE_COMMAND);
    QStringList arguments {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + QString::fromStdString(prefix),
        QStringLiteral("-P"), QStringLiteral(QS_BUILD_DIR "/src/cmake_install.cmake")};
    uid_t user = ::geteuid();
    if (user == 0) {
        // Run as root: the install runs as "nobody", who owns the home folder and nothing else.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_TRUE(nobody);
        user = nobody->pw_uid;
        ASSERT_EQ(::chown(home.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        arguments.prepend(program);
        arguments = QStringList {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                        QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups")}
            + arguments;
        program = QStringLiteral("setpriv");
    }
    const Finished install = runProcess(program, arguments);
    ASSERT_EQ(install.exitCode, 0) << install.output;

    // The application folder, the link to its program, and the Trash helper with its action.
    const fs::path link = prefix / "bin/quillery";
    ASSERT_TRUE(fs::is_symlink(link)) << install.output;
    EXPECT_EQ(fs::canonical(link), fs::canonical(prefix / "lib/quillery/Quillery.app/Contents/bin/quillery"));
    for (const char* installed : {"lib/quillery/Quillery.app/Contents/Info.plist",
             "lib/quillery/Quillery.app/Contents/bin/quillery-update-helper",
             "lib/quillery/Quillery.app/Contents/bin/quillery-pdf-preview", "libexec/quillery/quillery-trash-helper",
             "share/polkit-1/actions/com.maplecot.quillerydesk.trash-helper.policy"}) {
        struct stat status {};
        EXPECT_EQ(::stat((prefix / installed).c_str(), &status), 0) << installed;
        EXPECT_EQ(status.st_uid, user) << installed;
    }
    EXPECT_EQ(::access((prefix / "libexec/quillery/quillery-trash-helper").c_str(), X_OK), 0);

    // Every path the install says it wrote is under the prefix, and so is everything new in
    // the home folder.
    const QRegularExpression written(QStringLiteral("^-- (?:Installing|Up-to-date|Linking): (.*)$"),
        QRegularExpression::MultilineOption);
    int lines = 0;
    for (auto match = written.globalMatch(QString::fromStdString(install.output)); match.hasNext(); ++lines) {
        const std::string path = match.next().captured(1).toStdString();
        EXPECT_TRUE(isInside(path, prefix)) << path;
    }
    EXPECT_GE(lines, 6) << install.output;
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        EXPECT_TRUE(isInside(entry.path(), prefix)) << entry.path();

    // polkit reads no action there: the install says how an administrator puts it in place.
    const std::string retry = "sudo install -m 644 " + prefix.string()
        + "/share/polkit-1/actions/com.maplecot.quillerydesk.trash-helper.policy /usr/share/polkit-1/actions/";
    EXPECT_NE(install.output.find(retry), std::string::npos) << install.output;

    // The installed copy's own report, asked from a shell without a display, names the update
    // source the build was configured with (the tests' build has none unless its builder gave
    // one), and reads the version from the installed information list.
    test::TempDir shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(shell.path()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(shell / ".config"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    const Finished report = runProcess(QString::fromStdString(link), {QStringLiteral("--diagnostic-report")},
                                       QString::fromStdString(shell.path()), environment);
    ASSERT_EQ(report.exitCode, 0) << report.output;
    std::string host = definedIn(fs::path(QS_BUILD_DIR) / "src/generated/UpdateBuildSettings.h", "QS_BUILD_UPDATE_HOST");
    ASSERT_GE(host.size(), 2u);
    host = host.substr(1, host.size() - 2); // within its quotes
    const std::string source = host.empty()
        ? "\n  Update source: none, this copy was built without one\n  Automatic update checks: off\n"
        : "\n  Update source: " + host + "\n  Automatic update checks: on\n";
    EXPECT_NE(report.output.find(source), std::string::npos) << report.output;
    EXPECT_NE(report.output.find("\n  Bundle com.maplecot.quillerydesk\n"), std::string::npos) << report.output;
    EXPECT_EQ(report.output.find("\n  Version unknown"), std::string::npos) << report.output;
    EXPECT_TRUE(fs::is_empty(shell.path())) << "the report wrote nothing";
}

TEST(InstallRules, MakeInstallBuildsTheCopyForTheUpdateSourceItIsGivenAndNoneWithoutOne)
{
    test::TempDir scratch;
    const QString build = QString::fromStdString(scratch / "release");
    const fs::path settings = scratch / "release/src/generated/UpdateBuildSettings.h";
    const std::string key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
    struct Case {
        QStringList variables;
        std::string host;
        std::string key;
    };
    // The same build folder twice: an install without a source leaves none from the last one.
    const Case cases[] = {
        {{QStringLiteral("QS_UPDATE_HOST=Updates.Example.org:8443"),
             QStringLiteral("QS_UPDATE_PUBLIC_KEY=") + QString::fromStdString(key)},
            "\"updates.example.org:8443\"", "\"" + key + "\""},
        {{}, "\"\"", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // The commands `make install` runs, of which the configuration is run here: the build
        // and install that follow it compile those settings into the program.
        const Finished plan = runProcess(QStringLiteral("make"),
            QStringList {QStringLiteral("-n"), QStringLiteral("install"),
                QStringLiteral("PREFIX=") + QString::fromStdString(scratch / "prefix"), QStringLiteral("RELEASE=") + build}
                + c.variables,
            QStringLiteral(QS_SOURCE_DIR));
        ASSERT_EQ(plan.exitCode, 0) << plan.output;
        const auto start = plan.output.find("cmake -S ");
        ASSERT_NE(start, std::string::npos) << plan.output;
        auto end = start;
        while ((end = plan.output.find('\n', end)) != std::string::npos && plan.output[end - 1] == '\\')
            ++end;
        const std::string configure = plan.output.substr(start, end - start);
        const Finished configured = runProcess(QStringLiteral("sh"),
            {QStringLiteral("-c"), QString::fromStdString(configure)}, QStringLiteral(QS_SOURCE_DIR));
        ASSERT_EQ(configured.exitCode, 0) << configure << "\n" << configured.output;
        EXPECT_EQ(definedIn(settings, "QS_BUILD_UPDATE_HOST"), c.host);
        EXPECT_EQ(definedIn(settings, "QS_BUILD_UPDATE_PUBLIC_KEY"), c.key);
    }
}

} // namespace
} // namespace qs
