#pragma once

#include "settings/ViewPreferences.h"

#include <QString>

namespace qs {

class Defaults;

// Posted on the default notification centre (no sender, no user info) after a save that asks
// for it; every pane then re-applies the preferences.
inline const QString quillStackViewPreferencesDidChange = QStringLiteral("QuillstackViewPreferencesDidChange");

// Loads and saves the view preferences, kept in the user defaults as the UTF-8 bytes of one
// JSON document. There is no cached copy: every reader loads afresh, every change is load,
// modify, save.
namespace ViewPreferencesStore {

inline const QString defaultsKey = QStringLiteral("QuillstackViewPreferencesV1");

// The stored record, repaired; the defaults when nothing valid is stored. Never fails and
// never writes: a bad stored value stays until the next save replaces it.
ViewPreferences load(const Defaults& defaults);

// Stores the record and synchronises at once; posts the change notification when `notify`.
// A record that cannot be encoded leaves the stored one as it is and posts nothing.
void save(const ViewPreferences& preferences, Defaults& defaults, bool notify);

} // namespace ViewPreferencesStore
} // namespace qs
