// `make install` and the build's install rules, run the way a user runs them.
#include "platform/files/BundleInfo.h"
#include "platform/foundation/MainBundle.h"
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

// The environment of a shell without a display or an update source of its own, whose home
// is `home`.
QProcessEnvironment plainShell(const fs::path& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QS_UPDATE_HOST", "QS_UPDATE_PUBLIC_KEY"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home / ".config"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

// The report of the copy installed under `prefix`, asked from a shell without a display.
Finished reportOfCopyIn(const fs::path& prefix)
{
    test::TempDir shell;
    Finished report = runProcess(QString::fromStdString(prefix / "bin/quillery"), {QStringLiteral("--diagnostic-report")},
                                 QString::fromStdString(shell.path()), plainShell(shell.path()));
    EXPECT_TRUE(fs::is_empty(shell.path())) << "the report wrote nothing";
    return report;
}

TEST(InstallRules, AUserWhoIsNotRootInstallsEveryComponentUnderThePrefixAndTheCopyReportsItsVersion)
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
    test::TempDir shell;
    const Finished install = runProcess(program, arguments, {}, plainShell(shell.path()));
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

    // The installed copy's own report reads the version from the installed information list,
    // and names no update source: the install was given none.
    const Finished report = reportOfCopyIn(prefix);
    ASSERT_EQ(report.exitCode, 0) << report.output;
    EXPECT_NE(report.output.find("\n  Update source: none, this copy was installed without one\n"
                                 "  Automatic update checks: off\n"),
        std::string::npos)
        << report.output;
    EXPECT_NE(report.output.find("\n  Bundle com.maplecot.quillerydesk\n"), std::string::npos) << report.output;
    EXPECT_EQ(report.output.find("\n  Version unknown"), std::string::npos) << report.output;
}

TEST(InstallRules, MakeInstallGivesTheInstalledCopyTheUpdateSourceItIsGivenAndRefusesAMalformedOne)
{
    const std::string key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
    struct Case {
        QStringList variables;
        std::string report; // the report's lines of the source; empty when the install must stop
        std::string refusal; // what the stopped install says
    };
    const Case cases[] = {
        {{QStringLiteral("QS_UPDATE_HOST=Updates.Example.org:8443"), QString::fromStdString("QS_UPDATE_PUBLIC_KEY=" + key)},
            "\n  Update source: updates.example.org:8443\n  Automatic update checks: on\n", {}},
        {{}, "\n  Update source: none, this copy was installed without one\n  Automatic update checks: off\n", {}},
        {{QStringLiteral("QS_UPDATE_HOST=evil.example</string><key>x")}, {}, "QS_UPDATE_HOST must be a host name"},
        {{QStringLiteral("QS_UPDATE_HOST=https://evil.example/")}, {}, "QS_UPDATE_HOST must be a host name"},
        {{QStringLiteral("QS_UPDATE_HOST=updates.example.org"), QStringLiteral("QS_UPDATE_PUBLIC_KEY=a<b")}, {},
            "QS_UPDATE_PUBLIC_KEY must be the signing key in base64"},
        // Base64, but no Ed25519 key: a copy given either could never verify an update.
        {{QStringLiteral("QS_UPDATE_HOST=updates.example.org"), QStringLiteral("QS_UPDATE_PUBLIC_KEY=abc")}, {},
            "QS_UPDATE_PUBLIC_KEY must be the signing key in base64"},
        {{QStringLiteral("QS_UPDATE_HOST=updates.example.org"),
             QStringLiteral("QS_UPDATE_PUBLIC_KEY=11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUQ==")},
            {}, "QS_UPDATE_PUBLIC_KEY must be the signing key in base64"},
        {{QString::fromStdString("QS_UPDATE_PUBLIC_KEY=" + key)}, {}, "without QS_UPDATE_HOST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variables.join(QLatin1Char(' ')).toStdString());
        test::TempDir scratch;
        const fs::path prefix = scratch / "prefix";
        // The install step of `make install` for this build, with the variables as a user
        // gives them on make's command line.
        const Finished plan = runProcess(QStringLiteral("make"),
            QStringList {QStringLiteral("-n"), QStringLiteral("install"),
                QStringLiteral("PREFIX=") + QString::fromStdString(prefix), QStringLiteral("RELEASE=" QS_BUILD_DIR)}
                + c.variables,
            QStringLiteral(QS_SOURCE_DIR), plainShell(scratch.path()));
        ASSERT_EQ(plan.exitCode, 0) << plan.output;
        const auto command = plan.output.find("cmake --install ");
        ASSERT_NE(command, std::string::npos) << plan.output;
        const auto start = plan.output.rfind('\n', command) + 1;
        const std::string step = plan.output.substr(start, plan.output.find('\n', command) - start);
        const Finished install = runProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(step)},
            QStringLiteral(QS_SOURCE_DIR), plainShell(scratch.path()));
        const fs::path list = prefix / "lib/quillery/Quillery.app/Contents/Info.plist";
        if (c.report.empty()) {
            EXPECT_NE(install.exitCode, 0) << install.output;
            EXPECT_NE(install.output.find(c.refusal), std::string::npos) << install.output;
            // Refused before anything is written: no program, helper or action half installed.
            EXPECT_FALSE(fs::exists(prefix)) << "nothing installed with a malformed source";
            continue;
        }
        ASSERT_EQ(install.exitCode, 0) << step << "\n" << install.output;
        const Finished report = reportOfCopyIn(prefix);
        ASSERT_EQ(report.exitCode, 0) << report.output;
        EXPECT_NE(report.output.find(c.report), std::string::npos) << report.output;
        const std::optional<PlistValue> installed
            = bundleInfoDictionary(FileURL::fromPath(list.parent_path().parent_path(), true));
        EXPECT_EQ(MainBundle::string(installed, "QuilleryUpdatePublicKey").value_or(QString()).toStdString(),
            c.variables.size() == 2 ? key : std::string())
            << test::readFile(list);
    }
}

} // namespace
} // namespace qs
