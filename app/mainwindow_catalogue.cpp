#include "app/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::rebuildServerTree() {}
void MainWindow::showSelectedServer(const int &) {}
void MainWindow::expandItem(QModelIndex) {}
void MainWindow::on_lineEdit_textChanged(QString) {}
void MainWindow::addServerToGroup(const QString &, const QString &, const int &, const bool &) {}
void MainWindow::addServerRow(QTreeWidgetItem *, const QString &, bool) {}
bool MainWindow::hasTaggedMatch(const QString &, const QString &) { return false; }
void MainWindow::addTagSection(const QString &, const QString &, int, const QString &) {}
void MainWindow::addFreeSection(const QString &) {}
void MainWindow::addHighSpeedSection(const QString &) {}
void MainWindow::addStreamingSection(const QString &) {}
void MainWindow::addGamingSection(const QString &) {}
