#pragma once

#include "settings/SettingsForm.h"

#include "platform/foundation/FileURL.h"

#include <QObject>

#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qs {

class AppUpdateChecker;
class Defaults;

// The Settings window: what opens at launch, the default icon size, the two standard list
// columns, per-folder settings, automatic update checks, whether the Trash can be listed, and
// a reset of the view preferences. Every change is stored at once; the controller keeps no
// copy of any setting: each refresh and each action reads the stored values afresh.
//
// The window is a top-level window of its own, outside the tab groups and the session. It is
// built once; closing it (also with Ctrl+W or Escape) only hides it, so the same window comes
// back. Main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    // Whether the Trash the program uses can be listed.
    using AccessProbe = std::function<bool()>;
    // Shows a folder in a window of the program: "Show Folder Holding the Trash…" opens the
    // folder there, where the file manager itself is at hand. Without it the desktop's opener
    // is asked.
    std::function<void(const FileURL& folder)> onShowFolder;

    // Builds the window and refreshes it. The view preferences and the folder-settings
    // switch live in `defaults`; the update switch in the checker's own defaults. Without a
    // probe the home Trash's files folder is probed.
    explicit SettingsWindowController(
        AppUpdateChecker& updates, Defaults& defaults, AccessProbe accessProbe = {});
    ~SettingsWindowController() override;

    // The probe used unless another is given: opens the home Trash's files folder and reads
    // one entry; only a refusal (EACCES, EPERM) answers false.
    static bool homeTrashIsListable();

    // Sets every control from the stored settings and probes the Trash again in the
    // background; the access text shows the last answer until the new one comes.
    void refresh();
    // What the controls show after the last refresh, read from the stored settings and the
    // last answer of the probe.
    SettingsForm storedForm() const;

    // The actions of the controls.
    void startupChanged();
    void chooseFolder();
    void iconSizeChanged();
    // Stores the visibility of the one column whose box was clicked: the other box may show
    // a state the list header has changed since the last refresh.
    void columnsChanged(QAbstractButton* clicked);
    void openPrivacySettings(); // shows the folder holding the Trash
    void folderSettingsChanged();
    void updatesChanged();
    void resetView();

    // The window and its controls (owned by the window).
    std::unique_ptr<QWidget> window;
    QComboBox* startupPopup = nullptr;
    QLabel* folderLabel = nullptr;
    QPushButton* chooseButton = nullptr;
    QComboBox* iconPopup = nullptr;
    QCheckBox* dateColumn = nullptr;
    QCheckBox* sizeColumn = nullptr;
    QCheckBox* folderSettingsCheckbox = nullptr;
    QCheckBox* updatesCheckbox = nullptr;
    QLabel* accessLabel = nullptr;
    QPushButton* accessButton = nullptr;
    AppUpdateChecker& updates;

    // The window's content width; its height follows from the rows.
    static constexpr int contentWidth = 500;

private:
    void build();
    void connectActions(QPushButton* resetButton);
    void fitHeight();
    void folderChosen(const std::optional<FileURL>& folder);
    void refuseLaunchFolder(const FileURL& folder);

    void probeAccess();

    Defaults& defaults_;
    AccessProbe accessProbe_;
    bool m_accessGranted = true;
    int m_accessProbeSerial = 0;
};

} // namespace qs
