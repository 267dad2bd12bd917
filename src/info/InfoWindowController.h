#pragma once

#include "info/FileInfoReport.h"
#include "model/FolderSize.h"
#include "platform/foundation/Tasks.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qs {

class Defaults;

// The info window: one report as a scrolling column of collapsible sections under a header,
// one window per distinct set of items. The report is built in the background; the window
// opens when it arrives. Folder sizes are measured in the background while it is open.
class InfoWindowController : public QObject {
    Q_OBJECT
public:
    // Opens or brings forward the info window of the URLs, placed beside the given window.
    // Nothing for no URLs; a second request for items whose report is still being built
    // starts nothing.
    static void show(const std::vector<FileURL>& urls, QWidget* beside);

    // The items' key: their byte paths, standardized, sorted and joined by NUL, which no path
    // holds, so that two different selections never share a key.
    static std::string selectionKey(const std::vector<FileURL>& urls);

    // The open windows by key (main thread only).
    static const std::map<std::string, InfoWindowController*>& open();
    static QWidget* windowFor(const std::vector<FileURL>& urls);

    static const QSet<QString>& collapsedByDefault();
    static bool isCollapsed(const QString& title);
    static inline const QString collapsedSectionsKey = QStringLiteral("QuillstackInfoCollapsedSections");

    // Shared by a measurement's progress updates and its final step: once the final text is
    // written, progress that was queued before it leaves it alone.
    struct MainFlag {
        bool isSet = false;
    };

    // Test seams: the facts' sources, the defaults domain, the measurer, the lock setter
    // (returns 0 or errno) and the placement memory.
    struct Seams {
        std::function<FileInfoReport::Facts::Sources()> sources;
        Defaults* defaults = nullptr;
        std::function<FolderSize::Total(const std::vector<FileURL>&, const FolderSize::Progress&,
            const FolderSize::CancellationCheck&)>
            measure;
        std::function<int(const std::string& path, bool locked)> setLocked;
    };
    static Seams& seams();
    static void resetPlacement();
    static std::optional<QPoint> lastTopLeft();

    ~InfoWindowController() override;

    QWidget* window() const { return window_; }
    const FileInfoReport& report() const { return report_; }
    QLabel* sizeValueLabel() const { return sizeValueLabel_; }
    QLabel* headerSizeLabel() const { return headerSizeLabel_; }
    QCheckBox* lockedBox() const { return lockedBox_; }
    bool isMeasuring() const { return measuring_; }
    int measurementsStarted() const { return measurementsStarted_; }
    void setSection(const QString& title, bool collapsed);
    void showSize(const QString& text, const std::optional<FolderSize::Total>& total);
    // Sets the lock to the box's state in the background; on failure the box goes back and
    // the beep sounds.
    void toggleLocked();
    // The window of "/" takes the root volume's name as it is now.
    void showRootVolumeName();

    // The locked flag of a regular file or folder through FS_IOC_SETFLAGS; 0 or errno.
    static int setImmutable(const std::string& path, bool locked);

private:
    InfoWindowController(std::string key, std::vector<FileURL> urls, FileInfoReport report);
    static void showKeyed(std::string key, const std::vector<FileURL>& urls, QPointer<QWidget> beside);
    static void readReport(std::string key, const std::vector<FileURL>& urls, QPointer<QWidget> beside);
    static void present(std::string key, std::vector<FileURL> urls, FileInfoReport report, QPointer<QWidget> beside);
    void build();
    QWidget* makeHeader();
    void addSection(const FileInfoReport::Section& section);
    QWidget* grid(const std::vector<FileInfoReport::Row>& rows);
    void addCollapsible(const QString& title, QWidget* body);
    void addPreviewSection();
    QWidget* appRow(const FileInfoReport::Facts::Application& application);
    void addSeparator();
    void fitHeight();
    void toggleSection(const QString& title, bool expanded);
    void sectionTitleClicked(const QString& title);
    void startMeasuring();
    void windowWillClose();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::string key_;
    std::vector<FileURL> urls_;
    FileInfoReport report_;
    QWidget* window_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QLabel* sizeValueLabel_ = nullptr;
    QLabel* headerSizeLabel_ = nullptr;
    QCheckBox* lockedBox_ = nullptr;
    std::optional<TaskHandle> measurement_;
    bool measuring_ = false;
    int measurementsStarted_ = 0;
};

} // namespace qs
