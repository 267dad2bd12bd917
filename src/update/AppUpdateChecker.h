#pragma once

#include "platform/foundation/FileURL.h"

#include <QString>

#include <functional>
#include <optional>

namespace qs {

class Defaults;

// The self-updater's state machine as the rest of the program sees it. Checking, downloading
// and installing are not wired yet: the checker stays idle, and a forced check does nothing
// (it cannot tell that the program is up to date without checking).
class AppUpdateChecker {
public:
    enum class State { available, downloading, checking, ready, installing, failed, idle };

    // Key of the automatic-check setting in the defaults.
    static inline const QString checksKey = QStringLiteral("QuillstackChecksForUpdates");

    // No cache folder: the checker's own folder under the data home.
    AppUpdateChecker(Defaults& defaults, std::optional<FileURL> cacheDirectory);

    State state() const { return m_state; }
    // Calls onChange when the value differs.
    void setState(State state);

    std::function<void()> onChange;
    std::function<void()> onUpToDate;

    // Where the last release manifest is cached.
    FileURL cacheURL() const { return m_cacheDirectory.appendingPathComponent(std::string("manifest.json")); }
    bool isChecking() const { return m_checking; }
    bool checksAutomatically() const;
    Defaults& defaults() const { return m_defaults; }

    void refreshIfStale(bool force);
    // Whether a check can ask a release source at all; the menu's check item is disabled
    // without one.
    bool canCheck() const { return false; }

private:
    Defaults& m_defaults;
    FileURL m_cacheDirectory;
    State m_state = State::idle;
    bool m_checking = false;
};

} // namespace qs
