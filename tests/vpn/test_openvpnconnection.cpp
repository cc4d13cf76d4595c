/*
 * Unit tests for the OpenVPN path of the connection from OpenConnectConnection::instance(), and
 * for OpenVpnRunner's configuration screening; none of them need root or an OpenVPN program. init
 * resets the connection before each test function, so no row inherits another test's type,
 * credentials or error. The data-driven tests do four things: feed Base64 templates through
 * setOpenVpnConfig and read back openVpnConfig; check the result code connect returns before any
 * process starts; check that a failed start still emits Connecting then Disconnected; and check
 * that such a start removes its runner and listeners. The last test checks
 * Platform::isSocketPeerOwnedBy on a real loopback socket pair.
 */
#include "vpn/openconnectconnection.h"

#include "common/platform.h"
#include "vpn/openvpnrunner.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <unistd.h>

using Travine::OpenConnectConnection;

// Registers QList<Status> with Qt's metatype system so it can be held in a QVariant.
Q_DECLARE_METATYPE(QList<Status>)

// Runs without root: this binary lives in a folder that holds no OpenVPN program.
class TestOpenVpnConnection : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void openVpnConfigFromTemplate_data();
    void openVpnConfigFromTemplate();
    void connectResults_data();
    void connectResults();
    void disconnectWithoutRunnerDoesNothing();
    void refusedDirectives_data();
    void refusedDirectives();
    void failedStartEndsTheAttempt_data();
    void failedStartEndsTheAttempt();
    void socketPeerOwner();
};

// Type 1 is the OpenVPN type the rows below rely on; the fixed credentials and the cleared last
// error give each test a known start.
void TestOpenVpnConnection::init()
{
    auto connection = OpenConnectConnection::instance();
    connection->setType(1);
    connection->setUsername(QStringLiteral("alice"));
    connection->setPassword(QStringLiteral("secret"));
    connection->setLastError(QString());
}

void TestOpenVpnConnection::openVpnConfigFromTemplate_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("config");

    QTest::newRow("host and port") << QByteArray("remote remoteIP remotePort\n").toBase64() << "10.0.0.1:1194"
                                   << "remote 10.0.0.1 1194\n";
    QTest::newRow("host alone leaves the port empty")
        << QByteArray("remote remoteIP remotePort").toBase64() << "10.0.0.1"
        << "remote 10.0.0.1 ";
    QTest::newRow("only the first occurrence") << QByteArray("remoteIP remoteIP").toBase64() << "h:1"
                                               << "h remoteIP";
    QTest::newRow("server ip placeholder")
        << QByteArray("remote remoteIP\nroute remoteServerIP").toBase64() << "h:1"
        << "remote h\nroute h";
    QTest::newRow("no placeholders") << QByteArray("client\ndev tun").toBase64() << "h:1"
                                     << "client\ndev tun";
    QTest::newRow("more than one colon") << QByteArray("remoteIP remotePort").toBase64() << "h:1:2"
                                         << "h 1";
    QTest::newRow("empty") << QByteArray() << "h:1"
                           << "";
    // The decoded bytes are cut at the first NUL, so "plugin x" never reaches the configuration;
    // 24 is the length including that NUL.
    QTest::newRow("stops at NUL") << QByteArray("remote remoteIP\0plugin x", 24).toBase64() << "h"
                                  << "remote h";
    // This input is not passed through toBase64: the line feeds, the CR and the '!' lie outside
    // the Base64 alphabet and are dropped before decoding.
    QTest::newRow("characters outside the alphabet skipped")
        << QByteArray("cmVtb3Rl\nIHJlbW90\r\nZUlQ!") << "h"
        << "remote h";
    // Byte 0xE9 is read as Latin-1, giving é, not treated as UTF-8.
    QTest::newRow("read as Latin-1") << QByteArray("# caf\xe9").toBase64() << "h"
                                     << QString::fromUtf8("# caf\xc3\xa9");
}

// The comparison is exact, so trailing spaces left by an empty port count.
void TestOpenVpnConnection::openVpnConfigFromTemplate()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QString, address);
    QFETCH(QString, config);
    auto connection = OpenConnectConnection::instance();
    connection->setOpenVpnConfig(QString::fromLatin1(encoded), address);
    QCOMPARE(connection->openVpnConfig(), config);
}

// Result 4 marks a missing configuration and 3 a missing user name or password. The second row
// shows the configuration is checked first, since empty credentials still give 4. Types 0 and 7
// return 0.
void TestOpenVpnConnection::connectResults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");

    QTest::newRow("OpenVPN without configuration") << 1 << ""
                                                   << "alice"
                                                   << "secret" << 4;
    QTest::newRow("configuration checked before credentials") << 1 << ""
                                                              << ""
                                                              << "" << 4;
    QTest::newRow("OpenVPN without user name") << 1 << "client"
                                               << ""
                                               << "secret" << 3;
    QTest::newRow("OpenVPN without password") << 1 << "client"
                                              << "alice"
                                              << "" << 3;
    QTest::newRow("no type yet") << 0 << "client"
                                 << "alice"
                                 << "secret" << 0;
    QTest::newRow("unknown type") << 7 << "client"
                                  << "alice"
                                  << "secret" << 0;
}

// Whatever connect returns here, the attempt must end before it starts: no statusChanged signal
// and no OpenVpnRunner child.
void TestOpenVpnConnection::connectResults()
{
    QFETCH(int, type);
    QFETCH(QString, config);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, result);
    auto connection = OpenConnectConnection::instance();
    connection->setType(type);
    connection->setOpenVpnConfig(QString::fromLatin1(config.toLatin1().toBase64()), QStringLiteral("h"));
    connection->setUsername(username);
    connection->setPassword(password);
    QSignalSpy statuses(connection.get(), &OpenConnectConnection::statusChanged);
    QCOMPARE(connection->connect(), result);
    QVERIFY(statuses.isEmpty());
    QVERIFY(!connection->findChild<OpenVpnRunner *>());
}

// For both the unset type and OpenVPN, disconnect with no attempt must stay silent; the 20 ms wait
// lets any queued statusChanged arrive before the spy is checked.
void TestOpenVpnConnection::disconnectWithoutRunnerDoesNothing()
{
    auto connection = OpenConnectConnection::instance();
    QSignalSpy statuses(connection.get(), &OpenConnectConnection::statusChanged);
    for (int type : {0, 1}) {
        connection->setType(type);
        connection->disconnect();
    }
    QTest::qWait(20);
    QVERIFY(statuses.isEmpty());
}

// refusedDirective returns the first refused directive's name, or an empty string. Matching sees
// through indentation, leading dashes, quotes, backslash escapes and CRLF endings. It ignores
// comments and words that only appear as arguments, and it refuses engine and providers only when
// an argument is a path rather than a name.
void TestOpenVpnConnection::refusedDirectives_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("directive");

    QTest::newRow("plugin") << "client\nplugin /usr/lib/x.so arg\n"
                            << "plugin";
    QTest::newRow("indented, with dashes") << "client\n  --plugin x.so\n"
                                           << "plugin";
    QTest::newRow("quoted") << "\"plugin\" x.so"
                            << "plugin";
    QTest::newRow("escaped") << "plu\\gin x.so"
                             << "plugin";
    QTest::newRow("CRLF lines") << "client\r\nplugin x.so\r\n"
                                << "plugin";
    QTest::newRow("PKCS#11 module") << "pkcs11-providers /usr/lib/p11.so"
                                    << "pkcs11-providers";
    QTest::newRow("nested configuration") << "config /tmp/other.conf"
                                          << "config";
    QTest::newRow("engine from a file") << "engine /tmp/evil.so"
                                        << "engine";
    QTest::newRow("provider from a file") << "providers legacy ../x"
                                          << "providers";
    QTest::newRow("comment") << "# plugin x.so\n; plugin y.so"
                             << "";
    QTest::newRow("word in an argument") << "remote plugin.example.test 1194"
                                         << "";
    QTest::newRow("named providers") << "providers legacy default"
                                     << "";
    QTest::newRow("named engine") << "engine rdrand"
                                  << "";
    QTest::newRow("ordinary client") << "client\ndev tun\nremote 10.0.0.1 1194\nauth-user-pass\n"
                                     << "";
}

void TestOpenVpnConnection::refusedDirectives()
{
    QFETCH(QString, config);
    QFETCH(QString, directive);
    QCOMPARE(OpenVpnRunner::refusedDirective(config), directive);
}

// Each row makes the start fail at a different point: no OpenVPN program beside this binary, a
// plugin directive, or a password holding a line feed or NUL. error is a fragment lastError must
// contain.
void TestOpenVpnConnection::failedStartEndsTheAttempt_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    QTest::newRow("program missing") << "client\n"
                                     << "secret"
                                     << "The OpenVPN program is missing";
    QTest::newRow("configuration loads a plugin") << "client\nplugin /tmp/x.so\n"
                                                  << "secret"
                                                  << "\"plugin\"";
    QTest::newRow("line feed in password") << "client\n"
                                           << "x\nsignal SIGTERM"
                                           << "line break";
    // The explicit length 3 keeps the NUL inside the string.
    QTest::newRow("NUL in password") << "client\n" << QString::fromLatin1("x\0y", 3) << "line break";
}

// connect still returns 0, yet the attempt has finished by the time it returns, since the two
// statuses are counted without waiting. Every QTcpServer child must have stopped listening; the
// runner goes only later, hence QTRY.
void TestOpenVpnConnection::failedStartEndsTheAttempt()
{
    QFETCH(QString, config);
    QFETCH(QString, password);
    QFETCH(QString, error);
    auto connection = OpenConnectConnection::instance();
    connection->setPassword(password);
    connection->setOpenVpnConfig(QString::fromLatin1(config.toLatin1().toBase64()), QStringLiteral("h"));
    QSignalSpy statuses(connection.get(), &OpenConnectConnection::statusChanged);

    QCOMPARE(connection->connect(), 0);

    QCOMPARE(statuses.count(), 2);
    QCOMPARE(statuses.at(0).at(0).value<Status>(), Connecting);
    QCOMPARE(statuses.at(1).at(0).value<Status>(), Disconnected);
    QVERIFY2(connection->lastError().contains(error), qPrintable(connection->lastError()));
    const auto listeners = connection->findChildren<QTcpServer *>();
    for (const QTcpServer *listener : listeners)
        QVERIFY(!listener->isListening());
    QTRY_VERIFY(!connection->findChild<OpenVpnRunner *>());
}

// The connection runs inside this process, so the accepted socket's peer belongs to getpid(). A
// running sleep process and pid 0 must not count as owners. After the client aborts, the check
// turns false once the close reaches this side, which QTRY waits for.
void TestOpenVpnConnection::socketPeerOwner()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *accepted = server.nextPendingConnection();

    QVERIFY(Travine::Platform::isSocketPeerOwnedBy(accepted->socketDescriptor(), getpid()));

    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(other.waitForStarted());
    QVERIFY(!Travine::Platform::isSocketPeerOwnedBy(accepted->socketDescriptor(), other.processId()));
    QVERIFY(!Travine::Platform::isSocketPeerOwnedBy(accepted->socketDescriptor(), 0));
    other.kill();
    other.waitForFinished();

    // Once the peer has gone, nobody owns it.
    client.abort();
    QTRY_VERIFY(!Travine::Platform::isSocketPeerOwnedBy(accepted->socketDescriptor(), getpid()));
}

// Generates main; the moc include supplies the meta-object code for the Q_OBJECT class defined in
// this .cpp file.
QTEST_MAIN(TestOpenVpnConnection)
#include "test_openvpnconnection.moc"
