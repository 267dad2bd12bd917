#pragma once

#include "operations/OperationLog.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// The diagnostic report: the program, the computer, three settings and the counts of this
// session's file operations, as plain text. It names no file, folder, volume or person.
namespace DiagnosticReport {

struct Environment {
    QString appVersion = QStringLiteral("unknown");
    QString build = QStringLiteral("unknown");
    QString bundleIdentifier = QStringLiteral("unknown");
    QString systemName = QStringLiteral("unknown"); // the kernel's own name ("Linux")
    QString systemVersion; // the kernel release as three numbers
    QString architecture = QStringLiteral("unknown");
    QString hardwareModel = QStringLiteral("unknown");
    int64_t memoryGigabytes = 0;
    std::map<std::string, int> filesystems; // mounted file systems by type
    int windows = 0;
    bool showsHiddenFiles = true;
    bool automaticUpdateChecks = true;
    QString updateSource; // the download host; empty when this copy has none
    bool installed = true; // runs from an installed application folder, not where it was built
    friend bool operator==(const Environment&, const Environment&) = default;
};

// Where the environment comes from; tests replace any of them.
struct Sources {
    std::function<std::optional<QString>(const char* key)> infoString; // the program's information list
    std::function<std::optional<std::string>()> systemName;            // uname's system name
    std::function<std::optional<std::string>()> kernelRelease;         // uname's release
    std::function<std::optional<std::string>()> machine;               // uname's machine
    std::function<std::optional<std::string>()> model;                 // the firmware's product name
    std::function<int64_t()> physicalMemory;                           // bytes
    std::function<std::optional<std::string>()> mountTable;            // mountinfo text
    std::function<bool()> installed;                                   // runs from an application folder
    static Sources system();
};

Environment currentEnvironment(int windows, bool showsHiddenFiles, bool automaticUpdateChecks,
    const QString& updateSource, const Sources& sources = Sources::system());

// "6.1.0-18-amd64" gives "6.1.0"; missing numbers are 0 ("5.4" gives "5.4.0").
QString releaseVersion(const std::string& release);

// Counts the mounted file systems by type, leaving out those no user would call a volume.
std::map<std::string, int> fileSystemCounts(const std::string& mountTable);

// The report's text; log holds the entries oldest first.
QString build(const Environment& environment, const std::vector<OperationLog::Entry>& log, const QDateTime& now);

} // namespace DiagnosticReport

} // namespace qs
