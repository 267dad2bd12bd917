#pragma once

#include "app/SessionSnapshot.h"
#include "app/SessionStore.h"
#include "platform/foundation/FileURL.h"
#include "settings/ViewPreferences.h"

#include <QStringList>

#include <optional>
#include <variant>

namespace qs {

// What the first launch step opens: one window at a folder, the saved session, or one window
// from the pane keys of the user defaults.
class StartupPlan {
public:
    struct LastSession {
        friend bool operator==(const LastSession&, const LastSession&) = default;
    };
    enum class Kind { folder, restore, lastSession };

    static StartupPlan folder(FileURL url) { return StartupPlan(Payload(std::move(url))); }
    static StartupPlan restore(SessionSnapshot session) { return StartupPlan(Payload(std::move(session))); }
    static StartupPlan lastSession() { return StartupPlan(Payload(LastSession{})); }

    Kind kind() const { return Kind(m_payload.index()); }
    const FileURL* folderURL() const { return std::get_if<FileURL>(&m_payload); }
    const SessionSnapshot* session() const { return std::get_if<SessionSnapshot>(&m_payload); }

    friend bool operator==(const StartupPlan&, const StartupPlan&) = default;

    struct Decision;

    // The start-up decision: a launch folder wins; else the preference decides, restoring the
    // saved session when there is one. Reads nothing from the disk: a folder that has gone
    // away is replaced by the window's first navigation.
    static Decision decide(const std::optional<FileURL>& launchFolder, const ViewPreferences::Startup& startup,
        const std::optional<SessionSnapshot>& session, const FileURL& home);

private:
    using Payload = std::variant<FileURL, SessionSnapshot, LastSession>;
    explicit StartupPlan(Payload payload) : m_payload(std::move(payload)) { }
    Payload m_payload;
};

// The plan, with the notes for the user gathered while deciding it.
struct StartupPlan::Decision {
    StartupPlan plan;
    QStringList notes;
    friend bool operator==(const Decision&, const Decision&) = default;
};

} // namespace qs
