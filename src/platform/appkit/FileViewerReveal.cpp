/*
 * Asks the session bus who owns the file viewer's name, then asks that owner to show the items.
 * reveal() starts the chain through callAsync(); the answer leads to showItems(), which sends a
 * second call the same way, or to the fallback.
 */
#include "platform/appkit/FileViewerReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QPointer>

namespace qs::FileViewerReveal {

namespace {

// A file viewer that does not answer within this time is taken as absent.
constexpr int callTimeoutMilliseconds = 3000;

// The watcher is a child of `context` and the connection is bound to it, so `onReply` does not run
// once the context is gone. Errors and timeouts arrive as an ErrorMessage reply.
void callAsync(const QDBusMessage& message, QObject* context, std::function<void(const QDBusMessage&)> onReply)
{
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, callTimeoutMilliseconds);
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [onReply = std::move(onReply)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            onReply(finished->reply());
        });
}

void showItems(const std::vector<FileURL>& urls, QObject* context, std::function<void()> fallback)
{
    QStringList uris;
    for (const FileURL& url : urls)
        uris.push_back(url.absoluteQString());
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a startup id after the URIs; it has to be sent for the signature to match.
    call << uris << QString();
    callAsync(call, context, [fallback = std::move(fallback)](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage && fallback)
            fallback();
    });
}

} // namespace

void reveal(const std::vector<FileURL>& urls, QObject* context, std::function<void()> fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued, so the fallback does not run inside reveal() itself.
        QMetaObject::invokeMethod(context, [fallback = std::move(fallback)] { if (fallback) fallback(); }, Qt::QueuedConnection);
        return;
    }
    // GetNameOwner does not start a service, so a viewer that is installed but not running counts
    // as absent.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << QString::fromLatin1(serviceName);
    // With ":1.42" as our own name, the answer ":1.42" leads to the fallback and ":1.57" to
    // showItems().
    const QString ownName = bus.baseService();
    callAsync(ask, context, [urls, context = QPointer<QObject>(context), ownName, fallback = std::move(fallback)](const QDBusMessage& reply) {
        const bool ownedByAnother = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().front().toString() != ownName;
        if (!ownedByAnother) {
            if (fallback)
                fallback();
            return;
        }
        if (context)
            showItems(urls, context, fallback);
    });
}

} // namespace qs::FileViewerReveal
