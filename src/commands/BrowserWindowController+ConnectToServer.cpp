// Connect to Server: a sheet asks for the server's address, and the parsed URL goes to the
// desktop's opener as one argument. Mounting, asking for a name and password and showing the
// server are the desktop's. An address that does not parse, an opener that cannot be started
// and an opener that ends with a failure are reported here: the opener says why only on its
// error output, which nobody sees.
#include "app/BrowserWindowController.h"

#include "model/ServerAddress.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/SheetPresenter.h"
#include "platform/appkit/Workspace.h"
#include "platform/foundation/WeakCallback.h"

#include <QLineEdit>

#include <cstring>

namespace qs {

namespace {

constexpr QSize serverAddressFieldSize {320, 24};

Alert cannotConnect(const QString& information)
{
    Alert alert;
    alert.messageText = QStringLiteral("Can't connect");
    alert.informativeText = information;
    return alert;
}

// The opener never ran, so nothing else will say that the address went nowhere.
QString openerNotStartedText(int error)
{
    return QStringLiteral("The program that opens server addresses (%1) could not be started: %2.")
        .arg(QString::fromStdString(Workspace::openerProgram), QString::fromLocal8Bit(std::strerror(error)));
}

// The opener ran and failed (xdg-open ends with 3 when the desktop has nothing for the address,
// with 4 when opening it failed).
QString openerFailedText(const WorkspaceOpenFailure& failure)
{
    QString text = failure.reason == WorkspaceOpenFailure::Reason::noApplication
        ? QStringLiteral("The desktop has no application for this kind of address")
        : QStringLiteral("The desktop could not open the address");
    text += QStringLiteral(" (%1 ended with status %2).").arg(QString::fromStdString(Workspace::openerProgram)).arg(failure.exitStatus);
    if (!failure.message.isEmpty())
        text += QLatin1Char(' ') + failure.message;
    return text;
}

} // namespace

void BrowserWindowController::showConnectToServer()
{
    auto* field = new QLineEdit;
    field->setFixedSize(serverAddressFieldSize);
    field->setPlaceholderText(QStringLiteral("smb://server/share"));
    field->setAccessibleName(QStringLiteral("Server address"));
    field->setObjectName(QStringLiteral("serverAddressField"));
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = QStringLiteral("Connect to Server");
    alert.informativeText = QStringLiteral("Enter a server address, such as smb://server/share or "
                                           "sftp://server/folder. The desktop asks for a name and password if the "
                                           "server needs them.");
    alert.buttons = {QStringLiteral("Connect"), QStringLiteral("Cancel")};
    alert.accessory = field;
    alert.initialFirstResponder = field;
    const QPointer<QLineEdit> typed(field);
    SheetPresenter::shared().begin(window(), std::move(alert),
        whileAlive(this, [typed](BrowserWindowController& pane, const AlertResponse& response) {
            if (response.code != alertFirstButtonReturn || !typed)
                return;
            pane.connectToServer(typed->text());
        }));
}

void BrowserWindowController::connectToServer(const QString& typed)
{
    const std::variant<QString, ServerAddress::Failure> parsed = ServerAddress::parse(typed);
    if (const auto* failure = std::get_if<ServerAddress::Failure>(&parsed)) {
        SheetPresenter::shared().begin(window(), cannotConnect(failure->informativeText()), {});
        return;
    }
    Workspace::shared().openAddress(std::get<QString>(parsed), this,
        whileAlive(this, [](BrowserWindowController& pane, const std::optional<WorkspaceOpenFailure>& failure) {
            if (!failure)
                return;
            const QString text = failure->reason == WorkspaceOpenFailure::Reason::openerNotStarted
                ? openerNotStartedText(failure->error)
                : openerFailedText(*failure);
            SheetPresenter::shared().begin(pane.window(), cannotConnect(text), {});
        }));
}

} // namespace qs
