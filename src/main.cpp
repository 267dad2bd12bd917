#include "app/AppIdentity.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(qs::AppIdentity::displayName);
    QMainWindow window;
    window.setWindowTitle(qs::AppIdentity::displayName);
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
