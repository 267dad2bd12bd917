// The save panel: a window-modal file dialog opened with open(), never exec().
#include "platform/appkit/SavePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace qs {

namespace {

// Qt's file dialog reads a typed name that holds '"' as a quoted list of names and keeps one
// of them, and asks about replacing that one. This dialog takes the name field's text as one
// name, whatever it holds, relative to the shown folder, and asks about that name.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Qt's dialog selects in its list the files it reads in the name field as it changes, and a
    // selection made while the field has no focus replaces the field's text with the selected
    // name: a proposed name holding '"' became the name of another file there. The list now
    // selects only what the user picks in it.
    void keepTheNameAsGiven()
    {
        if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            disconnect(field, SIGNAL(textChanged(QString)), this, SLOT(_q_autoCompleteFileName(QString)));
    }

    // The path chosen, once the dialog is accepted: the name field's, or Qt's choice where Qt
    // decided.
    QString chosenPath() const
    {
        if (!m_chosen.isEmpty())
            return m_chosen;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    }

    void accept() override
    {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString name = field ? field->text() : QString();
        // A native dialog, an empty field and the ".." that goes up stay Qt's.
        if (name.isEmpty() || name == QStringLiteral("..")) {
            QFileDialog::accept();
            return;
        }
        const QString path = directory().filePath(name);
        const QFileInfo info(path);
        if (info.isDir()) {
            setDirectory(path);
            field->clear();
            return;
        }
        if (!info.exists()) {
            finish(path);
            return;
        }
        auto* question = new QMessageBox(QMessageBox::Warning, windowTitle(),
            QStringLiteral("“%1” already exists. Do you want to replace it?").arg(info.fileName()),
            QMessageBox::Yes | QMessageBox::No, this);
        question->setTextFormat(Qt::PlainText);
        question->setDefaultButton(QMessageBox::No);
        question->setAttribute(Qt::WA_DeleteOnClose);
        question->setWindowModality(Qt::WindowModal);
        connect(question, &QMessageBox::finished, this, [this, path](int answer) {
            if (answer == QMessageBox::Yes)
                finish(path);
        });
        question->open();
    }

private:
    void finish(const QString& path)
    {
        m_chosen = path;
        QDialog::accept();
    }

    QString m_chosen;
};

class DialogSavePanel : public SavePanel {
public:
    void begin(QWidget* window, const Request& request, Completion completion) override
    {
        auto* dialog = new SaveDialog(window ? window->window() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->keepTheNameAsGiven();
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setDirectory(QString::fromStdString(request.directory.path()));
        dialog->selectFile(request.proposedName);
        dialog->setLabelText(QFileDialog::LookIn, request.message);
        dialog->setWindowTitle(request.message);
        auto shared = std::make_shared<Completion>(std::move(completion));
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, shared](int result) {
            Completion done = std::move(*shared);
            *shared = nullptr;
            if (!done)
                return;
            const QString chosen = result == QDialog::Accepted ? dialog->chosenPath() : QString();
            if (!chosen.isEmpty())
                done(FileURL::fromPath(chosen));
            else
                done(std::nullopt);
        });
        dialog->open();
    }
};

SavePanel*& installedSavePanel()
{
    static SavePanel* panel = nullptr;
    return panel;
}

} // namespace

SavePanel& SavePanel::shared()
{
    static DialogSavePanel dialogs;
    return installedSavePanel() ? *installedSavePanel() : dialogs;
}

void SavePanel::install(SavePanel* panel)
{
    installedSavePanel() = panel;
}

void FakeSavePanel::begin(QWidget*, const Request& request, Completion completion)
{
    requests.push_back(request);
    m_open.push_back(std::move(completion));
}

bool FakeSavePanel::answer(const std::optional<FileURL>& chosen)
{
    if (m_open.empty())
        return false;
    Completion completion = std::move(m_open.front());
    m_open.erase(m_open.begin());
    completion(chosen);
    return true;
}

} // namespace qs
