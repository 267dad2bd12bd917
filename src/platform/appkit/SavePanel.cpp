// The save panel: the program's own file dialog, window-modal, opened with open(), never exec().
#include "platform/appkit/SavePanel.h"

#include "platform/appkit/FileChooserDialog.h"

namespace qs {

namespace {

// Translates each request for FileChooserDialog and keeps no state, so one instance can serve
// every window.
class DialogSavePanel : public SavePanel {
public:
    void begin(QWidget* window, const Request& request, Completion completion) override
    {
        FileChooserDialog::Request asked;
        asked.mode = FileChooserDialog::Mode::saveFile;
        asked.directory = request.directory;
        asked.proposedName = request.proposedName;
        asked.title = request.message;
        asked.acceptTitle = QStringLiteral("Save");
        FileChooserDialog::begin(window, asked, std::move(completion));
    }
};

// Returns a reference so that install() can assign the pointer that shared() reads. The pointer
// does not own the panel: put null back before an installed panel is destroyed.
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
    // Requests stay recorded after they are answered, while m_open shrinks with each answer.
    requests.push_back(request);
    m_open.push_back(std::move(completion));
}

bool FakeSavePanel::answer(const std::optional<FileURL>& chosen)
{
    if (m_open.empty())
        return false;
    // Taken out of the queue before it runs: a completion may begin another request, which changes
    // m_open.
    Completion completion = std::move(m_open.front());
    m_open.erase(m_open.begin());
    completion(chosen);
    return true;
}

} // namespace qs
