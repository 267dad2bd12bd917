/*
 * Keeps a list of observers and calls the matching ones for each notification posted. The registry
 * owns the observers; tokens hold weak pointers to them, and each observer a weak pointer back, so
 * centre and token may go in either order. Both posts end in deliver, run at once or queued to the
 * application's thread. Delivery walks its own copy of the list, and the removed flag tells it of
 * removals made meanwhile. The list has no lock, so observers are to be added and removed on the
 * main thread.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace qs {

struct ObserverToken::Observer {
    QString name;
    const void* sender = nullptr;
    NotificationCenter::Handler handler;
    bool removed = false;
    // Weak because the registry owns the observer: a strong pointer back would keep both alive for
    // ever. It is typed void, so remove() casts it back to Registry.
    std::weak_ptr<void> registry; // the centre's registry, to take the observer off its list
};

struct NotificationCenter::Registry {
    std::vector<std::shared_ptr<ObserverToken::Observer>> observers;

    void erase(const ObserverToken::Observer* observer)
    {
        std::erase_if(observers, [observer](const auto& entry) { return entry.get() == observer; });
    }
};

ObserverToken::ObserverToken(ObserverToken&& other) noexcept : observer_(std::move(other.observer_))
{
    other.observer_.reset();
}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    // Without this check a self-move would unregister the token's own observer.
    if (this != &other) {
        remove();
        observer_ = std::move(other.observer_);
        other.observer_.reset();
    }
    return *this;
}

void ObserverToken::remove()
{
    // This strong reference lasts until the function returns, so the handler and whatever it
    // captured are not destroyed in the middle of the erase.
    std::shared_ptr<Observer> observer = observer_.lock();
    observer_.reset();
    if (!observer)
        return;
    observer->removed = true;
    if (auto registry = std::static_pointer_cast<NotificationCenter::Registry>(observer->registry.lock()))
        registry->erase(observer.get());
}

bool ObserverToken::isActive() const
{
    auto observer = observer_.lock();
    return observer && !observer->removed;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) { }

NotificationCenter::~NotificationCenter()
{
    for (const auto& observer : registry_->observers)
        observer->removed = true;
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, Handler handler, const void* sender)
{
    auto observer = std::make_shared<ObserverToken::Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->handler = std::move(handler);
    observer->registry = registry_;
    registry_->observers.push_back(observer);
    return ObserverToken(observer);
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    post(Notification {name, sender, userInfo});
}

void NotificationCenter::post(const Notification& notification)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        deliver(notification);
        return;
    }
    // The registry, not the centre, is captured: a centre gone by then delivers to nobody.
    std::weak_ptr<Registry> weakRegistry = registry_;
    // The lambda holds a copy of the notification, so its name and values outlast the caller;
    // sender stays a bare pointer that deliver only compares.
    QMetaObject::invokeMethod(
        app,
        [this, weakRegistry, notification] {
            if (weakRegistry.lock())
                deliver(notification);
        },
        Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification& notification)
{
    // A copy: handlers may add or remove observers while we go through the list.
    const auto observers = registry_->observers;
    for (const auto& observer : observers) {
        if (observer->removed)
            continue;
        if (!observer->name.isEmpty() && observer->name != notification.name)
            continue;
        // A post without a sender does not reach an observer tied to one, because nullptr differs
        // from its pointer.
        if (observer->sender && observer->sender != notification.sender)
            continue;
        observer->handler(notification);
    }
}

} // namespace qs
