#pragma once

#include "platform/foundation/DefaultsValue.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace qs {

// The user defaults: typed values by key, kept as one JSON file (see DefaultsValue for its
// form). Reads see what another process or another instance over the same file wrote: the
// file is read again whenever it has changed since we last read it. `set` and `remove` change
// the values at once and reach the file on `synchronize()`, soon after the turn of the main
// loop that made them (written on a background thread), or when the instance goes away;
// writes replace the file atomically and, under a lock, merge
// our changes into what others wrote meanwhile, key by key. A file that cannot be read as ours
// counts as empty and is left as it is until we next write. All members are thread-safe.
class Defaults {
public:
    // The process-wide defaults, in standardFilePath().
    static Defaults& standard();
    // $XDG_CONFIG_HOME/quillery/defaults.json ($HOME/.config when XDG_CONFIG_HOME is unset
    // or not absolute).
    static std::string standardFilePath();
    // A domain of its own that never touches the disk (tests).
    static std::unique_ptr<Defaults> inMemory();

    explicit Defaults(std::string filePath);
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // Empty for an in-memory domain.
    const std::string& filePath() const;

    std::optional<DefaultsValue> object(const QString& key) const;
    // Nothing when the key is absent.
    std::optional<DefaultsKind> kind(const QString& key) const;

    // Each of these is empty both when the key is absent and when it holds another kind.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<int64_t> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<double> dateValue(const QString& key) const; // seconds since 2001
    std::optional<DefaultsArray> arrayValue(const QString& key) const;
    std::optional<DefaultsDictionary> dictionaryValue(const QString& key) const;

    void set(const QString& key, DefaultsValue value);
    void remove(const QString& key);

    // Writes our pending changes now; false when the file could not be written (the changes
    // then stay pending). Also picks up changes made by others.
    bool synchronize();

private:
    Defaults() = default;
    struct Store;
    // Writes a burst of changes made in one turn of the main loop as one file write, in the
    // background.
    static void scheduleFlush(const std::shared_ptr<Store>& store);
    std::shared_ptr<Store> store_;
};

} // namespace qs
