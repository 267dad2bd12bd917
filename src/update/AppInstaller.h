#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace qs {

struct ReleaseManifest;

// Replacing the running application with a verified release. The application is an ".app"
// folder whose Contents/bin holds its program; a release archive holds that folder's contents.
// Staging unpacks the release beside the folder as ".NAME.update"; the update helper, started
// as the application quits, swaps it in with one atomic exchange.
namespace AppInstaller {

struct Staged {
    std::string app; // the staged copy
    std::string current; // the running application's folder
};

// What staging needs to know of this copy; tests make their own.
struct Environment {
    // The running application's .app folder; nothing when it does not run from one.
    std::optional<std::string> current;
    std::function<bool(const std::string& folder)> isWritable;
    // Whether the folder's file system can exchange two entries atomically.
    std::function<bool(const std::string& folder)> canExchange;
    QString identifier;

    static Environment running();
};

// Copies the archive to a private file, checks it again (size, digest, signature), unpacks it
// as ".NAME.update" beside the application and checks the result. Throws UpdateError; a
// failure removes what it staged.
Staged stage(const std::string& archive, const ReleaseManifest& manifest, const std::optional<QByteArray>& signature,
    const QByteArray& publicKey, const Environment& environment);

// The first complaint about an unpacked application, or nothing when it is this program in the
// manifest's version.
std::optional<QString> appComplaint(const std::string& app, const ReleaseManifest& manifest, const QString& identifier);

// Starts the update helper from the running application's folder, detached, with a pidfd of
// this process: it waits for this process to exit and then swaps. Throws qs::Error.
void launchSwap(const Staged& staged, const std::string& helper);

} // namespace AppInstaller

} // namespace qs
