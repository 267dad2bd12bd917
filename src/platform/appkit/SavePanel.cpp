// The save panel: a window-modal file dialog opened with open(), never exec().
#include "platform/appkit/SavePanel.h"

#include <QFileDialog>

namespace qs {

namespace {

class DialogSavePanel : public SavePanel {
public:
    void begin(QWidget* window, const Request& request, Completion completion) override
    {
        auto* dialog = new QFileDialog(window ? window->window() : nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setDirectory(QString::fromStdString(request.directory.path()));
        dialog->selectFile(request.proposedName);
        dialog->setLabelText(QFileDialog::LookIn, request.message);
        dialog->setWindowTitle(request.message);
        auto shared = std::make_shared<Completion>(std::move(completion));
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, shared](int result) {
            const QStringList chosen = dialog->selectedFiles();
            Completion done = std::move(*shared);
            *shared = nullptr;
            if (!done)
                return;
            if (result == QDialog::Accepted && !chosen.isEmpty())
                done(FileURL::fromPath(chosen.front()));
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
