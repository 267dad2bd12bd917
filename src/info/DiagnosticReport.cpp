/*
 * Collects facts about the program and the computer into an Environment, then turns that and the
 * operation log into plain text. The two halves are separate: currentEnvironment asks the
 * replaceable callables of Sources, while build only formats the values it is given. A source that
 * is unset or has no answer leads to a fallback such as "unknown", 0 or an empty map, so a report
 * can be made from partial facts. Dates are written in UTC throughout.
 */
#include "info/DiagnosticReport.h"

#include "platform/files/FileStatus.h"
#include "platform/files/MountTable.h"
#include "platform/foundation/MainBundle.h"

#include <QFile>
#include <QStringList>

#include <sys/utsname.h>
#include <unistd.h>

namespace qs::DiagnosticReport {

namespace {

// The picker returns a std::string, so the field is copied out before the local utsname goes away.
// Being a plain function pointer, it accepts only lambdas that capture nothing.
std::optional<std::string> unameField(std::string (*pick)(const utsname&))
{
    utsname names {};
    if (::uname(&names) != 0)
        return std::nullopt;
    return pick(names);
}

// Log dates count seconds from 2001 and Qt counts from 1970, so the offset is added first: 0 gives
// 2001-01-01T00:00:00Z. The cast drops fractions of a second.
QString isoDate(double seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds + secondsFromUnixEpochTo2001)).toUTC().toString(Qt::ISODate);
}

} // namespace

Sources Sources::system()
{
    // Nothing is read here: each callable does its reading when currentEnvironment calls it.
    Sources sources;
    sources.infoString = [](const char* key) { return MainBundle::string(MainBundle::runningInfo(), key); };
    sources.systemName = [] { return unameField([](const utsname& names) { return std::string(names.sysname); }); };
    sources.kernelRelease = [] { return unameField([](const utsname& names) { return std::string(names.release); }); };
    sources.machine = [] { return unameField([](const utsname& names) { return std::string(names.machine); }); };
    sources.model = []() -> std::optional<std::string> {
        QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The kernel ends the value with a newline, which trimmed() removes. A value of nothing
        // but white space counts as no model.
        const QByteArray name = file.read(256).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        return name.toStdString();
    };
    sources.physicalMemory = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        // sysconf answers -1 for a value it cannot give, hence the checks on both factors. Each is
        // widened before the multiplication, so the product is not limited to the size of long:
        // 4194304 pages of 4096 bytes give 17179869184.
        return pages > 0 && pageSize > 0 ? int64_t(pages) * int64_t(pageSize) : int64_t(0);
    };
    sources.mountTable = [] { return MountTable::read(); };
    // The install puts the program in an application folder; the build tree has none.
    sources.installed = [] { return MainBundle::appFolder().has_value(); };
    return sources;
}

QString releaseVersion(const std::string& release)
{
    // Numbers not reached keep their 0. "6.1.0-18-amd64" stores 6, 1 and 0, and the loop ends
    // after the third; "5.4" ends at the end of the text with the third still 0.
    int numbers[3] = {0, 0, 0};
    size_t position = 0;
    for (int index = 0; index < 3; ++index) {
        int64_t value = 0;
        size_t digits = 0;
        // Nine digits at most keep the value within an int (999999999). A tenth digit is not a
        // dot, so it ends the parsing below with the first nine kept.
        while (position < release.size() && release[position] >= '0' && release[position] <= '9' && digits < 9) {
            value = value * 10 + (release[position] - '0');
            ++position;
            ++digits;
        }
        // Reached when the text starts with something other than a digit or when nothing numeric
        // follows a dot: "6.x" gives 6.0.0.
        if (digits == 0)
            break;
        numbers[index] = int(value);
        if (position >= release.size() || release[position] != '.')
            break;
        ++position;
    }
    return QStringLiteral("%1.%2.%3").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]);
}

std::map<std::string, int> fileSystemCounts(const std::string& mountTable)
{
    std::map<std::string, int> counts;
    for (const MountEntry& entry : MountTable::parse(mountTable)) {
        const std::string& type = entry.fileSystemType;
        // An entry without a type could not be named in the report. The types left out here are
        // device, automount and loopback mounts, on top of what the mount table itself calls
        // pseudo.
        if (type.empty() || type == "devfs" || type == "autofs" || type == "nullfs"
            || MountTable::isPseudoFileSystem(type))
            continue;
        // Counts entries, not devices: two ext4 entries give ext4 a count of 2. The operator
        // starts a new type at 0.
        ++counts[type];
    }
    return counts;
}

Environment currentEnvironment(
    int windows, bool showsHiddenFiles, bool automaticUpdateChecks, const QString& updateSource, const Sources& sources)
{
    Environment environment;
    // Treats a missing and an empty value alike, so the report never shows a blank in these
    // places.
    const auto text = [](const std::optional<std::string>& value) {
        return value && !value->empty() ? QString::fromUtf8(value->c_str()) : QStringLiteral("unknown");
    };
    if (sources.infoString) {
        environment.appVersion = sources.infoString("CFBundleShortVersionString").value_or(QStringLiteral("unknown"));
        environment.build = sources.infoString("CFBundleVersion").value_or(QStringLiteral("unknown"));
        environment.bundleIdentifier = sources.infoString("CFBundleIdentifier").value_or(QStringLiteral("unknown"));
    }
    environment.systemName = text(sources.systemName ? sources.systemName() : std::nullopt);
    // Without a release this becomes "0.0.0", not "unknown", because the empty text goes through
    // the same parsing.
    environment.systemVersion = releaseVersion(sources.kernelRelease ? sources.kernelRelease().value_or("") : "");
    environment.architecture = text(sources.machine ? sources.machine() : std::nullopt);
    environment.hardwareModel = text(sources.model ? sources.model() : std::nullopt);
    // Shifting by 30 divides by 1073741824 and rounds down: 17179869184 bytes give 16, and
    // 16500000000 give 15. The kernel counts usable memory, so the figure can be below what is
    // installed.
    environment.memoryGigabytes = (sources.physicalMemory ? sources.physicalMemory() : 0) >> 30;
    // Without a table the map stays empty, and build then writes "none" for the volumes.
    if (sources.mountTable)
        if (const auto table = sources.mountTable())
            environment.filesystems = fileSystemCounts(*table);
    environment.windows = windows;
    environment.showsHiddenFiles = showsHiddenFiles;
    environment.automaticUpdateChecks = automaticUpdateChecks;
    environment.updateSource = updateSource;
    if (sources.installed)
        environment.installed = sources.installed();
    return environment;
}

QString build(const Environment& environment, const std::vector<OperationLog::Entry>& log, const QDateTime& now)
{
    QStringList lines;
    lines << QStringLiteral("Maplecot Quillery diagnostic report")
          << QStringLiteral("Created ") + now.toUTC().toString(Qt::ISODate)
            + QStringLiteral(" at your request. It was not sent anywhere.")
          << QString() << QStringLiteral("App")
          << QStringLiteral("  Version ") + environment.appVersion + QStringLiteral(" (") + environment.build + QLatin1Char(')')
          << QStringLiteral("  Bundle ") + environment.bundleIdentifier << QStringLiteral("System")
          << QStringLiteral("  ") + environment.systemName + QLatin1Char(' ') + environment.systemVersion
            + QStringLiteral(", ") + environment.architecture
          << QStringLiteral("  Model ") + environment.hardwareModel + QStringLiteral(", ")
            + QString::number(environment.memoryGigabytes) + QStringLiteral(" GB memory");
    // The map is sorted by type, so the same mounts give the same line, for example "ext4 ×2, vfat
    // ×1".
    QStringList volumes;
    for (const auto& [type, count] : environment.filesystems)
        volumes << QString::fromUtf8(type.c_str()) + QStringLiteral(" \u00D7") + QString::number(count);
    lines << QStringLiteral("  Mounted volumes by type: ")
            + (volumes.isEmpty() ? QStringLiteral("none") : volumes.join(QStringLiteral(", ")))
          << QStringLiteral("Settings") << QStringLiteral("  Windows open: ") + QString::number(environment.windows)
          << QStringLiteral("  Shows hidden files: ") + (environment.showsHiddenFiles ? QStringLiteral("yes") : QStringLiteral("no"))
          << QStringLiteral("  Update source: ")
            + (!environment.updateSource.isEmpty() ? environment.updateSource
                    // The source is given at the install: a copy run where it was built has none.
                    : environment.installed ? QStringLiteral("none, this copy was installed without one")
                                            : QStringLiteral("none, this copy was not installed (an install gives one)"))
          // Without a source no check runs, whatever the stored setting says.
          << QStringLiteral("  Automatic update checks: ")
            + (environment.automaticUpdateChecks && !environment.updateSource.isEmpty() ? QStringLiteral("on")
                                                                                         : QStringLiteral("off"))
          << QStringLiteral("File operations this session (counts only)");
    constexpr size_t listed = 50;
    if (log.empty()) {
        lines << QStringLiteral("  none");
    } else {
        // The newest entries are kept, as they stand last. With 53 entries first is 3, indexes 3
        // to 52 are listed and the closing line reports 3 omitted. The comparison must come before
        // the subtraction: size_t has no negative values, and a short log would wrap to a huge
        // start index.
        const size_t first = log.size() > listed ? log.size() - listed : 0;
        for (size_t index = first; index < log.size(); ++index) {
            const OperationLog::Entry& entry = log[index];
            // Copies the date, the kind and the four counts of an entry and nothing else; any
            // further field would have to respect the closing paragraph of the report.
            lines << QStringLiteral("  ") + isoDate(entry.date) + QStringLiteral("  ") + entry.kind + QStringLiteral(": ")
                    + QString::number(entry.completed) + QStringLiteral(" done, ") + QString::number(entry.skipped)
                    + QStringLiteral(" skipped, ") + QString::number(entry.failed) + QStringLiteral(" failed, ")
                    + QString::number(entry.pending) + QStringLiteral(" not attempted");
        }
        if (log.size() > listed)
            lines << QStringLiteral("  (") + QString::number(log.size() - listed) + QStringLiteral(" earlier entries omitted)");
    }
    // This is a promise to the reader about every line above. Whoever adds a line to the report
    // has to check it against this list.
    lines << QString()
          << QStringLiteral("Not included: file and folder names or paths, volume names, your user name, the contents of "
                            "any file, tags, search terms, Favorites, terminal output, the text of error messages, or "
                            "anything that identifies you.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace qs::DiagnosticReport
