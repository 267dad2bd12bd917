#include "platform/appkit/WidgetSheets.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace qs {

namespace {

WidgetSheets*& installedWidgetSheets()
{
    static WidgetSheets* installed = nullptr;
    return installed;
}

QMessageBox::Icon messageBoxIcon(AlertStyle style)
{
    switch (style) {
    case AlertStyle::informational:
        return QMessageBox::Information;
    case AlertStyle::critical:
        return QMessageBox::Critical;
    case AlertStyle::warning:
        break;
    }
    return QMessageBox::Warning;
}

} // namespace

WidgetSheets& WidgetSheets::shared()
{
    static WidgetSheets dialogs;
    return installedWidgetSheets() ? *installedWidgetSheets() : dialogs;
}

void WidgetSheets::install(WidgetSheets* sheets)
{
    installedWidgetSheets() = sheets;
}

void WidgetSheets::chooseFolder(QWidget* window, const QString& prompt, FolderCompletion completion)
{
    auto* dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    // Answered once: finished() comes for OK and for cancel alike.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        std::optional<FileURL> folder;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            folder = FileURL::fromPath(chosen.front(), true);
        if (completion)
            completion(folder);
    });
    dialog->open();
}

void WidgetSheets::showAlert(QWidget* window, const Alert& alert, AlertCompletion completion)
{
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(messageBoxIcon(alert.style));
    // Both texts may name files: shown as written, never read as markup. The box's format
    // covers its main text only.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    const QStringList titles = alert.effectiveButtons();
    std::vector<QAbstractButton*> buttons;
    for (const QString& title : titles)
        buttons.push_back(box->addButton(title, QMessageBox::AcceptRole));
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    QObject::connect(box, &QDialog::finished, box, [box, buttons, completion = std::move(completion)](int) {
        AlertResponse response;
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (box->clickedButton() == buttons[i])
                response.code = alertFirstButtonReturn + int(i);
        }
        if (completion)
            completion(response);
    });
    box->open();
}

} // namespace qs
