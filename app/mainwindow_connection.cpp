#include "app/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::saveConnectedServer() {}
void MainWindow::loadConnectedServer() {}
void MainWindow::toggleConnection() {}
void MainWindow::switchServer() {}
void MainWindow::refreshIpDetails() {}
void MainWindow::btnConnect_clicked() {}
void MainWindow::on_btnDisconnect_clicked() {}
void MainWindow::statusHandler(Status) {}
