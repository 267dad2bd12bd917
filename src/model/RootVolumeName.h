#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qs {

// The name the volume mounted at "/" goes by in the path bar, the sidebar and the info window:
// its file system's label, or "Computer" (what Linux file managers call it) without one. The
// label is read once per process in the background; until it arrives the fallback shows, and
// its arrival is posted as didChange so that what shows the name can update.
class RootVolumeName {
public:
    static inline const QString fallback = QStringLiteral("Computer");
    // Posted on the main thread when the label arrived and the name changed.
    static inline const QString didChange = QStringLiteral("RootVolumeNameDidChange");

    // The name to show now. The first call starts the read. Main thread.
    static QString current();

    // What reads the label: the volume listing's answer for "/" (the mount table and the
    // label links of the device tree), nothing without a label. Runs in the background.
    using Reader = std::function<std::optional<QString>()>;
    static std::optional<QString> readSystemLabel();
    // Replaces the reader (tests) and forgets the label read so far: the next current() asks
    // again. Answers the reader it replaced. Main thread.
    static Reader setReader(Reader reader);
};

} // namespace qs
