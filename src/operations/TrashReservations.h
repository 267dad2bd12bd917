#pragma once

#include "platform/files/FileDescriptor.h"
#include "platform/foundation/FileURL.h"

// The .trashinfo files a Move to Trash reserves, written down before each is made, so that a
// launch after a crash can take back a reservation whose item never moved. The item is then
// still in its folder, and its record, naming nothing in the Trash, would outlive every Empty
// Trash.
//
// One log per command, in the trash journal's folder "Reserving", locked for as long as the
// command runs: the lock dies with the process, so a log that can be locked is one a crash
// left behind. One line per reservation: the .trashinfo's URL in its percent form.
namespace qs::TrashReservations {

inline constexpr const char* folderName = "Reserving";

class Log {
public:
    // A log that notes nothing.
    Log() = default;
    // A new log for one command in the journal folder. A log that cannot be made notes
    // nothing: the command goes on, as only a crash would need it.
    static Log open(const FileURL& journal);
    // The command ended: its log goes.
    ~Log();
    Log(Log&&) = default;
    Log& operator=(Log&&) = delete;

    // Notes the .trashinfo about to be created. A note that cannot be written stops the log
    // (a later line could not be trusted to follow it).
    void note(const FileURL& infoFile);

private:
    Log(FileURL url, FileDescriptor file) : url_(std::move(url)), file_(std::move(file)) {}

    FileURL url_;
    FileDescriptor file_;
};

// Takes back the reservations of the logs in the journal folder that crashes left behind:
// every .trashinfo they name whose item is not in the Trash goes, then the log. Logs of
// commands still running are left alone. Answers how many records went. Never throws.
int recover(const FileURL& journal);

} // namespace qs::TrashReservations
