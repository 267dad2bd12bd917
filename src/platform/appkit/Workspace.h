#pragma once

#include "platform/appkit/WorkspaceLauncher.h"
#include "platform/foundation/FileURL.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Why an item did not open with its application.
struct WorkspaceOpenFailure {
    enum class Reason {
        gone,            // nothing is at the path
        brokenLink,      // a link whose target does not exist
        linkLoop,        // a link that leads back to itself (or too many links in a row)
        unreachable,     // the item cannot be reached for another reason: see `error`
        noApplication,   // the desktop has no application for it
        openerNotStarted, // the desktop's opener could not be started (not installed: ENOENT)
        openerFailed,    // the opener or the application it chose reported a failure
        tooDeep,         // the item is there, but its path is longer than the system lets a program open
    };
    Reason reason = Reason::openerFailed;
    int error = 0;        // the errno of a failure to reach the item or to start the opener
    int exitStatus = 0;   // noApplication, openerFailed: the opener's exit status
    QString message;      // noApplication, openerFailed: the opener's last line on standard error

    friend bool operator==(const WorkspaceOpenFailure&, const WorkspaceOpenFailure&) = default;
};

// The desktop's way of opening an item with the application that handles it: the freedesktop
// opener, handed the item's file URL.
class Workspace {
public:
    using Completion = std::function<void(const std::optional<WorkspaceOpenFailure>&)>;

    // The opener program, found through PATH.
    static inline const std::string openerProgram = "xdg-open";

    explicit Workspace(WorkspaceLauncher& launcher = WorkspaceLauncher::processes());
    virtual ~Workspace() = default;

    // Opens the item with its default application. The item is looked at in the background
    // (links followed), then the opener gets the item's exact bytes as its percent-encoded URL
    // text. The item opens whether or not `context` still exists by then; `completion` runs
    // on the main thread, only while `context` exists (never for a null one): with nothing
    // when the opener reported success (some openers end only when the application they
    // started ends), else with the reason. Never blocks and never throws.
    virtual void open(const FileURL& url, QObject* context, Completion completion);

    // Opens a web address (https) in the desktop's browser through the same opener;
    // `completion` as for open(). An address that is not http or https is refused as
    // noApplication without starting anything.
    virtual void openWebAddress(const QString& address, QObject* context, Completion completion);

    // Opens an address with the application that handles it: a file URL as open() opens its
    // item, any other address handed to the opener as its text, unchanged (a server's name
    // keeps its letter case).
    void openAddress(const QString& address, QObject* context, Completion completion);

    // Shows the item selected in the desktop's file viewer (platform/appkit/FileViewerReveal.h).
    // When no other file viewer answers, `fallback` runs instead, on the main thread and only
    // while `context` exists, so the caller can show the item itself. Never blocks.
    virtual void reveal(const FileURL& url, QObject* context, std::function<void()> fallback);

    // The opener's argument vector for an item.
    static std::vector<std::string> openerArguments(const FileURL& url);
    // Reads the opener's outcome: nothing for success.
    static std::optional<WorkspaceOpenFailure> failure(const WorkspaceLauncher::Outcome& outcome);

    // The installed workspace.
    static Workspace& shared();
    // Installs a workspace (not owned); null goes back to the desktop's.
    static void install(Workspace* workspace);

private:
    WorkspaceLauncher& launcher_;
};

// The desktop's workspace over a fake launcher: every item it is asked to open is recorded,
// and the launcher's argument vectors and scripted outcome are at hand.
class FakeWorkspace : public Workspace {
public:
    FakeWorkspace() : Workspace(launcher) { }
    void open(const FileURL& url, QObject* context, Completion completion) override
    {
        opened.push_back(url);
        Workspace::open(url, context, std::move(completion));
    }
    void openWebAddress(const QString& address, QObject* context, Completion completion) override
    {
        openedAddresses.push_back(address);
        Workspace::openWebAddress(address, context, std::move(completion));
    }
    // Records the item; with revealFallsBack the fallback runs on a later turn of the event
    // loop, as when no file viewer answers.
    void reveal(const FileURL& url, QObject* context, std::function<void()> fallback) override
    {
        revealed.push_back(url);
        if (revealFallsBack && fallback)
            QMetaObject::invokeMethod(context, std::move(fallback), Qt::QueuedConnection);
    }
    std::vector<FileURL> opened;
    std::vector<QString> openedAddresses;
    std::vector<FileURL> revealed;
    bool revealFallsBack = false;
    FakeWorkspaceLauncher launcher;
};

} // namespace qs
