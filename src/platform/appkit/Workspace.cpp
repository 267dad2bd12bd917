#include "platform/appkit/Workspace.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace qs {

namespace {

Workspace*& installed()
{
    static Workspace* workspace = nullptr;
    return workspace;
}

} // namespace

bool Workspace::open(const FileURL& url)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(url.path()))));
}

Workspace& Workspace::shared()
{
    static Workspace desktop;
    return installed() ? *installed() : desktop;
}

void Workspace::install(Workspace* workspace)
{
    installed() = workspace;
}

} // namespace qs
