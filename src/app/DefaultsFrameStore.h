#pragma once

#include "platform/appkit/FrameStore.h"

namespace qs {

class Defaults;

// Keeps autosaved window frames in the user defaults, one string per autosave name under
// "NSWindow Frame <name>", so frames survive the process.
class DefaultsFrameStore : public FrameStore {
public:
    explicit DefaultsFrameStore(Defaults& defaults) : m_defaults(defaults) { }

    static QString keyFor(const QString& name) { return QStringLiteral("NSWindow Frame ") + name; }

    std::optional<QString> savedFrame(const QString& name) const override;
    void saveFrame(const QString& name, const QString& frameText) override;

private:
    Defaults& m_defaults;
};

} // namespace qs
