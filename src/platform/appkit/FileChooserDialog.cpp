#include "platform/appkit/FileChooserDialog.h"

#include "platform/appkit/AlertIcon.h"
#include "platform/appkit/SheetAttachment.h"
#include "platform/appkit/Symbols.h"
#include "platform/files/DirectoryListing.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LocalizedStandardOrder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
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
    m_field->setPlaceholderText(m_request.mode == Mode::saveFile ? QStringLiteral("Name, or a folder's path ending in /")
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

FileURL FileChooserDialog::typedFolder() const
{
    // Typed text is taken in the local encoding, as the system takes names from the keyboard.
    const std::string typed = m_field->text().toLocal8Bit().toStdString();
    const std::string path = typed.front() == '/' ? typed : m_folder.path() + "/" + typed;
    return FileURL::fromPath(path, true).standardized();
}

FileURL FileChooserDialog::typedFile() const
{
    // A name holds no folder: a "/" typed in it becomes a "-", as in the names proposed, so
    // the file is saved where the panel shows and no folder is made on the way.
    std::string name = m_field->text().toLocal8Bit().toStdString();
    std::replace(name.begin(), name.end(), '/', '-');
    return m_folder.appendingPathComponent(name, false).standardized();
}

void FileChooserDialog::fieldReturned()
{
    const QString text = m_field->text();
    if (text.isEmpty())
        return;
    if (m_request.mode == Mode::chooseFolder || text.endsWith(QLatin1Char('/'))) {
        const FileURL folder = typedFolder();
        m_field->setText(m_request.mode == Mode::saveFile ? m_request.proposedName : QString());
        showFolder(folder);
        return;
    }
    saveAs(typedFile());
}

void FileChooserDialog::saveAs(const FileURL& file)
{
    // Whether the name is taken is asked in the background; a taken name is saved over only
    // when the user says so, and a folder's name opens that folder.
    if (m_check)
        m_check->cancel();
    m_check = Tasks::shared().run(
        this,
        [file](const CancellationToken&) {
            struct stat status {};
            if (FileSystem::current().statAt(AT_FDCWD, file.c_str(), &status, 0) != 0)
                return Taken::no;
            return S_ISDIR(status.st_mode) ? Taken::byFolder : Taken::byFile;
        },
        [this, file](Taken taken) {
            m_check.reset();
            if (taken == Taken::no)
                finish(file);
            else if (taken == Taken::byFolder)
                showFolder(file.asDirectory());
            else
                askToReplace(file);
        });
}

void FileChooserDialog::askToReplace(const FileURL& file)
{
    auto* question = new QMessageBox(QMessageBox::Warning, windowTitle(),
        QStringLiteral("“%1” already exists. Do you want to replace it?").arg(file.lastPathComponentDisplay()),
        QMessageBox::Yes | QMessageBox::No, this);
    question->setTextFormat(Qt::PlainText);
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setIconPixmap(AlertIcon::pixmap(AlertStyle::warning, devicePixelRatioF()));
    question->setWindowModality(Qt::WindowModal);
    SheetAttachment::attach(question);
    connect(question, &QMessageBox::finished, this, [this, file](int answer) {
        if (answer == QMessageBox::Yes)
            finish(file);
    });
    question->open();
}

void FileChooserDialog::entryActivated(QListWidgetItem* item)
{
    const QVariant index = item ? item->data(entryRole) : QVariant();
    if (!index.isValid() || size_t(index.toInt()) >= m_entries.size())
        return;
    const Entry& entry = m_entries[size_t(index.toInt())];
    if (entry.isFolder)
        showFolder(entry.url);
    else
        m_field->setText(entry.url.lastPathComponentDisplay());
}

void FileChooserDialog::acceptClicked()
{
    if (m_request.mode == Mode::saveFile) {
        if (m_field->text().isEmpty() || m_field->text().endsWith(QLatin1Char('/')))
            fieldReturned();
        else
            saveAs(typedFile());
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
