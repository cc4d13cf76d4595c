/*
 * Drives the account pages of the main window: login, sign-up, password reset, account deletion,
 * logout and the portal links. Each request disables its button and shows the shared spinner on a
 * loader button through startBusy, then sends a form through serviceRequest. stopBusy restores
 * both before the answer is read. A response code of 1 counts as success, and any other code goes
 * to showRefusal. A successful login stores the credentials in the profile, the VPN connection and
 * Config, saves the server bundle in the settings store and rebuilds the server tree; logout
 * clears that store and the connected server again.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "account/config.h"
#include "account/userprofile.h"
#include "catalogue/serverlist.h"
#include "common/deployment.h"
#include "vpn/openconnectconnection.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>

using Travine::Config;
using Travine::ServiceAnswer;
using Travine::ServiceApi;

namespace {

const QString emptyCredentialsText = QStringLiteral("Username/Password can't be Empty!");
const QString spinnerPainterName = QStringLiteral("spinnerPainter");
// Size each spinner frame is shown at on a loader button, after the frame is scaled to the
// loader's height.
const QSize loaderIconSize(29, 29);

// The machine's unique id as text, up to its first zero byte; the same for login and deletion.
QString machineIdText()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    const int end = id.indexOf('\0');
    return QString::fromUtf8(end < 0 ? id : id.left(end));
}

// Encodes the UTF-8 bytes of the text, so "ab" becomes "YWI=".
QString base64Text(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

// Reads the current local time as if it were UTC and measures the gap to it. At 14:00 local in
// UTC+02:00, 14:00 UTC is 16:00 local, so the gap is +7200 seconds and the result is "+02:00". At
// UTC-05:00 the gap is -18000 and the result is "-05:00".
QString MainWindow::utcOffsetText()
{
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime sameReadingInUtc(local.date(), local.time(), Qt::UTC);
    const qint64 seconds = local.secsTo(sameReadingInUtc);
    const QString sign = seconds < 0 ? QStringLiteral("-") : QStringLiteral("+");
    return sign + QTime(0, 0).addSecs(int(qAbs(seconds))).toString(QStringLiteral("hh:mm"));
}

// Shows the loader, disables the action and starts the shared spinner; stopBusy undoes all three.
void MainWindow::startBusy(QPushButton *loader, QAbstractButton *action)
{
    loader->setVisible(true);
    action->setEnabled(false);
    // One painter per loader, however many requests it shows.
    if (!loader->findChild<QObject *>(spinnerPainterName, Qt::FindDirectChildrenOnly)) {
        auto *painter = new QObject(loader);
        painter->setObjectName(spinnerPainterName);
        // The connection belongs to the painter, so it ends with the loader, and each frame
        // replaces the loader's text with the current spinner picture.
        connect(spinner, &QMovie::frameChanged, painter, [this, loader] {
            loader->setText(QString());
            loader->setIcon(
                QIcon(spinner->currentPixmap().scaledToHeight(loader->height(), Qt::SmoothTransformation)));
            loader->setIconSize(loaderIconSize);
        });
    }
    spinner->start();
}

// The painter stays connected, so a later startBusy on the same loader only restarts the spinner.
void MainWindow::stopBusy(QPushButton *loader, QAbstractButton *action)
{
    loader->hide();
    action->setEnabled(true);
    spinner->stop();
}

// The answer comes back from ServiceApi::send with the configured timeout, and a null form is
// passed on to it unchanged (refreshIpDetails sends none). networkManager always names the newest
// manager.
ServiceAnswer MainWindow::serviceRequest(const QString &path, const QUrlQuery *form)
{
    // A manager per request; a request started during this wait gets its own, so this one
    // stays alive until its answer has been read.
    auto *manager = new QNetworkAccessManager;
    networkManager = manager;
    const ServiceAnswer answer =
        ServiceApi::send(*manager, apiBaseUrl, path, form, ServiceApi::configuredTimeoutMs());
    // A later request may have replaced networkManager meanwhile; only our own entry is cleared.
    if (networkManager == manager)
        networkManager = nullptr;
    // Deletion waits for the event loop, after the answer has been copied out.
    manager->deleteLater();
    return answer;
}

// A transport error takes precedence over the service's own message.
void MainWindow::showRefusal(const ServiceAnswer &answer)
{
    if (!answer.transportError.isEmpty())
        showErrorToast(QStringLiteral("The service could not be reached: %1").arg(answer.transportError));
    else
        showErrorToast(answer.message);
}

// Both fields must be non-empty before any request is sent.
void MainWindow::btnLogin_clicked()
{
    const QString password = ui->password->text();
    const QString username = ui->username->text();
    if (password.isEmpty() || username.isEmpty()) {
        showErrorToast(emptyCredentialsText);
        return;
    }
    startBusy(ui->btnLoginLoder, ui->btnLogin);
    const QUrlQuery form = ServiceApi::form({{QStringLiteral("username"), username},
                                             {QStringLiteral("pass"), password},
                                             {QStringLiteral("udid"), machineIdText()},
                                             {QStringLiteral("device_type"), QStringLiteral("3")}});
    const ServiceAnswer answer = serviceRequest(QStringLiteral("/login"), &form);
    stopBusy(ui->btnLoginLoder, ui->btnLogin);

    if (!answer.errorName.isEmpty())
        qDebug() << "network error:::::::::" << answer.errorName;
    qDebug() << "rootObject:::" << ServiceApi::redactedForLog(answer.object);
    qDebug() << "code::::::" << answer.responseCode;
    // Only code 1 is success; the error name and the redacted object are logged in every case.
    if (answer.responseCode != 1) {
        showRefusal(answer);
        return;
    }
    // Group names from an earlier session are forgotten so that the rebuilt tree makes new group
    // rows.
    knownGroups.clear();
    handleLoginSuccess(answer.body, username, password);
}

// The body is parsed again here. A body that is not a JSON object, or whose response_code is not
// 1, changes nothing.
void MainWindow::handleLoginSuccess(const QByteArray &body, const QString &username, const QString &password)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        qDebug() << "Empty data";
        return;
    }
    const QJsonObject answer = document.object();
    if (answer.value(QStringLiteral("response_code")).toInt(0) != 1)
        return;

    ui->lblUserName->setText(username);
    profile->loggedIn = true;
    profile->accountName = username;
    profile->accountPassword = password;

    // The VPN connection gets the same credentials, so a later connect uses this account.
    auto connection = Travine::OpenConnectConnection::instance();
    connection->setUsername(username);
    connection->setPassword(password);

    auto config = Config::instance();
    config->setUsername(username);
    config->setPassword(password);
    // The auto-login flag set here lets the tray's Connect action work, and restoreRememberedLogin
    // reuses these saved credentials.
    config->setAutoLogin(true);
    config->save();

    // A missing key yields 0, an empty text or false instead of failing.
    profile->expireInDays = answer.value(QStringLiteral("expire_in_days")).toInt(0);
    profile->validityDate = answer.value(QStringLiteral("validity_date")).toString();
    profile->expiredAt = answer.value(QStringLiteral("expired_at")).toString();
    profile->userType = answer.value(QStringLiteral("user_type")).toInt(0);
    profile->userStatus = answer.value(QStringLiteral("user_status")).toString();
    profile->contactEmail = answer.value(QStringLiteral("contact_email")).toString();
    profile->noticeType = answer.value(QStringLiteral("notice_type")).toInt(0);
    profile->notice = answer.value(QStringLiteral("notice")).toString();
    profile->startAfter = answer.value(QStringLiteral("start_after")).toDouble(0);
    profile->endAfter = answer.value(QStringLiteral("end_after")).toDouble(0);
    profile->lockServersId = answer.value(QStringLiteral("lock_servers_id")).toString();
    profile->allowReferrenceFeature = answer.value(QStringLiteral("allow_referrence_feature")).toBool(false);

    // The bundle is stored as indented JSON under the server list's key, and it is stored before
    // the tree is rebuilt from the server list.
    const QByteArray serverList =
        QJsonDocument(answer.value(QStringLiteral("ip_bundle")).toArray()).toJson(QJsonDocument::Indented);
    QSettings(Config::organizationName, Config::applicationName)
        .setValue(Travine::ServerList::settingsKey, serverList);
    profile->ipBundle = serverList;

    // Shows the same pages as restoreRememberedLogin does when no VPN is connected.
    ui->stackedWidget->setCurrentIndex(2);
    ui->stackedWidget_2->setCurrentIndex(1);
    rebuildServerTree();
    showSelectedServer(config->activeServer());
    refreshIpDetails();
}

// Brings back a remembered session without a login request, from the credentials held in Config.
void MainWindow::restoreRememberedLogin()
{
    auto config = Config::instance();
    ui->lblUserName->setText(config->username());
    auto connection = Travine::OpenConnectConnection::instance();
    connection->setUsername(config->username());
    connection->setPassword(config->password());
    config->save();
    rebuildServerTree();
    showSelectedServer(config->activeServer());
    ui->stackedWidget->setCurrentIndex(2);
    // When already connected, the second stack opens on the page that statusHandler shows for
    // Connected.
    ui->stackedWidget_2->setCurrentIndex(connectionStatus == Connected ? 2 : 1);
    refreshIpDetails();
}

void MainWindow::btnEmailVerification_clicked()
{
    const QString typedEmail = ui->registitionEmailLineEdit->text();
    const QString email = typedEmail.simplified().remove(QLatin1Char(' '));
    const QString password = ui->registitionPasswordLineEdit->text();
    const QString confirmation = ui->registationConfirmPasswordLineEdit->text();
    if (password.isEmpty() || email.isEmpty() || confirmation.isEmpty()) {
        showErrorToast(emptyCredentialsText);
        return;
    }
    startBusy(ui->btnRegistationLoder, ui->btnRegitstationSubmit);
    const QUrlQuery form =
        ServiceApi::form({{QStringLiteral("username"), email},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("password_confirmation"), confirmation},
                          {QStringLiteral("country"), utcOffsetText()},
                          {QStringLiteral("enable_email_verification"), QStringLiteral("0")}});
    // Config keeps the email as typed, and it is saved before the request, so it stays even if
    // sign-up is refused.
    auto config = Config::instance();
    config->setUsername(typedEmail);
    config->setPassword(password);
    config->save();
    const ServiceAnswer answer = serviceRequest(QStringLiteral("/sign-up"), &form);
    stopBusy(ui->btnRegistationLoder, ui->btnRegitstationSubmit);

    qDebug() << "signUp calling response code:::: " << answer.responseCode;
    if (answer.responseCode == 1)
        ui->stackedWidget->setCurrentIndex(1);
    else
        showRefusal(answer);
}

void MainWindow::btnSendEmail_clicked()
{
    const QString username = ui->lineEditResetPasswordEmail->text();
    const QUrlQuery form = ServiceApi::form(
        {{QStringLiteral("username"), username}, {QStringLiteral("verification_type"), QStringLiteral("1")}});
    if (username.isEmpty()) {
        showErrorToast(QStringLiteral("Username can't be Empty!"));
        return;
    }
    startBusy(ui->btnResetPasswordLoader, ui->btnSendEmail);
    const ServiceAnswer answer = serviceRequest(QStringLiteral("/reset-password-token-request"), &form);
    stopBusy(ui->btnResetPasswordLoader, ui->btnSendEmail);
    // On success the page changes to index 8; otherwise the refusal is shown.
    if (answer.responseCode == 1)
        ui->stackedWidget->setCurrentIndex(8);
    else
        showRefusal(answer);
}

void MainWindow::on_btnDeleteAccount_clicked()
{
    startBusy(ui->btnMenuLoader, ui->btnDeleteAccount);
    auto config = Config::instance();
    // The credentials are reloaded from the store, so the request uses the saved account rather
    // than the login fields.
    config->load();
    const QUrlQuery form = ServiceApi::form({{QStringLiteral("username"), config->username()},
                                             {QStringLiteral("pass"), config->password()},
                                             {QStringLiteral("udid"), machineIdText()}});
    const ServiceAnswer answer = serviceRequest(QStringLiteral("/remove-user"), &form);
    stopBusy(ui->btnMenuLoader, ui->btnDeleteAccount);
    if (answer.responseCode != 1) {
        showRefusal(answer);
        return;
    }
    // After removal the window goes through the full logout path.
    ui->stackedWidget->setCurrentIndex(0);
    btnLogout_clicked();
}

// Returns the window to its first pages and undoes what login stored. The menu loader stays
// visible while this runs.
void MainWindow::btnLogout_clicked()
{
    startBusy(ui->btnMenuLoader, ui->btnDeleteAccount);
    ui->username->clear();
    ui->password->clear();
    ui->stackedWidget->setCurrentIndex(0);
    ui->stackedWidget_2->setCurrentIndex(0);

    // Clears the whole main settings store, the saved server bundle included.
    QSettings(Config::organizationName, Config::applicationName).clear();
    profile->clearSelectedServer();
    // The connected server is emptied and written to its own store, so a later connect cannot
    // reuse it.
    connectedIpId = 0;
    connectedConfig.clear();
    connectedType = 0;
    connectedIp.clear();
    saveConnectedServer();
    // Writes the remembered credentials back, with the remembered-login flag off.
    Config::instance()->reset();

    ui->treeWidget->clear();
    // A connection that is in progress or up is also ended.
    if (connectionStatus != Disconnected)
        Travine::OpenConnectConnection::instance()->disconnect();
    stopBusy(ui->btnMenuLoader, ui->btnDeleteAccount);
    knownGroups.clear();
    ui->editSearch->clear();
}

// Opens the portal's remote login in the browser with the saved credentials from Config.
void MainWindow::btnUpgradeNow_clicked()
{
    auto config = Config::instance();
    config->load();
    // The portal takes the Base64 texts as they are ("+", "/" and "=" included).
    const QString address = Travine::Deployment::current().portalUrl() + QStringLiteral("/remotelogin?id=") +
                            base64Text(config->username()) + QStringLiteral("&token=") +
                            base64Text(config->password());
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void MainWindow::on_btnUpgradeNow_2_clicked()
{
    btnUpgradeNow_clicked();
}

// The policy file path is appended to the deployment's privacy address.
void MainWindow::on_btnPrivacyPolicy_clicked()
{
    QDesktopServices::openUrl(
        QUrl(Travine::Deployment::current().privacyUrl() + QStringLiteral("/file/privacy_policy.pdf"),
             QUrl::TolerantMode));
}
