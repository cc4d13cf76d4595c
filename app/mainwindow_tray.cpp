#include "app/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::loadTray() {}
void MainWindow::trayConnectTriggered() {}
void MainWindow::trayQuitTriggered() {}
void MainWindow::trayIconActivated(QSystemTrayIcon::ActivationReason) {}
