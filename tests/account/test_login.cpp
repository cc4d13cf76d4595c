/*
 * Drives the login window through WindowHarness against a local development service or a
 * CannedPeer with scripted answers, and checks the requests it sends and the state it leaves
 * behind. Each test fills the username and password fields and clicks the login button. The checks
 * that follow run right after that click returns, so they rely on the request having already ended
 * by then. The tests then inspect the form fields sent, the notices shown, the page indices, the
 * main store, and the credentials held by the OpenConnectConnection and Config singletons. Other
 * cases cover restart restore, list replacement, secret-free debug output, nested requests and the
 * loader spinner.
 */
#include "account/config.h"
#include "account/credentialscrambler.h"
#include "vpn/openconnectconnection.h"

#include "tests/account/cannedpeer.h"
#include "tests/account/windowharness.h"
#include "tests/support/devservice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using Travine::OpenConnectConnection;
using Travine::Testing::CannedPeer;
using Travine::Testing::DevService;
using Travine::Testing::WindowHarness;

namespace {

const QString email = QStringLiteral("ada@example.test");
const QString secret = QStringLiteral("Secr3t pass+1");

// DevService is the real local service, Canned a CannedPeer that answers, Down a port that nothing
// listens on, and Silent a CannedPeer that never answers.
enum class Peer { DevService, Canned, Down, Silent };

// Cuts the machine id at its first NUL byte, or keeps all of it if there is none, so "abc\0"
// becomes "abc". This matches the udid that the login request sends.
QString machineIdText()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    return QString::fromUtf8(id.left(id.indexOf('\0') < 0 ? id.size() : id.indexOf('\0')));
}

// Builds the expected stored server list by copying each server object and adding bundleName. The
// result is serialized with QJsonDocument::toJson, the same way as the bytes stored under
// IPBundle.
QByteArray storedList(const QJsonArray &servers, const QString &bundleName)
{
    QJsonArray withBundle;
    for (const QJsonValue &server : servers) {
        QJsonObject entry = server.toObject();
        entry.insert(QStringLiteral("bundleName"), bundleName);
        withBundle.append(entry);
    }
    return QJsonDocument(withBundle).toJson();
}

// A global, because qInstallMessageHandler accepts only a plain function pointer, which cannot
// capture state.
QStringList messages;
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages.append(text);
}

} // namespace

// Lets the Peer enum travel through QTest data columns as a QVariant.
Q_DECLARE_METATYPE(Peer)

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void emptyFields_data();
    void emptyFields();
    void restartRestoresTheLogin();
    void secondLoginReplacesTheList();
    void debugOutputCarriesNoSecrets();
    void nestedRequestsEndTheirOwnIndicators();
    void spinnerPaintsTheLoader();

private:
    void logIn(WindowHarness &harness, const QString &username, const QString &password);
    std::unique_ptr<DevService> service;
};

void TestLogin::initTestCase()
{
    // Read once by the request frame: the "never answers" case then ends after a second.
    qputenv("TRAVINE_REQUEST_TIMEOUT_MS", "1000");
    // One account is created, with a bundle name that storedList adds to every entry of the
    // accepted list.
    service = std::make_unique<DevService>(Travine::Testing::sampleServers());
    service->addAccount(email, secret, QStringLiteral("Premium Bundle"));
    QVERIFY2(service->start(), qPrintable(service->errorString()));
}

// The fields are set directly and only then clicked, so the window reads both values when the
// login starts.
void TestLogin::logIn(WindowHarness &harness, const QString &username, const QString &password)
{
    harness.widget<QLineEdit>("username")->setText(username);
    harness.widget<QLineEdit>("password")->setText(password);
    QTest::mouseClick(harness.widget<QPushButton>("btnLogin"), Qt::LeftButton);
}

void TestLogin::answers_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<QByteArray>("cannedBody");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("expectedList"); // "IPBundle" after an accepted login
    QTest::addColumn<QString>("expectedNotice");  // ignored when accepted

    // The expected stored form when a login is accepted without a usable server list.
    const QByteArray emptyList = QJsonDocument(QJsonArray()).toJson();
    QTest::newRow("accepted") << Peer::DevService << QByteArray() << secret << true
                              << storedList(Travine::Testing::sampleServers(),
                                            QStringLiteral("Premium Bundle"))
                              << QString();
    QTest::newRow("refused with message")
        << Peer::DevService << QByteArray() << QStringLiteral("wrong") << false << QByteArray()
        << QStringLiteral("The password is incorrect.");
    QTest::newRow("code as string") << Peer::Canned
                                    << QByteArray(R"({"response_code":"1","message":"Try again later"})")
                                    << secret << false << QByteArray() << QStringLiteral("Try again later");
    // Wrongly typed account fields do not refuse the login; the server list is stored exactly as
    // sent, with no bundleName added.
    QTest::newRow("account keys missing or mistyped")
        << Peer::Canned
        << QByteArray(R"({"response_code":1,"user_type":"2","notice":5,"expire_in_days":"x",)"
                      R"("ip_bundle":[{"ip_id":5,"ipName":"Lone","ip":"10.9.9.9","type":1}]})")
        << secret << true
        << QJsonDocument(
               QJsonArray{QJsonObject{{"ip_id", 5}, {"ipName", "Lone"}, {"ip", "10.9.9.9"}, {"type", 1}}})
               .toJson()
        << QString();
    // A missing or non-array ip_bundle is still accepted, and an empty JSON array is stored.
    QTest::newRow("no ip_bundle") << Peer::Canned << QByteArray(R"({"response_code":1})") << secret << true
                                  << emptyList << QString();
    QTest::newRow("ip_bundle not an array")
        << Peer::Canned << QByteArray(R"({"response_code":1,"ip_bundle":{}})") << secret << true << emptyList
        << QString();
    QTest::newRow("not JSON") << Peer::Canned << QByteArray("<html>Bad gateway</html>") << secret << false
                              << QByteArray() << QString();
    // The expected notice text includes the operating system's reason for the failed connection.
    QTest::newRow("service down") << Peer::Down << QByteArray() << secret << false << QByteArray()
                                  << QStringLiteral("The service could not be reached: Connection refused");
    // One second comes from the 1000 ms timeout set in initTestCase.
    QTest::newRow("never answers") << Peer::Silent << QByteArray() << secret << false << QByteArray()
                                   << QStringLiteral(
                                          "The service could not be reached: no answer within 1 s");
}

void TestLogin::answers()
{
    QFETCH(Peer, peer);
    QFETCH(QByteArray, cannedBody);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, expectedList);
    QFETCH(QString, expectedNotice);

    CannedPeer canned;
    // The peer always listens, even for rows that use the development service or a closed port, so
    // its request count can be checked for the canned rows.
    QVERIFY(canned.listen());
    canned.setAnswer(QStringLiteral("/login"), cannedBody,
                     peer == Peer::Silent ? CannedPeer::Mode::Silent : CannedPeer::Mode::Answer);
    QString baseUrl = peer == Peer::DevService ? service->baseUrl() : canned.baseUrl();
    QTcpServer closed;
    if (peer == Peer::Down) {
        // Listening and then closing gives a localhost port that is known to be free, so
        // connecting to it is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        baseUrl =
            QStringLiteral("http://127.0.0.1:%1%2").arg(closed.serverPort()).arg(DevService::apiBasePath);
        closed.close();
    }
    // Only requests made during this row are counted.
    service->clearRequests();
    WindowHarness harness(baseUrl);
    logIn(harness, email, password);

    // Whatever the outcome, the loader must be hidden and the login button usable again.
    QVERIFY(harness.widget<QPushButton>("btnLoginLoder")->isHidden());
    QVERIFY(harness.widget<QPushButton>("btnLogin")->isEnabled());
    if (peer == Peer::DevService) {
        const auto requests = service->requests(QStringLiteral("/login"));
        QCOMPARE(requests.size(), 1);
        // The field names are checked in the order they are sent, and the form must be
        // URL-encoded.
        QCOMPARE(requests[0].fieldNames(), QStringList({"username", "pass", "udid", "device_type"}));
        QCOMPARE(requests[0].field("username"), email);
        QCOMPARE(requests[0].field("pass"), password);
        QCOMPARE(requests[0].field("udid"), machineIdText());
        QCOMPARE(requests[0].field("device_type"), QStringLiteral("3"));
        QCOMPARE(requests[0].contentType, QStringLiteral("application/x-www-form-urlencoded"));
    } else if (peer != Peer::Down) {
        // Down sends nothing that can be counted, so it is left out.
        QCOMPARE(canned.count(QStringLiteral("/login")), 1);
    }

    if (accepted) {
        QVERIFY2(harness.notices().isEmpty(), qPrintable(harness.notices().join('|')));
        QCOMPARE(harness.leftPage(), 2);
        QCOMPARE(harness.rightPage(), 1);
        QCOMPARE(harness.widget<QLabel>("lblUserName")->text(), email);
        QCOMPARE(harness.mainStore("AutoLogin").toBool(), true);
        QCOMPARE(harness.mainStore("IPBundle").toByteArray(), expectedList);
        QCOMPARE(OpenConnectConnection::instance()->username(), email);
        QCOMPARE(OpenConnectConnection::instance()->password(), password);
        auto config = Travine::Config::instance();
        // Reloading Config from disk confirms that the credentials reached the store, not only
        // memory.
        config->load();
        QCOMPARE(config->username(), email);
        QCOMPARE(config->password(), password);
    } else {
        QCOMPARE(harness.notices(), QStringList{expectedNotice});
        QCOMPARE(harness.leftPage(), 0); // a fresh window starts on the welcome page and stays
        QVERIFY(!harness.mainStore("AutoLogin").toBool());
        // A refused login must write no scrambled user name and no server list.
        QVERIFY(!harness.mainStore("ServerHash").isValid());
        QVERIFY(!harness.mainStore("IPBundle").isValid());
        // The typed password stays in place so the user can correct it.
        QCOMPARE(harness.widget<QLineEdit>("password")->text(), password);
    }
    // Closes the notices that were collected, so none of them carry over into the next data row.
    harness.closeNotices();
}

void TestLogin::emptyFields_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    // An empty field blocks the request before anything is sent.
    QTest::newRow("both empty") << QString() << QString() << false;
    QTest::newRow("password empty") << email << QString() << false;
    QTest::newRow("username empty") << QString() << secret << false;
    // Whitespace counts as text and is sent unchanged, without trimming.
    QTest::newRow("blank password is text") << email << QStringLiteral(" ") << true;
    QTest::newRow("blank username is text, sent as typed") << QStringLiteral(" ada ") << secret << true;
}

void TestLogin::emptyFields()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, sent);

    service->clearRequests();
    WindowHarness harness(service->baseUrl());
    logIn(harness, username, password);
    const auto requests = service->requests(QStringLiteral("/login"));
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(requests[0].field("username"), username);
        QCOMPARE(requests[0].field("pass"), password);
    } else {
        QCOMPARE(harness.notices(), QStringList{QStringLiteral("Username/Password can't be Empty!")});
    }
    harness.closeNotices();
}

void TestLogin::restartRestoresTheLogin()
{
    WindowHarness harness(service->baseUrl());
    logIn(harness, email, secret);
    QCOMPARE(harness.leftPage(), 2);

    // Clearing the connection's credentials means that, after restart, they can only have come
    // back from the store.
    OpenConnectConnection::instance()->setUsername(QString());
    OpenConnectConnection::instance()->setPassword(QString());
    service->clearRequests();
    harness.restart();
    // Restoring makes no login request; the saved state alone brings back the logged-in pages.
    QCOMPARE(service->requests(QStringLiteral("/login")).size(), 0);
    QCOMPARE(harness.leftPage(), 2);
    QCOMPARE(harness.rightPage(), 1);
    QCOMPARE(harness.widget<QLabel>("lblUserName")->text(), email);
    QCOMPARE(OpenConnectConnection::instance()->username(), email);
    QCOMPARE(OpenConnectConnection::instance()->password(), secret);
    QCOMPARE(harness.mainStore("AutoLogin").toBool(), true);
    QVERIFY(harness.notices().isEmpty());
}

void TestLogin::secondLoginReplacesTheList()
{
    CannedPeer canned;
    QVERIFY(canned.listen());
    WindowHarness harness(canned.baseUrl());
    canned.setAnswer(
        QStringLiteral("/login"),
        R"({"response_code":1,"ip_bundle":[{"ip_id":1,"ipName":"First","ip":"10.0.0.1","type":1}]})");
    logIn(harness, email, secret);
    QVERIFY(harness.mainStore("IPBundle").toByteArray().contains("First"));

    canned.setAnswer(
        QStringLiteral("/login"),
        R"({"response_code":1,"ip_bundle":[{"ip_id":2,"ipName":"Second","ip":"10.0.0.2","type":1}]})");
    // The second accepted login replaces the server list rather than merging it, and also updates
    // the label and the connection's password.
    logIn(harness, QStringLiteral("other@example.test"), QStringLiteral("other"));
    const QByteArray list = harness.mainStore("IPBundle").toByteArray();
    QVERIFY(list.contains("Second"));
    QVERIFY(!list.contains("First"));
    QCOMPARE(harness.widget<QLabel>("lblUserName")->text(), QStringLiteral("other@example.test"));
    QCOMPARE(OpenConnectConnection::instance()->password(), QStringLiteral("other"));
}

void TestLogin::debugOutputCarriesNoSecrets()
{
    WindowHarness harness(service->baseUrl());
    messages.clear();
    // The previous handler is put back after both the login and the restart, so messages from both
    // are collected.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    logIn(harness, email, secret);
    harness.restart();
    qInstallMessageHandler(previous);

    QCOMPARE(harness.leftPage(), 2);
    const QString all = messages.join('\n');
    // These markers prove that logging happened and that a value was elided, so the absence checks
    // below are meaningful.
    QVERIFY2(all.contains(QStringLiteral("rootObject:::")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("<elided>")));
    // The plain password, its Base64 form, the stored forms of both credentials and one fixed text
    // must all be missing from the output.
    const QStringList secrets{secret, QString::fromLatin1(secret.toUtf8().toBase64()),
                              Travine::scrambleCredential(secret, QStringLiteral("Tr4v1")),
                              Travine::scrambleCredential(email, QStringLiteral("Tr4v1")),
                              QStringLiteral("Y2xpZW50CmRldiB0dW4K")};
    for (const QString &text : secrets)
        QVERIFY2(!all.contains(text), qPrintable(text));
}

// A reset request started while the login waits runs inside that wait and ends its own indicator.
void TestLogin::nestedRequestsEndTheirOwnIndicators()
{
    CannedPeer canned;
    QVERIFY(canned.listen());
    canned.setAnswer(QStringLiteral("/login"), R"({"response_code":0,"message":"Held back"})",
                     CannedPeer::Mode::Hold);
    canned.setAnswer(QStringLiteral("/reset-password-token-request"), R"({"response_code":1})");
    WindowHarness harness(canned.baseUrl());
    auto *loginLoader = harness.widget<QPushButton>("btnLoginLoder");
    auto *login = harness.widget<QPushButton>("btnLogin");
    auto *resetLoader = harness.widget<QPushButton>("btnResetPasswordLoader");
    auto *sendEmail = harness.widget<QPushButton>("btnSendEmail");
    harness.widget<QLineEdit>("lineEditResetPasswordEmail")->setText(email);

    bool innerDone = false;
    bool resetBusyDuringInner = false;
    bool loginBusyAfterInner = false;
    bool resetIdleAfterInner = false;
    // Results are recorded in flags from inside the nested calls and asserted only after logIn has
    // returned.
    connect(&canned, &CannedPeer::requestReceived, this, [&](const QString &endpoint) {
        if (endpoint != QLatin1String("/login"))
            return;
        // A zero timer fires while the login is still waiting. Its click then starts the reset and
        // waits inside that wait.
        QTimer::singleShot(0, this, [&] {
            // Runs inside the reset's wait.
            QTimer::singleShot(
                0, this, [&] { resetBusyDuringInner = !resetLoader->isHidden() && !sendEmail->isEnabled(); });
            sendEmail->click();
            innerDone = true;
            // After the reset has ended, the login, which started first, must still show its own
            // loader.
            loginBusyAfterInner = !loginLoader->isHidden() && !login->isEnabled();
            resetIdleAfterInner = resetLoader->isHidden() && sendEmail->isEnabled();
            // Releasing the held login lets the outer wait end with the "Held back" answer.
            canned.release();
        });
    });
    logIn(harness, email, secret);

    QVERIFY(innerDone);
    QVERIFY(resetBusyDuringInner);
    QVERIFY(loginBusyAfterInner);
    QVERIFY(resetIdleAfterInner);
    // The login's later refusal keeps the page that the reset's success switched to.
    QCOMPARE(harness.leftPage(), 8); // the reset's success page
    QVERIFY(loginLoader->isHidden());
    QVERIFY(login->isEnabled());
    // Only the login's refusal produces a notice; the successful reset shows none.
    QCOMPARE(harness.notices(), QStringList{QStringLiteral("Held back")});
    harness.closeNotices();
}

// While a request waits, the loader shows spinner frames as a 29 x 29 icon instead of its text.
void TestLogin::spinnerPaintsTheLoader()
{
    CannedPeer canned;
    QVERIFY(canned.listen());
    canned.setAnswer(QStringLiteral("/login"), R"({"response_code":0,"message":"Held back"})",
                     CannedPeer::Mode::Hold);
    WindowHarness harness(canned.baseUrl());
    auto *loader = harness.widget<QPushButton>("btnLoginLoder");

    bool painted = false;
    // Polling starts only once the request arrives. It checks every 10 ms for the spinner and
    // gives up after 5000 ms.
    QTimer poll;
    QElapsedTimer clock;
    connect(&poll, &QTimer::timeout, this, [&] {
        painted = !loader->isHidden() && !loader->icon().isNull() && loader->iconSize() == QSize(29, 29) &&
                  loader->text().isEmpty();
        if (painted || clock.hasExpired(5000)) {
            poll.stop();
            // The held request is released whether or not the spinner was seen, so logIn always
            // returns.
            canned.release();
        }
    });
    connect(&canned, &CannedPeer::requestReceived, this, [&] {
        clock.start();
        poll.start(10);
    });
    QList<int> loaderChildren;
    // Two logins in a row show whether a second request adds another child object to the loader.
    for (int attempt = 0; attempt < 2; ++attempt) {
        painted = false;
        logIn(harness, email, secret);
        QVERIFY(painted);
        QVERIFY(loader->isHidden());
        loaderChildren.append(loader->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).size());
    }
    // However many requests it has shown, the loader has one painter.
    QCOMPARE(loaderChildren[1], loaderChildren[0]);
    harness.closeNotices();
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
