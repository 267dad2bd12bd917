#pragma once

#include "platform/foundation/FileURL.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace qs {

// One running program per user: the first process listens on a local socket in the user's
// runtime folder; a later launch hands its launch folder (or a plain "open a window" request)
// to it and exits. Only connections from the same user are served. A program that is ending
// takes nothing: the later launch waits until it has ended, and then starts on its own.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a later launch waits for the running program to take its request.
    static constexpr int handOffTimeoutMs = 2000;

    // The socket's path: "quillery.socket" in $XDG_RUNTIME_DIR (a folder only the user can
    // enter), else a per-user name in the temporary folder.
    static QString socketPath();

    explicit SingleInstance(QString path = socketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the request to a running program; true when one took it. A program that is
    // ending is waited for, however long its end takes, and the request then goes to one
    // that started meanwhile, or to none.
    static bool handOff(const std::optional<FileURL>& folder, const QString& path = socketPath());

    // Starts listening, replacing a socket left behind by a program that is gone; false when
    // another program answers on it or the socket cannot be made.
    bool listen();

    // Called for every request handed over: the folder to open, or none for a new window.
    std::function<void(const std::optional<FileURL>& folder)> onOpen;
    // Whether the program is ending: its requests are then refused, and their launches wait.
    std::function<bool()> isEnding;
    // Stops serving: the socket goes, and every launch waiting for this program's end goes on.
    void close();

private:
    void serve();

    QString m_path;
    QLocalServer* m_server;
    // The connections of launches that wait for this program's end.
    std::vector<QPointer<QLocalSocket>> m_waiting;
};

} // namespace qs
