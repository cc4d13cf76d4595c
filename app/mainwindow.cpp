/*
 * Builds the main window. It sets up pages, field icons and signal wiring, and receives the VPN
 * connection's status through a queued connection. The first page follows the stored auto-login
 * flag. Pages are chosen by bare indices into stackedWidget, and btnBackLogin_clicked picks 2 when
 * auto-login is stored and 1 otherwise. Notices are non-blocking message boxes that delete
 * themselves after a fixed time. The window owns ui, profile and the spinner, and deletes them
 * itself.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "account/config.h"
#include "account/userprofile.h"
#include "common/deployment.h"
#include "resources/resources.h"
#include "vpn/openconnectconnection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QMovie>
#include <QPixmap>
#include <QTimer>

namespace {

// Lifetimes are in ms, so a success notice stays 1.5 s and an error notice 5.5 s.
const int successNoticeLifetime = 1500;
const int errorNoticeLifetime = 5500;

QMessageBox *createNotice(QWidget *parent, const QString &styleSheet, const QString &title,
                          const QString &text)
{
    // The box is parented to the window, so it is also deleted with the window if its timer has
    // not fired yet.
    auto *box = new QMessageBox(parent);
    box->setStyleSheet(styleSheet);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::RichText);
    // Texts come from the service too: escaped, they are shown as written and cannot add markup.
    box->setText(QStringLiteral("<font size = 4 color = white >") + text.toHtmlEscaped() +
                 QStringLiteral("</font> "));
    return box;
}

// Window-modal without blocking; the box deletes itself after lifetime ms, also when its OK hid it earlier.
void openForLifetime(QMessageBox *box, int lifetime)
{
    // open returns at once, unlike exec, so the caller goes on while the box is shown.
    box->open();
    // The timer is parented to the box, so it dies with the box and never fires on a deleted one.
    auto *timer = new QTimer(box);
    QObject::connect(timer, &QTimer::timeout, box, &QObject::deleteLater);
    timer->start(lifetime);
}

void setFieldIcon(QLabel *label, const QString &resource, int width, int height, const QString &styleSheet)
{
    // The picture is scaled to exactly width by height, ignoring its own aspect ratio.
    label->setPixmap(
        QPixmap(resource).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    label->setStyleSheet(styleSheet);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), apiBaseUrl(Travine::Deployment::current().apiBaseUrl()),
      profile(new Travine::UserProfile)
{
    // Resources are registered before setupUi and before the icon pictures below are read from
    // them.
    Travine::initResources();
    ui->setupUi(this);
    loadTray();

    ui->loginLabel->setAlignment(Qt::AlignCenter);

    ui->treeWidget->setColumnWidth(0, 200);
    // The tree takes neither selection nor focus, and its clicks go to expandItem.
    ui->treeWidget->setSelectionMode(QAbstractItemView::NoSelection);
    ui->treeWidget->setFocusPolicy(Qt::NoFocus);
    ui->treeWidget->header()->hide();
    // A double click does not expand a group by itself.
    ui->treeWidget->setExpandsOnDoubleClick(false);
    ui->treeWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->treeWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const QString userIcon = QStringLiteral(":/logo/resources/user icon.png");
    const QString passwordIcon = QStringLiteral(":/logo/resources/password.png");
    const QString wideMargin = QStringLiteral("margin:12px;border:none;");
    setFieldIcon(ui->lblUser, userIcon, 10, 15, wideMargin);
    setFieldIcon(ui->lblRresetEmail, userIcon, 10, 15, QStringLiteral("margin:5px;border:none;"));
    setFieldIcon(ui->lblpassword, passwordIcon, 10, 15, wideMargin);
    setFieldIcon(ui->lblSignupPass, passwordIcon, 10, 15, wideMargin);
    setFieldIcon(ui->lblSignupConfirmPass, passwordIcon, 10, 15, wideMargin);
    setFieldIcon(ui->lblSignupUser, QStringLiteral(":/logo/resources/email.png"), 18, 12,
                 QStringLiteral("margin:10px;border:none;"));

    for (QLineEdit *field :
         {ui->username, ui->password, ui->registitionPasswordLineEdit, ui->registationConfirmPasswordLineEdit,
          ui->lineEditResetPasswordEmail, ui->emailVerificationCodeLineEdit, ui->editSearch})
        field->setAttribute(Qt::WA_MacShowFocusRect, false);

    connect(ui->treeWidget, &QTreeWidget::clicked, this, &MainWindow::expandItem);
    connect(ui->editSearch, &QLineEdit::textChanged, this, &MainWindow::on_lineEdit_textChanged);
    connect(ui->btnRegitstationSubmit, &QPushButton::clicked, this,
            &MainWindow::btnEmailVerification_clicked);
    connect(ui->btncreateAccount, &QPushButton::clicked, this, &MainWindow::btnregitstation_clicked);
    connect(ui->btnback, &QPushButton::clicked, this, &MainWindow::backBtton_clicked);
    connect(ui->btnforgetPassword, &QPushButton::clicked, this, &MainWindow::btnforgetPassword_clicked);
    connect(ui->btnBackLogin, &QPushButton::clicked, this, &MainWindow::btnBackLogin_clicked);
    connect(ui->btnSuccessfullyLogin, &QPushButton::clicked, this, &MainWindow::btnBackLogin_clicked);
    connect(ui->btnSendEmail, &QPushButton::clicked, this, &MainWindow::btnSendEmail_clicked);
    connect(ui->btnResetOk, &QPushButton::clicked, this, &MainWindow::btnBackLogin_clicked);
    connect(ui->btnHomeLogin, &QPushButton::clicked, this, &MainWindow::btnBackLogin_clicked);
    connect(ui->btnLogin, &QPushButton::clicked, this, &MainWindow::btnLogin_clicked);
    connect(ui->btnHomeSignUp, &QPushButton::clicked, this, &MainWindow::btnregitstation_clicked);
    connect(ui->btnConnect, &QPushButton::clicked, this, &MainWindow::btnConnect_clicked);
    connect(ui->btnSubmitEmailVerificationCode, &QPushButton::clicked, this,
            &MainWindow::btnSubmitEmailVerificationCode_clicked);
    connect(ui->btnLogout_2, &QPushButton::clicked, this, &MainWindow::btnLogout_clicked);
    connect(ui->btnChangeEmail, &QPushButton::clicked, this, &MainWindow::btnregitstation_clicked);
    connect(ui->btnUpgradeNow, &QPushButton::clicked, this, &MainWindow::btnUpgradeNow_clicked);
    connect(ui->toolButtonUpgrade, &QToolButton::clicked, this, &MainWindow::btnUpgradeNow_clicked);

    // The connection is queued, so status reports are handled in the window's thread in order.
    // This is why main registers Status as a meta-type.
    connect(Travine::OpenConnectConnection::instance().get(), &Travine::OpenConnectConnection::statusChanged,
            this, &MainWindow::statusHandler, Qt::QueuedConnection);

    // The config is loaded here so that the first page can depend on the stored auto-login flag.
    auto config = Travine::Config::instance();
    config->load();
    if (config->autoLogin()) {
        // With auto-login stored, the starting pages are left to restoreRememberedLogin.
        restoreRememberedLogin();
    } else {
        ui->stackedWidget->setCurrentIndex(0);
        ui->stackedWidget_2->setCurrentIndex(0);
    }

    ui->homeWindowstackedWidget->setStyleSheet(
        QStringLiteral("background-image: url(:/logo/resources/backround.png)"));
    spinner =
        new QMovie(QStringLiteral(":/logo/resources/Splash and login/Spinner-1s-50px.gif"), QByteArray());

    for (QPushButton *loader : {ui->btnLoginLoder, ui->btnRegistationLoder, ui->btnResetPasswordLoader,
                                ui->btnEmailVerificationLoader, ui->btnMenuLoader})
        loader->hide();

    knownGroups.clear();
}

MainWindow::~MainWindow()
{
    // These three are owned by the window without a Qt parent, so nothing else deletes them.
    delete spinner;
    delete profile;
    delete ui;
}

void MainWindow::showSuccessToast(const QString &text)
{
    QMessageBox *box = createNotice(this, QStringLiteral("color: white;background-color:black;"),
                                    QStringLiteral("Success"), text);
    // Frameless and without buttons, this notice goes away only when its lifetime ends.
    box->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    box->setStandardButtons(QMessageBox::NoButton);
    openForLifetime(box, successNoticeLifetime);
}

void MainWindow::showErrorToast(const QString &text)
{
    QMessageBox *box = createNotice(this, QStringLiteral("color: white;background-color:gray;"),
                                    QStringLiteral("Error"), text);
    // The default OK button is kept here, so the user can hide this notice before its 5.5 s are
    // up.
    openForLifetime(box, errorNoticeLifetime);
}

void MainWindow::togglePasswordVisibility(QLineEdit *field, QToolButton *button)
{
    // Each click flips the field between hidden and shown text, and the icon switches to match the
    // new mode.
    if (field->echoMode() == QLineEdit::Password) {
        field->setEchoMode(QLineEdit::Normal);
        button->setIcon(QPixmap(QStringLiteral(":/logo/resources/view.png"))
                            .scaled(15, 15, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        field->setEchoMode(QLineEdit::Password);
        button->setIcon(
            QPixmap(QStringLiteral(":/logo/resources/hide.png"))
                .scaled(button->width(), button->height(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void MainWindow::backBtton_clicked()
{
    ui->stackedWidget->setCurrentIndex(1);
}

void MainWindow::btnforgetPassword_clicked()
{
    ui->stackedWidget->setCurrentIndex(5);
}

void MainWindow::btnBackLogin_clicked()
{
    auto config = Travine::Config::instance();
    // The config is reloaded so that the auto-login flag as last stored picks the page.
    config->load();
    ui->stackedWidget->setCurrentIndex(config->autoLogin() ? 2 : 1);
    ui->stackedWidget_2->setCurrentIndex(0);
}

void MainWindow::btnregitstation_clicked()
{
    ui->stackedWidget->setCurrentIndex(4);
}

void MainWindow::on_btnCollapse_clicked()
{
    ui->stackedWidget->setCurrentIndex(3);
}

void MainWindow::on_btnConnectBack_clicked()
{
    ui->stackedWidget->setCurrentIndex(2);
}

// The verification page is never shown: there is no code to submit, resend or count down for.
void MainWindow::btnSubmitEmailVerificationCode_clicked() {}
void MainWindow::update_ui() {}
void MainWindow::on_btnResendCode_clicked() {}

void MainWindow::on_btnLoginPasswordShowlogo_clicked()
{
    togglePasswordVisibility(ui->password, ui->btnLoginPasswordShowlogo);
}

void MainWindow::on_btnSignUpPassshow_clicked()
{
    togglePasswordVisibility(ui->registitionPasswordLineEdit, ui->btnSignUpPassshow);
}

void MainWindow::on_btnSignUpConfirmPassShow_clicked()
{
    togglePasswordVisibility(ui->registationConfirmPasswordLineEdit, ui->btnSignUpConfirmPassShow);
}

void MainWindow::on_btnCopy_clicked()
{
    QGuiApplication::clipboard()->setText(ui->lblUserName->text(), QClipboard::Clipboard);
    // The confirmation goes through the grey error notice, which stays 5.5 s with an OK button.
    showErrorToast(QStringLiteral("Copied"));
}
