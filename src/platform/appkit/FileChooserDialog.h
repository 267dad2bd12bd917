#pragma once

#include "platform/foundation/FileURL.h"
#include "platform/foundation/Tasks.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qs {

// The file dialog of the program: where to save a file, or which folder to take. It reads the
// disk only in the background (a folder's listing through Tasks, answered under a token), and
// never looks into a file: the stock dialog's completer and type lookups read files on the
// GUI thread, where a FIFO or /proc/kmsg blocks it for good. Names are kept as bytes, so
// folders whose names are not UTF-8 are listed and chosen.
//
// The field takes a name, or a path: a path ending in "/" (or, choosing a folder, any path)
// opens that folder on Return; any other text is the file to save, a name in the folder shown
// or a path (absolute, from a home folder, or relative to the folder shown). A file that is
// there is saved over only when the user says so; a folder, a FIFO or device, or a missing
// folder on the way is refused with a message naming the path. Main thread only; opened with
// open(), it answers once through its completion and deletes itself.
class FileChooserDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { saveFile, chooseFolder };
    struct Request {
        Mode mode = Mode::saveFile;
        FileURL directory;    // the folder it starts in
        QString proposedName; // saveFile: the name in the field
        QString title;        // the window's title and the line above the list
        QString acceptTitle;  // the accept button's title
    };
    using Completion = std::function<void(const std::optional<FileURL>& chosen)>;

    // Makes the dialog over the window (application-modal without one) and opens it.
    static FileChooserDialog* begin(QWidget* window, const Request& request, Completion completion);

    // The folder shown, and whether its listing is still on its way.
    const FileURL& folder() const { return m_folder; }
    bool isListing() const { return m_listing.has_value(); }

private:
    FileChooserDialog(QWidget* parent, Request request, Completion completion);

    // One entry of the shown folder, its name as bytes.
    struct Entry {
        FileURL url;
        bool isFolder = false;
    };

    void showFolder(const FileURL& folder);
    void listingArrived(std::vector<Entry> entries);
    void fieldReturned();
    void entryActivated(QListWidgetItem* item);
    void acceptClicked();
    void openTypedFolder();
    void saveAsTyped();
    void askToReplace(const FileURL& file);
    void refuse(const QString& why);
    QMessageBox* message(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons);
    void finish(const std::optional<FileURL>& chosen);
    // The field's text as bytes: those of the file picked in the list while it shows its name.
    std::string typed() const;

    Request m_request;
    Completion m_completion;
    FileURL m_folder;
    std::vector<Entry> m_entries;
    std::optional<FileURL> m_picked; // the file last picked in the list of the folder shown
    std::optional<TaskHandle> m_listing;
    std::optional<TaskHandle> m_check; // where a typed path leads, and what is there
    QLabel* m_where;
    QListWidget* m_list;
    QLineEdit* m_field;
    QPushButton* m_accept;
};

} // namespace qs
