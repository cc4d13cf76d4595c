#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "account/userprofile.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    profile = new Travine::UserProfile;
    ui->setupUi(this);
}

MainWindow::~MainWindow()
{
    delete profile;
    delete ui;
}

void MainWindow::showSuccessToast(const QString &) {}
void MainWindow::showErrorToast(const QString &) {}
void MainWindow::togglePasswordVisibility(QLineEdit *, QToolButton *) {}
void MainWindow::backBtton_clicked() {}
void MainWindow::btnforgetPassword_clicked() {}
void MainWindow::btnBackLogin_clicked() {}
void MainWindow::btnregitstation_clicked() {}
void MainWindow::on_btnCollapse_clicked() {}
void MainWindow::on_btnConnectBack_clicked() {}
void MainWindow::btnSubmitEmailVerificationCode_clicked() {}
void MainWindow::update_ui() {}
void MainWindow::on_btnResendCode_clicked() {}
void MainWindow::on_btnLoginPasswordShowlogo_clicked() {}
void MainWindow::on_btnSignUpPassshow_clicked() {}
void MainWindow::on_btnSignUpConfirmPassShow_clicked() {}
void MainWindow::on_btnCopy_clicked() {}
