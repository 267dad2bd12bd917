/*
 * Keeps frame texts in memory by name; saving a name again replaces its text, and an unknown name
 * gives nullopt.
 */
#include "platform/appkit/FrameStore.h"

namespace qs {

std::optional<QString> MemoryFrameStore::savedFrame(const QString& name) const
{
    if (auto it = m_frames.find(name); it != m_frames.end())
        return it->second;
    return std::nullopt;
}

void MemoryFrameStore::saveFrame(const QString& name, const QString& frameText)
{
    m_frames[name] = frameText;
}

} // namespace qs
