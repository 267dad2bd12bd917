#pragma once

#include "platform/appkit/Alert.h"
#include "platform/foundation/FileURL.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace qs {

// Sheets on a plain top-level window of the application that lives outside the tab groups
// (a settings window): the folder chooser and alerts. Both are window-modal on that window,
// opened with open() (never a nested event loop), and answer later on the main thread.
// The process uses one instance, which tests replace with the fake below.
class WidgetSheets {
public:
    // The chosen folder, or nothing when the chooser was cancelled.
    using FolderCompletion = std::function<void(const std::optional<FileURL>& folder)>;

    virtual ~WidgetSheets() = default;

    // Asks for one folder (folders only, no files), its accept button titled `prompt`.
    virtual void chooseFolder(QWidget* window, const QString& prompt, FolderCompletion completion);
    // Shows the alert; the completion may be empty.
    virtual void showAlert(QWidget* window, const Alert& alert, AlertCompletion completion);

    // The installed instance; the dialog one unless replaced.
    static WidgetSheets& shared();
    // Installs an instance (not owned); null goes back to the dialog one.
    static void install(WidgetSheets* sheets);
};

// For tests: shows nothing, records every request and answers when the test says so.
class FakeWidgetSheets : public WidgetSheets {
public:
    struct FolderRequest {
        QPointer<QWidget> window;
        QString prompt;
        FolderCompletion completion;
    };
    struct AlertRequest {
        QPointer<QWidget> window;
        Alert alert;
    };

    void chooseFolder(QWidget* window, const QString& prompt, FolderCompletion completion) override
    {
        folderRequests.push_back({window, prompt, std::move(completion)});
    }
    void showAlert(QWidget* window, const Alert& alert, AlertCompletion completion) override
    {
        alerts.push_back({window, alert});
        if (completion)
            completion(AlertResponse {});
    }
    // Answers the oldest unanswered folder request; false when none waits.
    bool answerFolder(const std::optional<FileURL>& folder)
    {
        if (answered >= folderRequests.size())
            return false;
        FolderCompletion completion = std::move(folderRequests[answered++].completion);
        if (completion)
            completion(folder);
        return true;
    }
    size_t waitingFolderRequests() const { return folderRequests.size() - answered; }

    std::vector<FolderRequest> folderRequests;
    std::vector<AlertRequest> alerts;
    size_t answered = 0;
};

// Installs sheets for a scope and puts the previous ones back.
class ScopedWidgetSheets {
public:
    explicit ScopedWidgetSheets(WidgetSheets& sheets) { WidgetSheets::install(&sheets); }
    ~ScopedWidgetSheets() { WidgetSheets::install(nullptr); }
    ScopedWidgetSheets(const ScopedWidgetSheets&) = delete;
    ScopedWidgetSheets& operator=(const ScopedWidgetSheets&) = delete;
};

} // namespace qs
