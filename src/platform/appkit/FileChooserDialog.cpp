#include "platform/appkit/FileChooserDialog.h"

#include "platform/appkit/AlertIcon.h"
#include "platform/appkit/SaveDestination.h"
#include "platform/appkit/SheetAttachment.h"
#include "platform/appkit/Symbols.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LocalizedStandardOrder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace qs {

namespace {

// The dialog's size when it opens; the user may resize it.
constexpr QSize openingSize {560, 420};

// The index of an entry in the list items' data.
constexpr int entryRole = Qt::UserRole + 1;

// Whether a link or an entry of unknown type leads to a folder: one stat, in the background.
bool leadsToFolder(const FileURL& url)
{
    struct stat status {};
    return FileSystem::current().statAt(AT_FDCWD, url.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// The folder's entries as the dialog lists them: folders first, each group in the order names
// are shown in; only folders when no file can be chosen. The entry types of the listing answer
// for most entries, so no file is opened and only links are looked up.
struct Listed {
    FileURL url;
    bool isFolder = false;
    QString name;
};

std::vector<Listed> listFolder(const FileURL& folder, bool foldersOnly)
{
    std::vector<Listed> listed;
    visitDirectoryEntries(folder.path(), HiddenFiles::skip, [&](const DirectoryEntry& entry) {
        Task::checkCancellation();
        bool isFolder = entry.type == DirectoryEntry::Type::directory;
        if (entry.type == DirectoryEntry::Type::symbolicLink || entry.type == DirectoryEntry::Type::unknown)
            isFolder = leadsToFolder(folder.appendingPathComponent(entry.name, false));
        if (foldersOnly && !isFolder)
            return true;
        FileURL url = folder.appendingPathComponent(entry.name, isFolder);
        QString name = url.lastPathComponentDisplay();
        listed.push_back({std::move(url), isFolder, std::move(name)});
        return true;
    });
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return LocalizedStandardOrder::compare(a.name, b.name) < 0;
    });
    return listed;
}

} // namespace

FileChooserDialog* FileChooserDialog::begin(QWidget* window, const Request& request, Completion completion)
{
    auto* dialog = new FileChooserDialog(window ? window->window() : nullptr, request, std::move(completion));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    SheetAttachment::attach(dialog);
    dialog->open();
    dialog->m_field->setFocus();
    return dialog;
}

FileChooserDialog::FileChooserDialog(QWidget* parent, Request request, Completion completion)
    : QDialog(parent)
    , m_request(std::move(request))
    , m_completion(std::move(completion))
    , m_where(new QLabel)
    , m_list(new QListWidget)
    , m_field(new QLineEdit)
    , m_accept(new QPushButton(m_request.acceptTitle))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("fileChooser"));
    setWindowTitle(m_request.title);
    resize(openingSize);

    // Names and paths are shown as written, never read as markup.
    auto* title = new QLabel(m_request.title);
    title->setTextFormat(Qt::PlainText);
    m_where->setTextFormat(Qt::PlainText);
    m_where->setObjectName(QStringLiteral("where"));
    auto* up = new QPushButton(QStringLiteral("Enclosing Folder"));
    up->setObjectName(QStringLiteral("up"));
    up->setAutoDefault(false);
    auto* whereRow = new QHBoxLayout;
    whereRow->addWidget(m_where, 1);
    whereRow->addWidget(up);

    m_list->setObjectName(QStringLiteral("entries"));
    m_field->setObjectName(QStringLiteral("name"));
    m_field->setPlaceholderText(m_request.mode == Mode::saveFile ? QStringLiteral("Name or path; a folder's path ending in / opens it")
                                                                 : QStringLiteral("Go to a folder's path"));
    m_field->setText(m_request.proposedName);

    // No button is the default: Return belongs to the field, which opens a typed folder
    // rather than saving over a name.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    m_accept->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(whereRow);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_field);
    layout->addLayout(buttons);

    connect(up, &QPushButton::clicked, this, [this] { showFolder(m_folder.deletingLastPathComponent().asDirectory()); });
    connect(m_list, &QListWidget::itemActivated, this, &FileChooserDialog::entryActivated);
    connect(m_field, &QLineEdit::returnPressed, this, &FileChooserDialog::fieldReturned);
    connect(m_accept, &QPushButton::clicked, this, &FileChooserDialog::acceptClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Cancel, Escape and closing the window all end here; an accepted choice has answered
    // already, so this answers nothing more.
    connect(this, &QDialog::finished, this, [this] { finish(std::nullopt); });

    showFolder(m_request.directory);
}

void FileChooserDialog::showFolder(const FileURL& folder)
{
    // The newest folder asked for owns the list: an older listing still on its way is dropped.
    if (m_listing)
        m_listing->cancel();
    m_folder = folder.asDirectory();
    m_picked.reset();
    m_where->setText(m_folder.displayString());
    m_entries.clear();
    m_list->clear();
    auto* reading = new QListWidgetItem(QStringLiteral("Reading…"), m_list);
    reading->setFlags(Qt::NoItemFlags);
    const bool foldersOnly = m_request.mode == Mode::chooseFolder;
    const FileURL shown = m_folder;
    m_listing = Tasks::shared().run(
        this, [shown, foldersOnly](const CancellationToken&) { return listFolder(shown, foldersOnly); },
        [this](std::vector<Listed> listed) {
            std::vector<Entry> entries;
            entries.reserve(listed.size());
            m_list->clear();
            for (Listed& each : listed) {
                auto* item = new QListWidgetItem(each.name, m_list);
                if (each.isFolder)
                    item->setIcon(Symbols::icon(QStringLiteral("folder")));
                item->setData(entryRole, int(entries.size()));
                entries.push_back({std::move(each.url), each.isFolder});
            }
            listingArrived(std::move(entries));
        });
}

void FileChooserDialog::listingArrived(std::vector<Entry> entries)
{
    m_listing.reset();
    m_entries = std::move(entries);
}

std::string FileChooserDialog::typed() const
{
    // A file picked in the list keeps its name's bytes while the field shows its name: the
    // shown form of a name that is not UTF-8 leads to another name.
    if (m_picked && m_field->text() == m_picked->lastPathComponentDisplay())
        return m_picked->path();
    // Typed text is taken in the local encoding, as the system takes names from the keyboard.
    return m_field->text().toLocal8Bit().toStdString();
}

void FileChooserDialog::fieldReturned()
{
    const QString text = m_field->text();
    if (text.isEmpty())
        return;
    if (m_request.mode == Mode::chooseFolder || text.endsWith(QLatin1Char('/')))
        openTypedFolder();
    else
        saveAsTyped();
}

void FileChooserDialog::openTypedFolder()
{
    // The path is made in the background: "~name" asks the account database, which may ask a
    // directory server.
    if (m_check)
        m_check->cancel();
    m_check = Tasks::shared().run(
        this, [typed = typed(), shown = m_folder](const CancellationToken&) { return SaveDestination::resolve(typed, shown); },
        [this](const FileURL& folder) {
            m_check.reset();
            m_field->setText(m_request.mode == Mode::saveFile ? m_request.proposedName : QString());
            showFolder(folder);
        });
}

void FileChooserDialog::saveAsTyped()
{
    // What is at the path is asked in the background; a file there is saved over only when the
    // user says so, and a path that cannot take the file is refused, naming it.
    if (m_check)
        m_check->cancel();
    m_check = Tasks::shared().run(
        this, [typed = typed(), shown = m_folder](const CancellationToken&) { return SaveDestination::examine(typed, shown); },
        [this](const SaveDestination& destination) {
            m_check.reset();
            if (const std::optional<QString> refusal = destination.refusal())
                refuse(*refusal);
            else if (destination.standing == SaveDestination::Standing::file)
                askToReplace(destination.file);
            else
                finish(destination.file);
        });
}

QMessageBox* FileChooserDialog::message(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(icon, windowTitle(), text, buttons, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    const AlertStyle style = icon == QMessageBox::Critical ? AlertStyle::critical
        : icon == QMessageBox::Warning                     ? AlertStyle::warning
                                                           : AlertStyle::informational;
    box->setIconPixmap(AlertIcon::pixmap(style, devicePixelRatioF()));
    SheetAttachment::attach(box);
    return box;
}

void FileChooserDialog::askToReplace(const FileURL& file)
{
    QMessageBox* question = message(QMessageBox::Warning,
        QStringLiteral("“%1” already exists. Do you want to replace it?").arg(file.lastPathComponentDisplay()),
        QMessageBox::Yes | QMessageBox::No);
    question->setDefaultButton(QMessageBox::No);
    connect(question, &QMessageBox::finished, this, [this, file](int answer) {
        if (answer == QMessageBox::Yes)
            finish(file);
    });
    question->open();
}

void FileChooserDialog::refuse(const QString& why)
{
    // The panel stays, with the text as typed, for another name.
    message(QMessageBox::Warning, why, QMessageBox::Ok)->open();
}

void FileChooserDialog::entryActivated(QListWidgetItem* item)
{
    const QVariant index = item ? item->data(entryRole) : QVariant();
    if (!index.isValid() || size_t(index.toInt()) >= m_entries.size())
        return;
    const Entry& entry = m_entries[size_t(index.toInt())];
    if (entry.isFolder) {
        showFolder(entry.url);
    } else {
        m_picked = entry.url;
        m_field->setText(entry.url.lastPathComponentDisplay());
    }
}

void FileChooserDialog::acceptClicked()
{
    if (m_request.mode == Mode::saveFile) {
        fieldReturned();
        return;
    }
    // A selected folder is the choice; without one, the folder shown.
    const QListWidgetItem* selected = m_list->currentItem();
    const QVariant index = selected && selected->isSelected() ? selected->data(entryRole) : QVariant();
    if (index.isValid() && size_t(index.toInt()) < m_entries.size())
        finish(m_entries[size_t(index.toInt())].url);
    else
        finish(m_folder);
}

void FileChooserDialog::finish(const std::optional<FileURL>& chosen)
{
    Completion completion = std::exchange(m_completion, nullptr);
    if (m_listing)
        m_listing->cancel();
    if (m_check)
        m_check->cancel();
    if (chosen)
        accept(); // finished() comes back here with nothing left to answer
    if (completion)
        completion(chosen);
}

} // namespace qs
