/*
 * Connects and disconnects the VPN for the server picked in the main window and reacts to its
 * status changes. The chosen server (id, config, type and host) lives in members that
 * saveConnectedServer writes to a separate settings store and loadConnectedServer reads back.
 * btnConnect_clicked and switchServer go through toggleConnection, which either asks for a
 * disconnect or connects with the stored server. statusHandler runs on each status change and
 * keeps connectionStatus, the pages, the Connect button and the tray text in step with it. It also
 * carries out a pending reconnect or quit once the link is down.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"


#include "account/config.h"
#include "account/userprofile.h"
#include "common/settingsvalue.h"
#include "vpn/openconnectconnection.h"
#include "vpn/openconnectserver.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>
#include <QtDebug>

#include <memory>

namespace {

// The server being connected, kept apart from the main settings store.
const QString connectedServerOrganization = QStringLiteral("connectedIPBundil");
const QString connectedServerApplication = QStringLiteral("Daskora Limited");

// A selected server whose host equals this is refused with the premium toast instead of being
// connected.
const QString lockedServerIp = QStringLiteral("8.8.8.8");

QString hostPart(const QString &ip)
{
    return ip.split(QLatin1Char(':')).first();
}

} // namespace

void MainWindow::saveConnectedServer()
{
    QSettings store(connectedServerOrganization, connectedServerApplication);
    Travine::setChangedValue(store, QStringLiteral("ipID"), connectedIpId);
    Travine::setChangedValue(store, QStringLiteral("config"), connectedConfig);
    Travine::setChangedValue(store, QStringLiteral("type"), connectedType);
    Travine::setChangedValue(store, QStringLiteral("ip"), connectedIp);
}

// The current members are the defaults, so a key missing from the store leaves its value
// unchanged.
void MainWindow::loadConnectedServer()
{
    const QSettings store(connectedServerOrganization, connectedServerApplication);
    connectedIpId = store.value(QStringLiteral("ipID"), connectedIpId).toInt();
    connectedConfig = store.value(QStringLiteral("config"), connectedConfig).toString();
    connectedType = store.value(QStringLiteral("type"), connectedType).toInt();
    connectedIp = store.value(QStringLiteral("ip"), connectedIp).toString();
}

// Connect stays disabled from here until a status change or a toggleConnection failure enables it
// again.
void MainWindow::btnConnect_clicked()
{
    ui->btnConnect->setEnabled(false);
    qDebug() << "btnconnect button click..";
    qDebug() << Travine::Config::instance()->activeServer();

    const QString host = hostPart(profile->selectedIp);
    if (host == lockedServerIp) {
        showSuccessToast(QStringLiteral("Can't Connect, Try Premium"));
        return;
    }
    connectedIpId = profile->selectedIpId;
    connectedConfig = profile->selectedConfig;
    connectedType = profile->selectedType;
    // Only the host is kept, so the stored server and the gateway never carry a port.
    connectedIp = host;
    saveConnectedServer();
    toggleConnection();
}

// When not disconnected, this only asks for a disconnect, and the rest follows in statusHandler.
// Otherwise it connects with the server read back from the store.
void MainWindow::toggleConnection()
{
    auto connection = Travine::OpenConnectConnection::instance();
    if (connectionStatus != Disconnected) {
        connection->disconnect();
        return;
    }
    loadConnectedServer();
    Travine::Config::instance()->setActiveServer(connectedIpId);

    connection->setType(connectedType);
    connection->setOpenVpnConfig(connectedConfig, connectedIp);
    // An existing server object only has its gateway moved; a new one is made only when the
    // connection has none.
    if (const auto server = connection->server())
        server->setGateway(connectedIp);
    else
        connection->setServer(std::make_shared<Travine::OpenConnectServer>(connectedIp));

    // Nothing was started for 3 to 5, so no status will come to enable Connect again.
    switch (connection->connect()) {
    case 1:
        showErrorToast(QStringLiteral("Connection already active"));
        break;
    case 2:
        showErrorToast(QStringLiteral("VPN already running"));
        break;
    case 3:
        showErrorToast(QStringLiteral("Invalid credentials"));
        ui->btnConnect->setEnabled(true);
        break;
    case 4:
        showErrorToast(QStringLiteral("Invalid server"));
        ui->btnConnect->setEnabled(true);
        break;
    case 5:
        showErrorToast(connection->lastError());
        ui->btnConnect->setEnabled(true);
        break;
    default:
        break;
    }
}

// The reconnect flag makes the Disconnected status start a new connection to the server just
// saved.
void MainWindow::switchServer()
{
    if (connectionStatus != Disconnected) {
        toggleConnection();
        reconnectAfterDisconnect = true;
    } else {
        toggleConnection();
    }
}

void MainWindow::on_btnDisconnect_clicked()
{
    Travine::OpenConnectConnection::instance()->disconnect();
}

// connectionStatus changes only here, so the other methods see the last status the connection
// reported.
void MainWindow::statusHandler(Status status)
{
    qDebug() << "Status Change Called";
    qDebug() << status;
    switch (status) {
    case Connecting:
        connectionStatus = Connecting;
        ui->lbldefultCountry->setText(QStringLiteral("Connecting..."));
        update();
        break;
    case Connected:
        connectionStatus = Connected;
        if (trayConnectAction)
            trayConnectAction->setText(QStringLiteral("Disconnect"));
        ui->btnConnect->setEnabled(true);
        // Config is saved only once a connection is up.
        Travine::Config::instance()->save();
        ui->stackedWidget_2->setCurrentIndex(2);
        profile->loadSelectedServer();
        refreshIpDetails();
        update();
        break;
    case Disconnected:
        connectionStatus = Disconnected;
        ui->stackedWidget_2->setCurrentIndex(1);
        if (trayConnectAction)
            trayConnectAction->setText(QStringLiteral("Connect"));
        ui->lbldefultCountry->setText(QStringLiteral("Disconnected"));
        ui->btnConnect->setEnabled(true);
        if (reconnectAfterDisconnect) {
            reconnectAfterDisconnect = false;
            // The zero timer runs toggleConnection after this handler returns, when
            // connectionStatus already reads Disconnected.
            QTimer::singleShot(0, this, &MainWindow::toggleConnection);
        }
        if (quitAfterDisconnect) {
            quitAfterDisconnect = false;
            // Set by the tray's Quit, so the application ends only after the VPN is down.
            QCoreApplication::exit(0);
        }
        refreshIpDetails();
        update();
        break;
    default:
        break;
    }
}

// Asks the service for the current address without a form. An answer without ip_details leaves
// both labels as they were.
void MainWindow::refreshIpDetails()
{
    const Travine::ServiceAnswer answer = serviceRequest(QStringLiteral("/get_ip_details"), nullptr);
    const QJsonObject details = answer.object.value(QStringLiteral("ip_details")).toObject();
    qDebug() << details;
    if (details.isEmpty())
        return;
    const QString ip = hostPart(details.value(QStringLiteral("ip")).toString());
    ui->lbldefultip->setText(QStringLiteral("Unprotected IP: ") + ip);
    ui->lblConnectIP->setText(QStringLiteral("Protected IP: ") + ip);
}
