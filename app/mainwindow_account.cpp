#include "app/mainwindow.h"
#include "ui_mainwindow.h"

QString MainWindow::utcOffsetText() { return QString(); }
void MainWindow::startBusy(QPushButton *, QAbstractButton *) {}
void MainWindow::stopBusy(QPushButton *, QAbstractButton *) {}
Travine::ServiceAnswer MainWindow::serviceRequest(const QString &, const QUrlQuery *) { return {}; }
void MainWindow::showRefusal(const Travine::ServiceAnswer &) {}
void MainWindow::handleLoginSuccess(const QByteArray &, const QString &, const QString &) {}
void MainWindow::restoreRememberedLogin() {}
void MainWindow::btnEmailVerification_clicked() {}
void MainWindow::btnSendEmail_clicked() {}
void MainWindow::btnLogin_clicked() {}
void MainWindow::btnLogout_clicked() {}
void MainWindow::btnUpgradeNow_clicked() {}
void MainWindow::on_btnPrivacyPolicy_clicked() {}
void MainWindow::on_btnDeleteAccount_clicked() {}
void MainWindow::on_btnUpgradeNow_2_clicked() {}
