/*
 * Sets up the real main window for the gateway tests. The constructor gives the development
 * service a one-entry server list and one account. open() then starts that service, writes the
 * deployment into the fresh home and stores the gateway as the chosen server. After that it builds
 * the window and drives its login form until the first stacked widget reaches page 2. The
 * accessors look widgets up by object name on every call, so they need open() to have built the
 * window.
 */
#include "tests/vpn/test_openconnect_gatewaywindow.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

namespace Travine::Testing {

const QString GatewayWindow::gatewayHost = QStringLiteral("10.241.0.1");
const QString GatewayWindow::user = QStringLiteral("testuser");
const QString GatewayWindow::password = QStringLiteral("testpass");

namespace {

// Used by both the server list and the chosen-server record, so the stored ipID names the only
// listed server.
const int gatewayServerId = 42;

QJsonArray gatewayServerList()
{
    // The single server's ip is the gateway and its type is 2, the same type the session tests
    // pass to setType() for an OpenConnect tunnel.
    return QJsonArray{QJsonObject{{QStringLiteral("ip_id"), gatewayServerId},
                                  {QStringLiteral("countryName"), QStringLiteral("Testland")},
                                  {QStringLiteral("countryCode"), QStringLiteral("276")},
                                  {QStringLiteral("server_city"), QStringLiteral("Gateway")},
                                  {QStringLiteral("ipName"), QStringLiteral("AnyConnect gateway")},
                                  {QStringLiteral("ip"), GatewayWindow::gatewayHost},
                                  {QStringLiteral("type"), 2},
                                  {QStringLiteral("config"), QString()}}};
}

// Finds a child by object name; the result is null when no child of type T has that name.
template <typename T> T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QLatin1String(name));
}

} // namespace

GatewayWindow::GatewayWindow() : service(gatewayServerList(), {{user, password}}) {}

GatewayWindow::~GatewayWindow() = default;

bool GatewayWindow::open(QString *error)
{
    if (!service.start()) {
        *error = QStringLiteral("development service: ") + service.errorString();
        return false;
    }
    // The deployment is written into the test home before the window exists, pointing at the
    // service's base URL.
    writeDeployment(home.path(), service.baseUrl());
    // The chosen-server values are written under this settings scope and flushed with sync()
    // before MainWindow is created below.
    QSettings chosen(QStringLiteral("connectedIPBundil"), QStringLiteral("Daskora Limited"));
    chosen.setValue(QStringLiteral("ipID"), gatewayServerId);
    chosen.setValue(QStringLiteral("config"), QString());
    chosen.setValue(QStringLiteral("type"), 2);
    chosen.setValue(QStringLiteral("ip"), gatewayHost);
    chosen.sync();

    mainWindow = std::make_unique<MainWindow>();
    mainWindow->show();
    child<QLineEdit>(mainWindow.get(), "username")->setText(user);
    child<QLineEdit>(mainWindow.get(), "password")->setText(password);
    child<QPushButton>(mainWindow.get(), "btnLogin")->click();
    auto *pages = child<QStackedWidget>(mainWindow.get(), "stackedWidget");
    // qWaitFor keeps processing events for up to 10 s while the login runs, and fails if page 2
    // has not come up by then.
    if (!QTest::qWaitFor([&] { return pages->currentIndex() == 2; }, 10000)) {
        *error = QStringLiteral("login did not reach the server page");
        return false;
    }
    return true;
}

QStackedWidget *GatewayWindow::connectionPages() const
{
    return child<QStackedWidget>(mainWindow.get(), "stackedWidget_2");
}

QLabel *GatewayWindow::statusLabel() const
{
    return child<QLabel>(mainWindow.get(), "lbldefultCountry");
}

QPushButton *GatewayWindow::disconnectButton() const
{
    return child<QPushButton>(mainWindow.get(), "btnDisconnect");
}

} // namespace Travine::Testing
