// SPDX-License-Identifier: MIT
// The floor of dimverta's memory: the same Qt window, menu bar, tray icon and
// menu, without the brightness core.
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Dimverta");
    window.resize(640, 400);
    QMenu* file = window.menuBar()->addMenu("&File");
    QObject::connect(file->addAction("E&xit"), &QAction::triggered, &QApplication::quit);
    window.menuBar()->addMenu("&Help")->addAction("&About ...");
    auto menu = new QMenu(&window);
    for (int i = 0; i <= 10; i++)
        menu->addAction(QString::asprintf("%d%%", i * 10));
    menu->addSeparator();
    menu->addAction("About");
    QObject::connect(menu->addAction("Exit"), &QAction::triggered, &QApplication::quit);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    QSystemTrayIcon trayIcon{QIcon(pixmap)};
    trayIcon.setToolTip("My Application");
    trayIcon.setContextMenu(menu);
    trayIcon.show();
    window.show();
    return application.exec();
}
