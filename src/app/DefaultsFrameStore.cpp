#include "app/DefaultsFrameStore.h"

#include "platform/foundation/Defaults.h"

namespace qs {

std::optional<QString> DefaultsFrameStore::savedFrame(const QString& name) const
{
    return m_defaults.stringValue(keyFor(name));
}

void DefaultsFrameStore::saveFrame(const QString& name, const QString& frameText)
{
    // Written on every move or resize; the defaults flush on their own schedule.
    m_defaults.set(keyFor(name), frameText);
}

} // namespace qs
