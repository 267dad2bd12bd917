#include "info/DiagnosticReport.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <pwd.h>
#include <unistd.h>

using namespace qs;
namespace Report = qs::DiagnosticReport;

namespace {

Report::Environment sampleEnvironment()
{
    Report::Environment environment;
    environment.appVersion = QStringLiteral("0.1.0");
    environment.build = QStringLiteral("010");
    environment.bundleIdentifier = QStringLiteral("com.maplecot.quillerydesk");
    environment.systemName = QStringLiteral("Linux");
    environment.systemVersion = QStringLiteral("6.1.0");
    environment.architecture = QStringLiteral("x86_64");
    environment.hardwareModel = QStringLiteral("Standard PC");
    environment.memoryGigabytes = 15;
    environment.filesystems = {{"ext4", 2}, {"btrfs", 1}};
    environment.windows = 3;
    environment.showsHiddenFiles = false;
    environment.automaticUpdateChecks = true;
    environment.updateSource = QStringLiteral("updates.example.org:8443");
    return environment;
}

std::vector<OperationLog::Entry> entries(int count)
{
    std::vector<OperationLog::Entry> log;
    for (int index = 0; index < count; ++index)
        log.push_back({790000000.0 + index, QStringLiteral("copy"), index, 1, 0, 0});
    return log;
}

const QDateTime reportTime = QDateTime(QDate(2026, 1, 31), QTime(9, 5, 0, 250), QTimeZone::utc());

Report::Sources fixedSources(const std::string& table)
{
    Report::Sources sources;
    sources.infoString = [](const char* key) -> std::optional<QString> {
        if (std::string(key) == "CFBundleVersion")
            return QStringLiteral("7");
        return std::nullopt;
    };
    sources.systemName = [] { return std::optional<std::string>("Linux"); };
    sources.kernelRelease = [] { return std::optional<std::string>("6.1.0-18-amd64"); };
    sources.machine = [] { return std::optional<std::string>("aarch64"); };
    sources.model = [] { return std::optional<std::string>(); };
    sources.physicalMemory = [] { return int64_t(17'179'869'183); };
    sources.mountTable = [table] { return std::optional<std::string>(table); };
    return sources;
}

} // namespace

TEST(DiagnosticReport, GoldenText)
{
    const QString expected = QStringLiteral(
        "Maplecot Quillery diagnostic report\n"
        "Created 2026-01-31T09:05:00Z at your request. It was not sent anywhere.\n"
        "\n"
        "App\n"
        "  Version 0.1.0 (010)\n"
        "  Bundle com.maplecot.quillerydesk\n"
        "System\n"
        "  Linux 6.1.0, x86_64\n"
        "  Model Standard PC, 15 GB memory\n"
        "  Mounted volumes by type: btrfs \u00D71, ext4 \u00D72\n"
        "Settings\n"
        "  Windows open: 3\n"
        "  Shows hidden files: no\n"
        "  Update source: updates.example.org:8443\n"
        "  Automatic update checks: on\n"
        "File operations this session (counts only)\n"
        "  2026-01-13T12:26:40Z  copy: 0 done, 1 skipped, 0 failed, 0 not attempted\n"
        "\n"
        "Not included: file and folder names or paths, volume names, your user name, the contents of any file, tags, "
        "search terms, Favorites, terminal output, the text of error messages, or anything that identifies you.");
    EXPECT_EQ(Report::build(sampleEnvironment(), entries(1), reportTime).toStdString(), expected.toStdString());
}

TEST(DiagnosticReport, ACopyWithoutAnUpdateSourceSaysSoAndThatNoCheckRuns)
{
    struct Case {
        const char* source;
        bool stored;
        bool installed;
        const char* lines;
    };
    const Case cases[] = {
        {"updates.example.org", true, true, "  Update source: updates.example.org\n  Automatic update checks: on\n"},
        {"updates.example.org", false, true, "  Update source: updates.example.org\n  Automatic update checks: off\n"},
        {"", true, true, "  Update source: none, this copy was installed without one\n  Automatic update checks: off\n"},
        // Run where it was built: never installed, so never given a source.
        {"", true, false, "  Update source: none, this copy was not installed (an install gives one)\n  Automatic update checks: off\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.stored ? " on" : " off") + (c.installed ? " installed" : " built"));
        Report::Sources sources = fixedSources("");
        sources.installed = [&c] { return c.installed; };
        const auto environment = Report::currentEnvironment(1, true, c.stored, QString::fromUtf8(c.source), sources);
        EXPECT_TRUE(Report::build(environment, {}, reportTime).contains(QString::fromUtf8(c.lines)))
            << Report::build(environment, {}, reportTime).toStdString();
    }
}

TEST(DiagnosticReport, OperationLinesKeepTheLastFifty)
{
    const auto linesOf = [](int count) {
        return Report::build(sampleEnvironment(), entries(count), reportTime).split(QLatin1Char('\n'));
    };
    const QStringList none = linesOf(0);
    const auto heading = none.indexOf(QStringLiteral("File operations this session (counts only)"));
    EXPECT_EQ(none[heading + 1], QStringLiteral("  none"));
    EXPECT_EQ(none[heading + 2], QString());

    const QStringList fifty = linesOf(50);
    EXPECT_EQ(fifty.size(), none.size() + 49);
    EXPECT_TRUE(fifty[heading + 1].endsWith(QStringLiteral("copy: 0 done, 1 skipped, 0 failed, 0 not attempted")));
    EXPECT_FALSE(fifty.join(QLatin1Char('\n')).contains(QStringLiteral("omitted")));

    const QStringList fiftyOne = linesOf(51);
    EXPECT_EQ(fiftyOne.size(), none.size() + 50);
    EXPECT_TRUE(fiftyOne[heading + 1].contains(QStringLiteral("copy: 1 done")));
    EXPECT_TRUE(fiftyOne[heading + 50].contains(QStringLiteral("copy: 50 done")));
    EXPECT_EQ(fiftyOne[heading + 51], QStringLiteral("  (1 earlier entries omitted)"));
}

TEST(DiagnosticReport, EnvironmentFromItsSources)
{
    const std::string table = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "21 20 0:5 / /dev rw - devtmpfs udev rw\n"
                              "22 20 0:6 / /proc rw - proc proc rw\n"
                              "23 20 0:7 / /mnt/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                              "24 20 0:8 / /net rw - autofs auto rw\n"
                              "25 20 0:9 / /x rw - nullfs x rw\n"
                              "26 20 0:10 / /home rw - ext4 /dev/sda2 rw\n";
    const auto environment = Report::currentEnvironment(2, true, false, QString(), fixedSources(table));
    EXPECT_EQ(environment.appVersion, QStringLiteral("unknown"));
    EXPECT_EQ(environment.build, QStringLiteral("7"));
    EXPECT_EQ(environment.bundleIdentifier, QStringLiteral("unknown"));
    EXPECT_EQ(environment.systemName, QStringLiteral("Linux"));
    EXPECT_EQ(environment.systemVersion, QStringLiteral("6.1.0"));
    EXPECT_EQ(environment.architecture, QStringLiteral("aarch64"));
    EXPECT_EQ(environment.hardwareModel, QStringLiteral("unknown"));
    EXPECT_EQ(environment.memoryGigabytes, 15);
    EXPECT_EQ(environment.filesystems, (std::map<std::string, int> {{"ext4", 2}, {"vfat", 1}}));
    EXPECT_EQ(environment.windows, 2);
    const QString text = Report::build(environment, {}, reportTime);
    EXPECT_TRUE(text.contains(QStringLiteral("\n  Version unknown (7)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nSystem\n  Linux 6.1.0, aarch64\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  Model unknown, 15 GB memory\n")));

    const auto skippedOnly = Report::currentEnvironment(1, true, true, QString(),
        fixedSources("1 1 0:1 / /a rw - devfs d rw\n2 1 0:2 / /b rw - autofs a rw\n3 1 0:3 / /c rw - proc p rw\n"));
    EXPECT_TRUE(Report::build(skippedOnly, {}, reportTime).contains(QStringLiteral("\n  Mounted volumes by type: none\n")));
}

TEST(DiagnosticReport, KernelReleaseAsThreeNumbers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"6.1.0-18-amd64", "6.1.0"}, {"5.15.153.1-microsoft-standard-WSL2", "5.15.153"}, {"5.4", "5.4.0"},
        {"6", "6.0.0"}, {"", "0.0.0"}, {"rc1", "0.0.0"}, {"4.19.0+", "4.19.0"}, {"99999999999.1.2", "999999999.0.0"},
    };
    for (const auto& [release, expected] : cases)
        EXPECT_EQ(Report::releaseVersion(release), QString::fromLatin1(expected)) << release;
}

TEST(DiagnosticReport, NamesNoMountAndNoUser)
{
    passwd* me = ::getpwuid(::getuid());
    const std::string user = me ? me->pw_name : "root";
    const std::string table = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "21 20 8:2 / /media/" + user + " rw - ext4 /dev/sdb1 rw\n"
                              "22 20 8:3 / /media/" + user + "/Backup rw - exfat /dev/sdc1 rw\n";
    auto sources = fixedSources(table);
    sources.model = [] { return std::optional<std::string>("Laptop 9"); };
    const QString text = Report::build(Report::currentEnvironment(1, true, true, QString(), sources), entries(3), reportTime);
    const QString withoutClosing = text.left(text.lastIndexOf(QStringLiteral("\nNot included")));
    EXPECT_FALSE(withoutClosing.contains(QLatin1Char('/')));
    EXPECT_FALSE(withoutClosing.contains(QString::fromStdString(user)));
    EXPECT_FALSE(withoutClosing.contains(QStringLiteral("Backup")));
}
