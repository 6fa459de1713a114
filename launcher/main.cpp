// The launcher program: one window; no command-line options of its own.
#include <QApplication>
#include <QWidget>

#include "launcher/window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("velmora-kavrel"));
    QApplication::setApplicationName(QStringLiteral("launcher"));
    QApplication::setDesktopFileName(QStringLiteral("velmora-kavrel"));
    const std::unique_ptr<QWidget> window = kvr::makeLauncherWindow();
    window->show();
    return app.exec();
}
