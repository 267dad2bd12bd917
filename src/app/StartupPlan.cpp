#include "app/StartupPlan.h"

namespace qs {

StartupPlan::Decision StartupPlan::decide(const std::optional<FileURL>& launchFolder,
    const ViewPreferences::Startup& startup, const std::optional<SessionSnapshot>& session, const FileURL& home)
{
    if (launchFolder)
        return {folder(*launchFolder), {}};
    switch (startup.kind) {
    case ViewPreferences::Startup::Kind::restore:
        if (session)
            return {restore(*session), {}};
        return {lastSession(), {}};
    case ViewPreferences::Startup::Kind::home:
        return {folder(home), {}};
    case ViewPreferences::Startup::Kind::folder:
        // Taken as chosen: the window's first navigation reads it in the background and replaces
        // one that has gone, with a note.
        return {folder(FileURL::fromPath(startup.folderPath.toStdString(), true).standardized().asDirectory()), {}};
    }
    return {lastSession(), {}};
}

} // namespace qs
