#pragma once

#include <QString>

#include <map>
#include <optional>

namespace qs {

// Where frames saved under an autosave name are kept. The application backs it with its
// defaults; tests and early start-up use the in-memory store.
class FrameStore {
public:
    virtual ~FrameStore() = default;
    virtual std::optional<QString> savedFrame(const QString& name) const = 0;
    virtual void saveFrame(const QString& name, const QString& frameText) = 0;
};

class MemoryFrameStore : public FrameStore {
public:
    std::optional<QString> savedFrame(const QString& name) const override;
    void saveFrame(const QString& name, const QString& frameText) override;

private:
    std::map<QString, QString> m_frames;
};

} // namespace qs
