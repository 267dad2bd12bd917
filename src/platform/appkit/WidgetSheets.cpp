/*
 * Opens the folder chooser and alerts without blocking and passes the result to the caller's
 * completion. Callers go through shared(), which picks the installed instance or else a built-in
 * one on each call, so install() affects the next call but not a reference somebody already holds.
 */
#include "platform/appkit/WidgetSheets.h"

#include "platform/appkit/AlertIcon.h"
#include "platform/appkit/FileChooserDialog.h"
#include "platform/appkit/SheetAttachment.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace qs {

namespace {

// Returns a reference to the pointer itself, so install() can assign through it; as a
// function-local static it is ready at first use.
WidgetSheets*& installedWidgetSheets()
{
    static WidgetSheets* installed = nullptr;
    return installed;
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
    FileChooserDialog::Request request;
    request.mode = FileChooserDialog::Mode::chooseFolder;
    request.directory = FileURL::fromPath(QDir::homePath(), true);
    request.title = QStringLiteral("Choose a folder");
    request.acceptTitle = prompt;
    FileChooserDialog::begin(window, request, std::move(completion));
}

void WidgetSheets::showAlert(QWidget* window, const Alert& alert, AlertCompletion completion)
{
    auto* box = new QMessageBox(window);
    // Nobody keeps the box: it deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Drawn for the screen of the window it hangs from, where it shows.
    box->setIconPixmap(AlertIcon::pixmap(alert.style, (window ? window : box)->devicePixelRatioF()));
    // Both texts may name files: shown as written, never read as markup. The box's format
    // covers its main text only.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    // Qt creates this label when the informative text is set, so the search has to come after that
    // call. It relies on Qt's internal object name, hence the null check.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    const QStringList titles = alert.effectiveButtons();
    std::vector<QAbstractButton*> buttons;
    // All buttons get the same role, so the role cannot tell which was clicked; the handler below
    // compares pointers instead.
    for (const QString& title : titles)
        buttons.push_back(box->addButton(title, QMessageBox::AcceptRole));
    // front() needs at least one title from effectiveButtons().
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    // finished() covers every way the box ends. The third button gives alertFirstButtonReturn + 2;
    // if no button matches, the response keeps its default code.
    QObject::connect(box, &QDialog::finished, box, [box, buttons, completion = std::move(completion)](int) {
        AlertResponse response;
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (box->clickedButton() == buttons[i])
                response.code = alertFirstButtonReturn + int(i);
        }
        if (completion)
            completion(response);
    });
    SheetAttachment::attach(box);
    box->open();
}

} // namespace qs
