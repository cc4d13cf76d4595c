/*
 * Tests OpenVpnManagement by letting each test act as OpenVPN on the accepted end of a loopback
 * socket pair. ManagementPair gives the class the other end, records its signals as text events,
 * and uses a trailing BYTECOUNT line as a barrier: lines are handled in order, so seeing that
 * line's transfer event means every earlier byte was processed. The tests cover the opening
 * command sequence, which notification lines produce which events, line buffering, quoting of
 * credentials, answering repeated requests, and refusing credentials that cannot be sent.
 */
#include "vpn/openvpnmanagement.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using Travine::OpenVpnManagement;

// The dialogue on one end of a loopback socket pair; the test plays OpenVPN on the other.
class ManagementPair
{
public:
    // Listens on an ephemeral loopback port and connects client to it, then hands client to
    // OpenVpnManagement; the accepted end is kept as openvpn for the test to speak through.
    ManagementPair(const QString &username, const QString &password)
    {
        server.listen(QHostAddress::LocalHost, 0);
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        client.waitForConnected(5000);
        server.waitForNewConnection(5000);
        openvpn.reset(server.nextPendingConnection());
        management = std::make_unique<OpenVpnManagement>(&client, username, password);
        for (auto signal : {&OpenVpnManagement::connected, &OpenVpnManagement::connecting,
                            &OpenVpnManagement::verificationFailed}) {
            // verificationFailed is logged as "failed"; the other two keep their signal names.
            const QString name = signal == &OpenVpnManagement::connected    ? QStringLiteral("connected")
                                 : signal == &OpenVpnManagement::connecting ? QStringLiteral("connecting")
                                                                            : QStringLiteral("failed");
            QObject::connect(management.get(), signal, management.get(), [this, name] { events << name; });
        }
        // Logs the two counts as "transfer down up", for example "transfer 100 200".
        QObject::connect(management.get(), &OpenVpnManagement::transfer, management.get(),
                         [this](qulonglong down, qulonglong up) {
                             events << QStringLiteral("transfer %1 %2").arg(down).arg(up);
                         });
    }

    // Sends bytes as OpenVPN, then a marker line, and returns the events before the marker.
    QStringList eventsFor(const QByteArray &bytes)
    {
        events.clear();
        openvpn->write(bytes);
        openvpn->write(">BYTECOUNT:4242,4242\r\n");
        openvpn->flush();
        const QString marker = QStringLiteral("transfer 4242 4242");
        QDeadlineTimer deadline(5000);
        // Polls in 5 ms steps for up to 5 s; on timeout the partial list is returned, so the
        // comparison fails instead of hanging.
        while (!events.contains(marker) && !deadline.hasExpired())
            QTest::qWait(5);
        QStringList before = events;
        before.removeAll(marker);
        return before;
    }

    // Everything OpenVPN has received so far.
    QByteArray received(int atLeast)
    {
        QDeadlineTimer deadline(5000);
        // After atLeast bytes arrive, a further 50 ms lets surplus bytes land in buffer, so an
        // exact comparison catches them. With atLeast 0 only that wait happens. buffer keeps
        // growing across calls.
        while (buffer.size() < atLeast && !deadline.hasExpired()) {
            QTest::qWait(5);
            buffer += openvpn->readAll();
        }
        QTest::qWait(50);
        buffer += openvpn->readAll();
        return buffer;
    }

    QTcpServer server;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> openvpn;
    std::unique_ptr<OpenVpnManagement> management;
    QStringList events;
    QByteArray buffer;
};

class TestOpenVpnManagement : public QObject
{
    Q_OBJECT
private slots:
    void opensWithHoldOffBeforeRelease();
    void notifications_data();
    void notifications();
    void partialLineWaitsForItsEnd();
    void credentials_data();
    void credentials();
    void everyRequestIsAnswered();
    void unsendableCredentialsNeverReachTheChannel_data();
    void unsendableCredentialsNeverReachTheChannel();
};

// start must send exactly these five commands in this order: hold release comes last, after state
// notices and the byte counter are switched on. Any extra byte fails the comparison.
void TestOpenVpnManagement::opensWithHoldOffBeforeRelease()
{
    ManagementPair pair(QStringLiteral("alice"), QStringLiteral("secret"));
    pair.management->start();
    const QByteArray expected = "state on\nstate\nbytecount 1\nhold off\nhold release\n";
    QCOMPARE(pair.received(expected.size()), expected);
}

// CONNECTED maps to connected, and RECONNECTING or CONNECTING to connecting. Names are matched
// case-sensitively and only after the ">STATE:" prefix; WAIT, EXITING and the other notices give
// nothing.
void TestOpenVpnManagement::notifications_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("events");

    const QStringList none;
    QTest::newRow("connected") << QByteArray(
                                      ">STATE:1797401418,CONNECTED,SUCCESS,10.99.0.2,127.0.0.1,11940,,\r\n")
                               << QStringList{"connected"};
    QTest::newRow("reconnecting")
        << QByteArray(">STATE:1797401418,RECONNECTING,server-pushed-connection-reset,,,,,\r\n")
        << QStringList{"connecting"};
    QTest::newRow("connecting") << QByteArray(">STATE:1797401418,CONNECTING,,,,,,\r\n")
                                << QStringList{"connecting"};
    QTest::newRow("wait") << QByteArray(">STATE:1797401418,WAIT,,,,,,\r\n") << none;
    QTest::newRow("exiting") << QByteArray(">STATE:1797401426,EXITING,auth-failure,,,,,\r\n") << none;
    QTest::newRow("state reply without prefix")
        << QByteArray("1797401418,CONNECTED,SUCCESS,10.99.0.2,,,,\r\nEND\r\n") << none;
    // BYTECOUNT needs exactly two comma-separated fields. A field that is not a number counts as
    // 0, and counts beyond 32 bits, such as 8589934592, stay whole.
    QTest::newRow("bytecount") << QByteArray(">BYTECOUNT:100,200\r\n") << QStringList{"transfer 100 200"};
    QTest::newRow("bytecount one count") << QByteArray(">BYTECOUNT:100\r\n") << none;
    QTest::newRow("bytecount three pieces") << QByteArray(">BYTECOUNT:1:2,3\r\n") << none;
    QTest::newRow("bytecount not a number")
        << QByteArray(">BYTECOUNT:abc,5\r\n") << QStringList{"transfer 0 5"};
    QTest::newRow("bytecount beyond 32 bits")
        << QByteArray(">BYTECOUNT:8589934592,1\r\n") << QStringList{"transfer 8589934592 1"};
    // Only "5,6" before the NUL is read; 19 is the full length including the NUL and the CRLF.
    QTest::newRow("text after NUL ignored")
        << QByteArray(">BYTECOUNT:5,6\0,7\r\n", 19) << QStringList{"transfer 5 6"};
    QTest::newRow("verification failed")
        << QByteArray(">PASSWORD:Verification Failed: 'Auth'\r\n") << QStringList{"failed"};
    QTest::newRow("hold, info, success, fatal")
        << QByteArray(">HOLD:Waiting for hold release:0\r\n"
                      ">INFO:OpenVPN Management Interface Version 5\r\n"
                      "SUCCESS: hold release succeeded\r\n"
                      ">FATAL:WARNING: Failed running command\r\n")
        << none;
    QTest::newRow("lower-case state is not a state") << QByteArray(">STATE:1,connected,success,\r\n") << none;
    // Four lines in one write give three events in order, since the WAIT line gives none.
    QTest::newRow("several lines in one chunk, in order")
        << QByteArray(
               ">STATE:1,WAIT,,,,,,\r\n>STATE:1,RECONNECTING,x,,\r\n>STATE:1,CONNECTED,SUCCESS,10.0.0.2,,\r\n"
               ">BYTECOUNT:1,2\r\n")
        << QStringList{"connecting", "connected", "transfer 1 2"};
}

void TestOpenVpnManagement::notifications()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, events);
    ManagementPair pair(QStringLiteral("alice"), QStringLiteral("secret"));
    QCOMPARE(pair.eventsFor(lines), events);
}

// A line without its CRLF is not parsed: the first half gives nothing after 100 ms, and the rest
// completes a single connected event.
void TestOpenVpnManagement::partialLineWaitsForItsEnd()
{
    ManagementPair pair(QStringLiteral("alice"), QStringLiteral("secret"));
    pair.openvpn->write(">STATE:1,CONNECTED,SUC");
    pair.openvpn->flush();
    QTest::qWait(100);
    QVERIFY(pair.events.isEmpty());
    QCOMPARE(pair.eventsFor("CESS,10.0.0.2,,\r\n"), QStringList{"connected"});
}

// Each credential is sent in double quotes, with each backslash and quote escaped by a backslash.
// The four characters a, backslash, quote, b become a, two backslashes, backslash and quote, b.
// Non-ASCII text goes in the local 8-bit encoding.
void TestOpenVpnManagement::credentials_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("plain") << "alice"
                           << "secret" << QByteArray("username Auth \"alice\"\npassword Auth \"secret\"\n");
    QTest::newRow("space, quote, backslash")
        << "alice"
        << "pa ss\"w\\rd" << QByteArray("username Auth \"alice\"\npassword Auth \"pa ss\\\"w\\\\rd\"\n");
    QTest::newRow("backslash before quote")
        << "a\\\"b"
        << "x" << QByteArray("username Auth \"a\\\\\\\"b\"\npassword Auth \"x\"\n");
    QTest::newRow("quote in user name")
        << "al\"ice@example.test"
        << "x" << QByteArray("username Auth \"al\\\"ice@example.test\"\npassword Auth \"x\"\n");
    QTest::newRow("empty") << ""
                           << "" << QByteArray("username Auth \"\"\npassword Auth \"\"\n");
    QTest::newRow("non-ASCII in local encoding")
        << QString::fromUtf8("j\xc3\xbcrgen") << "x"
        << QByteArray("username Auth \"") + QString::fromUtf8("j\xc3\xbcrgen").toLocal8Bit() +
               QByteArray("\"\npassword Auth \"x\"\n");
}

// The request raises no event; the reply is the user name line then the password line, compared
// byte for byte.
void TestOpenVpnManagement::credentials()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QByteArray, sent);
    ManagementPair pair(username, password);
    QVERIFY(pair.eventsFor(">PASSWORD:Need 'Auth' username/password\r\n").isEmpty());
    QCOMPARE(pair.received(sent.size()), sent);
}

// Each request gets its own full reply, so two requests yield the answer twice.
void TestOpenVpnManagement::everyRequestIsAnswered()
{
    // OpenVPN asks again after a restart pushed by the server.
    ManagementPair pair(QStringLiteral("alice"), QStringLiteral("secret"));
    const QByteArray request = ">PASSWORD:Need 'Auth' username/password\r\n";
    pair.eventsFor(request + ">STATE:1,RECONNECTING,server-pushed-connection-reset,,,,,\r\n" + request);
    const QByteArray answer = "username Auth \"alice\"\npassword Auth \"secret\"\n";
    QCOMPARE(pair.received(2 * answer.size()), answer + answer);
}

// Each row puts an LF, CR or NUL that isSendable rejects into the user name or the password.
void TestOpenVpnManagement::unsendableCredentialsNeverReachTheChannel_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("line feed in password") << "alice"
                                           << "x\"\nsignal SIGTERM\n";
    QTest::newRow("carriage return in user name") << "alice\rhold"
                                                  << "x";
    QTest::newRow("NUL in password") << "alice" << QString::fromLatin1("x\0y", 3);
}

// If either value cannot be sent, the request yields only the failed event and nothing is written
// back; received(0) waits its 50 ms to catch a late byte.
void TestOpenVpnManagement::unsendableCredentialsNeverReachTheChannel()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QVERIFY(!OpenVpnManagement::isSendable(username) || !OpenVpnManagement::isSendable(password));
    ManagementPair pair(username, password);
    QCOMPARE(pair.eventsFor(">PASSWORD:Need 'Auth' username/password\r\n"), QStringList{"failed"});
    QCOMPARE(pair.received(0), QByteArray());
}

QTEST_MAIN(TestOpenVpnManagement)
#include "test_openvpnmanagement.moc"
