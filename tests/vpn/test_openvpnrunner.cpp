/*
 * Runs OpenVPN for real inside the test gateway network; without that network the tests are
 * skipped, or failed in CI. init loads the gateway's template and credentials into the connection
 * from instance(). cleanup disconnects and waits for the OpenVpnRunner child to go, so each test
 * starts with no attempt running. The tests follow status and stats signals through four cases: a
 * full connect, ping and disconnect; a rejected password; a second local client on the management
 * listener; and a gateway restart. /proc is used to watch the OpenVPN process.
 */
#include "vpn/openvpnrunner.h"

#include "tests/vpn/test_openvpngateway.h"
#include "vpn/openconnectconnection.h"

#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using Travine::OpenConnectConnection;
using Travine::Testing::OpenVpnTestGateway;
using Travine::Testing::configFileOf;
using Travine::Testing::statusesOf;

namespace {

// Upper bound in milliseconds for a tunnel to come up or an attempt to fail.
const int tunnelTimeoutMs = 20000;

// Process id of the OpenVPN program the current attempt runs, or 0.
qint64 openVpnProcessId()
{
    // findChildren searches recursively, so the process is found wherever it sits below the
    // connection; only a running process counts.
    const auto processes = OpenConnectConnection::instance()->findChildren<QProcess *>();
    for (const QProcess *process : processes) {
        if (process->state() == QProcess::Running)
            return process->processId();
    }
    return 0;
}

bool processExists(qint64 pid)
{
    // Linux keeps a /proc entry for each live process id.
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class TestOpenVpnRunner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectPingDisconnect_data();
    void connectPingDisconnect();
    void wrongPasswordEndsTheAttempt();
    void foreignManagementClientGetsNothing();
    void gatewayRestartReconnectsByItself();
};

void TestOpenVpnRunner::initTestCase()
{
    // Lets QSignalSpy record signal arguments declared as uint64_t.
    qRegisterMetaType<uint64_t>("uint64_t");
}

void TestOpenVpnRunner::init()
{
    TRAVINE_REQUIRE_OPENVPN_GATEWAY();
    auto connection = OpenConnectConnection::instance();
    connection->setType(1);
    connection->setUsername(OpenVpnTestGateway::username());
    connection->setPassword(OpenVpnTestGateway::password());
    connection->setOpenVpnConfig(OpenVpnTestGateway::encodedTemplate(), OpenVpnTestGateway::address());
    connection->setLastError(QString());
}

// Allows the runner's exit grace period plus 5 s to remove itself, so the next test starts without
// a leftover runner.
void TestOpenVpnRunner::cleanup()
{
    auto connection = OpenConnectConnection::instance();
    connection->disconnect();
    QTRY_VERIFY_WITH_TIMEOUT(!connection->findChild<OpenVpnRunner *>(), OpenVpnRunner::exitGraceMs + 5000);
}

void TestOpenVpnRunner::connectPingDisconnect_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("host alone, default port") << OpenVpnTestGateway::host();
    QTest::newRow("host and port") << OpenVpnTestGateway::address();
}

// The configuration file named on OpenVPN's command line must already be gone once Connected is
// seen. disconnect emits Disconnected at once; repeating the comparison after the runner is gone
// shows no later status followed.
void TestOpenVpnRunner::connectPingDisconnect()
{
    QFETCH(QString, address);
    auto connection = OpenConnectConnection::instance();
    connection->setOpenVpnConfig(OpenVpnTestGateway::encodedTemplate(), address);
    QSignalSpy statuses(connection.get(), &OpenConnectConnection::statusChanged);
    QSignalSpy stats(connection.get(), &OpenConnectConnection::statsChanged);

    QCOMPARE(connection->connect(), 0);
    const qint64 pid = openVpnProcessId();
    QVERIFY(pid > 0);
    const QString configFile = configFileOf(pid);
    QVERIFY(!configFile.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(statusesOf(statuses).contains(Connected), tunnelTimeoutMs);
    QCOMPARE(statusesOf(statuses).first(), Connecting);
    QVERIFY2(!QFile::exists(configFile), "the configuration outlived the start of the dialogue");
    QVERIFY(OpenVpnTestGateway::ping(OpenVpnTestGateway::tunnelServer()));

    // tx = bytes sent, rx = bytes received; both move once the tunnel carries traffic.
    QTRY_VERIFY_WITH_TIMEOUT(!stats.isEmpty() && stats.last().at(0).toULongLong() > 0 &&
                                 stats.last().at(1).toULongLong() > 0,
                             5000);

    statuses.clear();
    connection->disconnect();
    QCOMPARE(statusesOf(statuses), QList<Status>{Disconnected});
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), OpenVpnRunner::exitGraceMs);
    QTRY_VERIFY(!connection->findChild<OpenVpnRunner *>());
    QCOMPARE(statusesOf(statuses), QList<Status>{Disconnected});
}

// A rejected password must end in exactly one Disconnected and never Connected, with the generic
// server error as lastError and the process gone within the grace period.
void TestOpenVpnRunner::wrongPasswordEndsTheAttempt()
{
    auto connection = OpenConnectConnection::instance();
    connection->setPassword(QStringLiteral("wrong"));
    QSignalSpy statuses(connection.get(), &OpenConnectConnection::statusChanged);

    QCOMPARE(connection->connect(), 0);
    const qint64 pid = openVpnProcessId();
    QTRY_VERIFY_WITH_TIMEOUT(statusesOf(statuses).contains(Disconnected), tunnelTimeoutMs);
    QCOMPARE(connection->lastError(), QStringLiteral("Server connection error. Try another server."));
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), OpenVpnRunner::exitGraceMs);
    QTRY_VERIFY(!connection->findChild<OpenVpnRunner *>());
    QCOMPARE(statusesOf(statuses).count(Disconnected), 1);
    QVERIFY(!statusesOf(statuses).contains(Connected));
}

void TestOpenVpnRunner::foreignManagementClientGetsNothing()
{
    // A local program that reaches the listener before OpenVPN does must not get the dialogue.
    QPointer<OpenVpnRunner> runner = new OpenVpnRunner;
    QTcpSocket rogue;
    // DirectConnection runs the lambda inside the started signal itself, so rogue tries the
    // runner's listener as soon as the process exists, racing OpenVPN; runner as context drops the
    // lambda when the runner is deleted.
    QObject::connect(
        runner->findChild<QProcess *>(), &QProcess::started, runner,
        [&] {
            rogue.connectToHost(QHostAddress::LocalHost, runner->findChild<QTcpServer *>()->serverPort());
            rogue.waitForConnected(5000);
        },
        Qt::DirectConnection);
    QSignalSpy connected(runner.data(), &OpenVpnRunner::connected);

    QVERIFY(runner->connect(OpenConnectConnection::instance()->openVpnConfig(),
                            OpenVpnTestGateway::username(), OpenVpnTestGateway::password()));
    // Depending on timing the runner may already have dropped rogue, so both states pass here;
    // then it must end up closed with no byte received, while the real OpenVPN still connects.
    QVERIFY(rogue.state() == QAbstractSocket::ConnectedState ||
            rogue.state() == QAbstractSocket::UnconnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(rogue.state(), QAbstractSocket::UnconnectedState, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty(), tunnelTimeoutMs);
    QCOMPARE(rogue.readAll(), QByteArray());
    QVERIFY(OpenVpnTestGateway::ping(OpenVpnTestGateway::tunnelServer()));

    // The runner deletes itself after disconnect, and the QPointer turns null when it does.
    runner->disconnect();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isNull(), OpenVpnRunner::exitGraceMs + 5000);
}

// After a restart of the gateway's server, the attempt must recover by itself: Connecting first,
// then Connected, with no Disconnected in between, and pings must pass again.
void TestOpenVpnRunner::gatewayRestartReconnectsByItself()
{
    auto connection = OpenConnectConnection::instance();
    QSignalSpy statuses(connection.get(), &OpenConnectConnection::statusChanged);
    QCOMPARE(connection->connect(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(statusesOf(statuses).contains(Connected), tunnelTimeoutMs);

    statuses.clear();
    QVERIFY(OpenVpnTestGateway::restart());
    // UDP backs off between retries: allow the better part of a minute.
    QTRY_VERIFY_WITH_TIMEOUT(statusesOf(statuses).contains(Connected), 60000);
    QCOMPARE(statusesOf(statuses).first(), Connecting);
    QVERIFY(!statusesOf(statuses).contains(Disconnected));
    QVERIFY(OpenVpnTestGateway::ping(OpenVpnTestGateway::tunnelServer()));
}

QTEST_MAIN(TestOpenVpnRunner)
#include "test_openvpnrunner.moc"
