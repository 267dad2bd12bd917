#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace qs {

// One posted notification: its name, who sent it (nullptr for none) and optional extra values.
struct Notification {
    QString name;
    const void* sender = nullptr;
    QVariantMap userInfo;
};

// Keeps one observer registered; removing the token (or destroying it) unregisters it.
// Move-only. Safe to outlive its centre.
class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken() { remove(); }
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void remove();
    bool isActive() const;

private:
    friend class NotificationCenter;
    struct Observer;
    explicit ObserverToken(std::weak_ptr<Observer> observer) : observer_(std::move(observer)) { }
    std::weak_ptr<Observer> observer_;
};

// Broadcasts notifications by name on the main thread. Observers run synchronously, in the
// order they were added, when a notification is posted on the main thread; a post from another
// thread is handed to the main thread and delivered there. An observer removed while a post is
// under way is not called any more; one added meanwhile first hears the next post.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // Observes notifications named name (every name when empty), from sender only when
    // sender is not nullptr.
    [[nodiscard]] ObserverToken addObserver(const QString& name, Handler handler, const void* sender = nullptr);

    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

private:
    friend class ObserverToken;
    void deliver(const Notification& notification);

    struct Registry;
    std::shared_ptr<Registry> registry_;
};

} // namespace qs
