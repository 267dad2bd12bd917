#include "app/StartupPlan.h"

namespace qs {

StartupPlan::Decision StartupPlan::decide(const std::optional<FileURL>& launchFolder,
    const ViewPreferences::Startup& startup, const std::optional<SessionSnapshot>& session, const FileURL& home,
    const SessionStore::UsableFolderTest& isUsable)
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
    case ViewPreferences::Startup::Kind::folder: {
        const SessionStore::Resolution resolution
            = SessionStore::resolve(startup.folderPath.toStdString(), home, isUsable);
        QStringList notes;
        if (resolution.note)
            notes << *resolution.note;
        return {folder(resolution.url), notes};
    }
    }
    return {lastSession(), {}};
}

} // namespace qs
