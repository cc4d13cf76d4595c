// An AnyConnect tunnel opened and closed through the real main window, against
// the ocserv gateway of run-with-ocserv-gateway.sh and the development service.

#include "common/logger.h"
#include "tests/vpn/test_openconnect_gatewaywindow.h"
#include "vpn/openconnectconnection.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using Travine::Testing::GatewayWindow;

namespace {

// Each tun* entry in sysfs is one tunnel device present in this network namespace.
QStringList tunnelDevices()
{
    return QDir(QStringLiteral("/sys/class/net"))
        .entryList({QStringLiteral("tun*")}, QDir::Dirs | QDir::System);
}

} // namespace

class OpenConnectWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void connectAndDisconnectThroughWindow();
};

void OpenConnectWindowTest::initTestCase()
{
    // Skips without the gateway script, or fails when TRAVINE_REQUIRE_ROOT_TESTS is 1.
    if (qEnvironmentVariableIsEmpty("TVC_GATEWAY_DIR")) {
        if (qgetenv("TRAVINE_REQUIRE_ROOT_TESTS") == "1")
            QFAIL("needs root, /dev/net/tun and run-with-ocserv-gateway.sh");
        QSKIP("needs root, /dev/net/tun and run-with-ocserv-gateway.sh");
    }
}

void OpenConnectWindowTest::connectAndDisconnectThroughWindow()
{
    GatewayWindow gateway;
    QString error;
    QVERIFY2(gateway.open(&error), qPrintable(error));

    QStringList hubTexts;
    QMutex guard;
    // Messages can arrive on any thread through the DirectConnection, so hubTexts is guarded by
    // the mutex.
    auto hub = QObject::connect(
        &Travine::Logger::instance(), &Travine::Logger::newLogMessage, &Travine::Logger::instance(),
        [&](const Travine::Logger::Message &message) {
            QMutexLocker locker(&guard);
            hubTexts.append(message.text);
        },
        Qt::DirectConnection);

    gateway.window()->toggleConnection(); // what the tray's Connect action runs
    // Page 2 of the connection pages means connected; the 20 s bound covers authentication and
    // routing setup.
    QTRY_COMPARE_WITH_TIMEOUT(gateway.connectionPages()->currentIndex(), 2, 20000);
    QCOMPARE(gateway.statusLabel()->text(), QStringLiteral("Connecting...")); // Connected keeps it
    QCOMPARE(tunnelDevices().size(), 1);
    QCOMPARE(QProcess::execute(QStringLiteral("ping"),
                               {QStringLiteral("-c1"), QStringLiteral("-W3"), QStringLiteral("10.242.0.1")}),
             0);
    {
        QMutexLocker locker(&guard);
        // The gateway's banner reaches the hub through the routing script's output.
        QVERIFY(hubTexts.contains(QStringLiteral("| Welcome to the Travine test gateway")));
    }
    // The routing script's log has been consumed and deleted while connecting.
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/vpnc.log")));
    QVERIFY(gateway.window()
                ->findChild<QLabel *>(QStringLiteral("lblConnectIP"))
                ->text()
                .startsWith(QStringLiteral("Protected IP: ")));

    QTest::mouseClick(gateway.disconnectButton(), Qt::LeftButton);
    // After the click, the window must return to page 1, not connected, within 1 s.
    QTRY_COMPARE_WITH_TIMEOUT(gateway.connectionPages()->currentIndex(), 1, 1000);
    QCOMPARE(gateway.statusLabel()->text(), QStringLiteral("Disconnected"));
    QTRY_VERIFY(tunnelDevices().isEmpty());
    // The lambda captures hubTexts and guard by reference, so it is disconnected before those
    // locals go out of scope.
    QObject::disconnect(hub);
}

QTEST_MAIN(OpenConnectWindowTest)
#include "test_openconnect_window.moc"
