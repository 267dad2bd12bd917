#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace qs {

namespace {

// A request is one line: "open" alone, or "open " and the folder's file URL text (percent-
// encoded, so any path bytes survive).
const QByteArray openCommand = "open";
// The answers: the request was taken, or the program is ending and takes nothing. An ending
// program keeps the connection open until it has ended, so the launch knows when to go on.
const QByteArray takenReply = "ok";
const QByteArray endingReply = "ending";
// A request longer than this is not ours; the connection is dropped.
constexpr qint64 maximumRequestBytes = 64 * 1024;
constexpr int readTimeoutMs = 2000;

enum class Answer { taken, notTaken, ending };

// One request to the program listening at the path. A program that is ending answers so and
// holds the connection until it has ended: this returns then, for the request to go again.
Answer askToOpen(const std::optional<FileURL>& folder, const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(SingleInstance::handOffTimeoutMs))
        return Answer::notTaken;
    QByteArray request = openCommand;
    if (folder)
        request += ' ' + QByteArray::fromStdString(folder->absoluteString());
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(SingleInstance::handOffTimeoutMs))
        return Answer::notTaken;
    // The running program answers once it has taken the request.
    if (!socket.waitForReadyRead(SingleInstance::handOffTimeoutMs))
        return Answer::notTaken;
    const QByteArray reply = socket.readLine().trimmed();
    if (reply != endingReply)
        return reply == takenReply ? Answer::taken : Answer::notTaken;
    // A window opened there now would close with it, unasked: the request waits for its end,
    // however long that takes.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(-1);
    return Answer::ending;
}

bool peerIsSameUser(const QLocalSocket& socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString SingleInstance::socketPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/quillery.socket");
    return QDir::tempPath() + QStringLiteral("/quillery-%1.socket").arg(::getuid());
}

SingleInstance::SingleInstance(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOff(const std::optional<FileURL>& folder, const QString& path)
{
    Answer answer = Answer::ending;
    while (answer == Answer::ending)
        answer = askToOpen(folder, path);
    return answer == Answer::taken;
}

bool SingleInstance::listen()
{
    // Someone answering on the socket is the running program. (Listening would not tell: a
    // server with access options renames its socket over whatever is at the path.)
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(handOffTimeoutMs))
        return false;
    // Whatever is left at the path belongs to a program that is gone.
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

void SingleInstance::close()
{
    m_server->close();
    for (const QPointer<QLocalSocket>& waiting : std::exchange(m_waiting, {}))
        if (waiting)
            waiting->abort();
}

void SingleInstance::serve()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maximumRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maximumRequestBytes).trimmed();
            std::optional<FileURL> folder;
            bool valid = line == openCommand;
            if (line.startsWith(openCommand + ' ')) {
                // Not looked at here: a folder on a mount that hangs must not hold this thread.
                // The new window's first navigation reads it in the background and decides,
                // as for the first window.
                folder = FileURL::fromAbsoluteString(line.mid(openCommand.size() + 1).toStdString());
                valid = true;
            }
            if (!valid) {
                socket->abort();
                return;
            }
            if (isEnding && isEnding()) {
                socket->write(endingReply + '\n');
                socket->flush();
                m_waiting.emplace_back(socket);
                return;
            }
            socket->write(takenReply + '\n');
            socket->flush();
            if (onOpen)
                onOpen(folder);
        });
    }
}

} // namespace qs
