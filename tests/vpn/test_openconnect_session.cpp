// OpenConnect attempts against a real ocserv gateway (run-with-ocserv-gateway.sh
// puts this binary into the client namespace and names the gateway's folder).

#include "common/logger.h"
#include "vpn/openconnectconnection.h"
#include "vpn/openconnectserver.h"

#include <QtTest>

namespace {

using Travine::Logger;

const QString gatewayAddress = QStringLiteral("10.241.0.1");
const QString gatewayTunnelEnd = QStringLiteral("10.242.0.1");
const QString bannerLine = QStringLiteral("| Welcome to the Travine test gateway");

QStringList tunnelDevices()
{
    return QDir(QStringLiteral("/sys/class/net"))
        .entryList({QStringLiteral("tun*")}, QDir::Dirs | QDir::System);
}

// Empty unless the run goes through the gateway script; initTestCase skips or fails on an empty
// value.
QString gatewayDir()
{
    return qEnvironmentVariable("TVC_GATEWAY_DIR");
}

// Password submissions the gateway has seen since it last started.
int gatewayPasswordChecks()
{
    // Returns -1 when the log cannot be opened. Every "auth cont for user" line counts as one
    // submission since the gateway started.
    QFile log(gatewayDir() + QStringLiteral("/ocserv.log"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return log.readAll().count("auth cont for user");
}

bool runGatewayScript(const QString &command)
{
    // Passes the command and the gateway folder to the script, and is true only when the script
    // exits with 0.
    return QProcess::execute(qEnvironmentVariable("TVC_GATEWAY_SCRIPT"), {command, gatewayDir()}) == 0;
}

// Everything the hub sends out, from any thread.
class HubRecorder
{
public:
    HubRecorder()
    {
        // A DirectConnection runs the lambda on whichever thread emits, including the connection's
        // worker, which is why received is guarded by the mutex.
        connection = QObject::connect(
            &Logger::instance(), &Logger::newLogMessage, &Logger::instance(),
            [this](const Logger::Message &message) {
                QMutexLocker locker(&guard);
                received.append(message.text);
            },
            Qt::DirectConnection);
    }
    // The lambda captures this, so the connection to the logger singleton must end before the
    // recorder does.
    ~HubRecorder() { QObject::disconnect(connection); }

    QStringList texts() const
    {
        QMutexLocker locker(&guard);
        return received;
    }
    void clear()
    {
        QMutexLocker locker(&guard);
        received.clear();
    }

private:
    mutable QMutex guard;
    QStringList received;
    QMetaObject::Connection connection;
};

// Status values as a receiver on this thread sees them.
class StatusRecorder : public QObject
{
public:
    // The connection is queued, so statuses are appended only while this thread's event loop runs,
    // as it does inside the QTRY macros.
    explicit StatusRecorder(Travine::OpenConnectConnection *connection)
    {
        QObject::connect(
            connection, &Travine::OpenConnectConnection::statusChanged, this,
            [this](Status status) { statuses.append(status); }, Qt::QueuedConnection);
    }
    QList<Status> statuses;
};

} // namespace

namespace Travine {

// QtTest runs the slots in declaration order against one shared connection, and
// secondConnectionIsAcceptedSilently relies on the key that the first test pinned.
class OpenConnectSessionTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstConnectionPinsKeyAndCarriesTraffic();
    void secondConnectionIsAcceptedSilently();
    void wrongPasswordIsAnsweredOnce();
    void changedKeyIsRefused();
    void changedGatewayClearsPin();
    void connectIsRefusedUntilWorkerEnds();
    void programExitsWhileTunnelIsUp();

private:
    void connectAndWaitForConnected();
    void disconnectAndWaitForDisconnected();

    std::shared_ptr<OpenConnectConnection> connection;
    std::unique_ptr<StatusRecorder> recorder;
    HubRecorder hub;
};

void OpenConnectSessionTest::initTestCase()
{
    if (gatewayDir().isEmpty()) {
        // With TRAVINE_REQUIRE_ROOT_TESTS set to 1, a missing gateway fails the run instead of
        // skipping it.
        if (qgetenv("TRAVINE_REQUIRE_ROOT_TESTS") == "1")
            QFAIL("needs root, /dev/net/tun and run-with-ocserv-gateway.sh");
        QSKIP("needs root, /dev/net/tun and run-with-ocserv-gateway.sh");
    }
    QVERIFY2(
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/vpnc-script")).isExecutable(),
        "the routing script is built beside the test");
    // Later checks count tun devices as absolute numbers, so none may exist before the first
    // connection.
    QVERIFY(tunnelDevices().isEmpty());
    // The shared instance is configured once here; cleanup() restores the password and gateway
    // that individual tests change.
    connection = OpenConnectConnection::instance();
    connection->setUsername(QStringLiteral("testuser"));
    connection->setPassword(QStringLiteral("testpass"));
    connection->setType(2);
    connection->setServer(std::make_shared<OpenConnectServer>(gatewayAddress));
}

void OpenConnectSessionTest::init()
{
    // A new recorder for each test, so its status list starts empty.
    recorder = std::make_unique<StatusRecorder>(connection.get());
    hub.clear();
}

void OpenConnectSessionTest::cleanup()
{
    // A test that ended with the tunnel up or an attempt still running is brought back to
    // Disconnected, with up to 15 s allowed, before the next test starts.
    if (!recorder->statuses.isEmpty() && recorder->statuses.last() != Disconnected) {
        connection->disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(recorder->statuses.last(), Disconnected, 15000);
    }
    connection->setPassword(QStringLiteral("testpass"));
    connection->server()->setGateway(gatewayAddress);
}

void OpenConnectSessionTest::connectAndWaitForConnected()
{
    // connect() returns 0 when the attempt is accepted. The wait stops at either end state, and
    // the exact comparison then reports a failed attempt as a list mismatch instead of a 20 s
    // timeout.
    QCOMPARE(connection->connect(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        recorder->statuses.contains(Connected) || recorder->statuses.contains(Disconnected), 20000);
    QCOMPARE(recorder->statuses, (QList<Status>{Connecting, Connected}));
}

void OpenConnectSessionTest::disconnectAndWaitForDisconnected()
{
    recorder->statuses.clear();
    connection->disconnect();
    // The whole teardown, from Disconnecting to Disconnected, must finish within 1 s.
    QTRY_COMPARE_WITH_TIMEOUT(recorder->statuses, (QList<Status>{Disconnecting, Disconnected}), 1000);
}

void OpenConnectSessionTest::firstConnectionPinsKeyAndCarriesTraffic()
{
    connectAndWaitForConnected();
    const QStringList atConnect = hub.texts();
    QVERIFY(atConnect.contains(QStringLiteral("peer is unknown")));
    // On first contact the key is reported as unknown, and the very next hub message saves it.
    QCOMPARE(atConnect.indexOf(QStringLiteral("saving peer's public key")),
             atConnect.indexOf(QStringLiteral("peer is unknown")) + 1);
    // The routing script has configured the device before Connected, and its
    // output has been collected from vpnc.log.
    QVERIFY2(atConnect.contains(bannerLine), qPrintable(atConnect.join(QLatin1Char('\n'))));
    // vpnc.log has already been read into the hub and removed by the time Connected arrives.
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/vpnc.log")));
    QCOMPARE(tunnelDevices().size(), 1);
    QVERIFY(connection->tunnelIpv4().startsWith(QStringLiteral("10.242.0.")));
    QCOMPARE(QProcess::execute(QStringLiteral("ping"),
                               {QStringLiteral("-c1"), QStringLiteral("-W3"), gatewayTunnelEnd}),
             0);

    disconnectAndWaitForDisconnected();
    QTRY_VERIFY(tunnelDevices().isEmpty());
    QCOMPARE(connection->lastError(), QStringLiteral("Disconnected"));
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/vpnc.log")));
    // No hub message may carry the password or the webvpn cookie.
    for (const QString &text : hub.texts()) {
        QVERIFY2(!text.contains(QStringLiteral("testpass")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("webvpn=")), qPrintable(text));
    }
}

void OpenConnectSessionTest::secondConnectionIsAcceptedSilently()
{
    connectAndWaitForConnected();
    const QStringList texts = hub.texts();
    QVERIFY(!texts.contains(QStringLiteral("peer is unknown")));
    QVERIFY(!texts.contains(QStringLiteral("peer's key has changed!")));
    QCOMPARE(QProcess::execute(QStringLiteral("ping"),
                               {QStringLiteral("-c1"), QStringLiteral("-W3"), gatewayTunnelEnd}),
             0);
    disconnectAndWaitForDisconnected();
    QTRY_VERIFY(tunnelDevices().isEmpty());
}

void OpenConnectSessionTest::wrongPasswordIsAnsweredOnce()
{
    // Taken before the attempt, because the log counts every submission since the gateway started.
    const int checksBefore = gatewayPasswordChecks();
    connection->setPassword(QStringLiteral("wrongpass"));
    QCOMPARE(connection->connect(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->statuses, (QList<Status>{Connecting, Disconnected}), 20000);
    QCOMPARE(connection->lastError(), QStringLiteral("Authentication error; cannot obtain cookie"));
    // The gateway sees only one submission, while the hub shows the password form twice, so the
    // second form goes unanswered.
    QCOMPARE(gatewayPasswordChecks(), checksBefore + 1);
    QCOMPARE(hub.texts().count(QStringLiteral("Password form: password")), 2);
    QVERIFY(tunnelDevices().isEmpty());
}

void OpenConnectSessionTest::changedKeyIsRefused()
{
    QVERIFY(runGatewayScript(QStringLiteral("rekey")));
    QCOMPARE(connection->connect(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->statuses, (QList<Status>{Connecting, Disconnected}), 20000);
    QVERIFY(hub.texts().contains(QStringLiteral("peer's key has changed!")));
    QVERIFY(!hub.texts().contains(QStringLiteral("saving peer's public key")));
    QCOMPARE(connection->lastError(), QStringLiteral("Authentication error; cannot obtain cookie"));
    // The key check refuses the peer before any password is sent, so the gateway's log shows no
    // submission at all.
    QCOMPARE(gatewayPasswordChecks(), 0);
    QVERIFY(tunnelDevices().isEmpty());
}

void OpenConnectSessionTest::changedGatewayClearsPin()
{
    // Another text for the same gateway is a change of gateway: the pin goes.
    for (const QString &gateway : {QStringLiteral("https://10.241.0.1/"), gatewayAddress}) {
        recorder->statuses.clear();
        hub.clear();
        connection->server()->setGateway(gateway);
        connectAndWaitForConnected();
        QVERIFY(hub.texts().contains(QStringLiteral("peer is unknown")));
        QVERIFY(!hub.texts().contains(QStringLiteral("peer's key has changed!")));
        disconnectAndWaitForDisconnected();
    }
}

void OpenConnectSessionTest::connectIsRefusedUntilWorkerEnds()
{
    // Names do not resolve in the client namespace: the worker sits in the
    // lookup for about a second and sees the cancel only afterwards.
    connection->server()->setGateway(QStringLiteral("gateway.tvc.test"));
    QCOMPARE(connection->connect(), 0);
    QTRY_COMPARE(recorder->statuses, QList<Status>{Connecting});
    connection->disconnect();
    // A return of 2 refuses the new attempt while the cancelled worker is still stuck in the
    // lookup.
    QCOMPARE(connection->connect(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->statuses, (QList<Status>{Connecting, Disconnecting, Disconnected}),
                              10000);
    QCOMPARE(connection->lastError(), QStringLiteral("Authentication error; cannot obtain cookie"));

    connection->server()->setGateway(gatewayAddress);
    recorder->statuses.clear();
    // Once Disconnected has arrived, a normal attempt is accepted again.
    connectAndWaitForConnected();
    disconnectAndWaitForDisconnected();
}

void OpenConnectSessionTest::programExitsWhileTunnelIsUp()
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/openconnect_exit_helper"),
                 {gatewayAddress, QStringLiteral("testuser"), QStringLiteral("testpass")});
    QVERIFY(helper.waitForStarted());
    // The wait also ends if the helper exits, so a failed helper shows up without waiting the full
    // 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine() || helper.state() == QProcess::NotRunning, 20000);
    QCOMPARE(helper.readLine().trimmed(), QByteArray("connected"));
    QCOMPARE(tunnelDevices().size(), 1);

    // On this line the helper returns from main with the tunnel up.
    helper.write("\n");
    QElapsedTimer exiting;
    exiting.start();
    QVERIFY(helper.waitForFinished(10000));
    // Returning from main with the tunnel up must finish in under 2.5 s, and it must leave no tun
    // device behind.
    QVERIFY2(exiting.elapsed() < 2500, qPrintable(QString::number(exiting.elapsed())));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    QVERIFY(tunnelDevices().isEmpty());
}

} // namespace Travine

QTEST_GUILESS_MAIN(Travine::OpenConnectSessionTest)
#include "test_openconnect_session.moc"
