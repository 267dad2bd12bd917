#pragma once

#include <QString>

namespace qs {

// `quillery --diagnostic-report`: the report Help ▸ Export Diagnostics… shows, printed to
// standard output by a launch that opens no window and needs no display, so that an installed
// copy can be asked what it is (its version, its update source) from a shell.
namespace DiagnosticReportCommand {

inline constexpr char argument[] = "--diagnostic-report";

// Whether the launch's arguments ask for the report.
bool isRequested(int argc, char** argv);

// The report as this copy makes it with no window open and no file operation done: its
// information list, the computer, the stored settings and the update source it was built with.
QString text();

// Prints text() to standard output; answers the process's exit status.
int run(int argc, char** argv);

} // namespace DiagnosticReportCommand
} // namespace qs
