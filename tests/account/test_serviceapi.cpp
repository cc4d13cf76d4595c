/*
 * Exercises ServiceApi against two local peers. DevService is started once for the whole class; it
 * records each request and keeps accounts. CannedPeer replies per path with a fixed body and
 * status, or stays silent. The form tests check both the bytes encodeForm produces and what the
 * service decodes from them. The answer tests check how send turns each body and status into a
 * ServiceAnswer, and the transport tests check refused connections and timeouts. Every test that
 * reads recorded requests clears them first, so its counts cover only its own call.
 */
#include "account/serviceapi.h"

#include "tests/account/cannedpeer.h"
#include "tests/support/devservice.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QtTest>

using Travine::ServiceAnswer;
using Travine::ServiceApi;
using Travine::Testing::CannedPeer;
using Travine::Testing::DevService;

class TestServiceApi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formAsTheServiceDecodesIt_data();
    void formAsTheServiceDecodesIt();
    void formKeepsItemOrder();
    void getHasNoBodyButTheHeader();
    void answers_data();
    void answers();
    void transportFailures_data();
    void transportFailures();
    void logElidesServerConfigurations();

private:
    // Shared by all tests. It is started in initTestCase, and each test that inspects its recorded
    // requests clears them first.
    DevService service;
};

void TestServiceApi::initTestCase()
{
    // Every form test needs the service, so a failed start stops the whole class and reports the
    // service's own error text.
    QVERIFY2(service.start(), qPrintable(service.errorString()));
}

void TestServiceApi::formAsTheServiceDecodesIt_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("onTheWire");

    // The expected encodings follow a few rules. A space becomes %20 and never '+', and '+' itself
    // becomes %2B so it cannot be read back as a space. '&' and '=' are escaped so a value cannot
    // split or end a field. '%' becomes %25 even before hex digits, so "50%41" cannot turn into
    // "50A". '#' is escaped while '?' is left as it is. Control characters and the UTF-8 bytes of
    // non-ASCII characters are percent-encoded.
    QTest::newRow("blanks") << QStringLiteral(" a b ") << QByteArray("%20a%20b%20");
    QTest::newRow("plus") << QStringLiteral("a+b++") << QByteArray("a%2Bb%2B%2B");
    QTest::newRow("ampersand and equals") << QStringLiteral("a&b=c") << QByteArray("a%26b%3Dc");
    QTest::newRow("non-ascii") << QStringLiteral("grüße€") << QByteArray("gr%C3%BC%C3%9Fe%E2%82%AC");
    QTest::newRow("percent before hex digits") << QStringLiteral("50%41") << QByteArray("50%2541");
    QTest::newRow("lone percent") << QStringLiteral("100%") << QByteArray("100%25");
    QTest::newRow("hash and query") << QStringLiteral("#?") << QByteArray("%23?");
    QTest::newRow("control characters") << QStringLiteral("\t\n") << QByteArray("%09%0A");
    // An empty value still produces the field name, so the body is "username=&pass=x".
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestServiceApi::formAsTheServiceDecodesIt()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, onTheWire);

    // Clearing first makes the single-request count below cover only this data row.
    service.clearRequests();
    const QUrlQuery form =
        ServiceApi::form({{QStringLiteral("username"), value}, {QStringLiteral("pass"), "x"}});
    // The encoded bytes are checked before anything is sent, so an encoder fault shows up apart
    // from a transport fault.
    QCOMPARE(ServiceApi::encodeForm(form), "username=" + onTheWire + "&pass=x");

    QNetworkAccessManager manager;
    const ServiceAnswer answer =
        ServiceApi::send(manager, service.baseUrl(), QStringLiteral("/login"), &form);
    QVERIFY(answer.transportError.isEmpty());
    const auto requests = service.requests(QStringLiteral("/login"));
    QCOMPARE(requests.size(), 1);
    // The body must arrive unchanged, and the service's own form decoder must give back the
    // original string, which proves the encoding round-trips.
    QCOMPARE(requests[0].body, "username=" + onTheWire + "&pass=x");
    QCOMPARE(requests[0].field(QStringLiteral("username")), value);
}

void TestServiceApi::formKeepsItemOrder()
{
    service.clearRequests();
    // Items keep the order they are given in the body. '@' and ':' stay literal, while the space
    // in "p w" and the '+' in "+05:45" are escaped.
    const QUrlQuery form =
        ServiceApi::form({{QStringLiteral("username"), QStringLiteral("a@b.test")},
                          {QStringLiteral("password"), QStringLiteral("p w")},
                          {QStringLiteral("password_confirmation"), QStringLiteral("p w")},
                          {QStringLiteral("country"), QStringLiteral("+05:45")},
                          {QStringLiteral("enable_email_verification"), QStringLiteral("0")}});
    QNetworkAccessManager manager;
    const ServiceAnswer answer =
        ServiceApi::send(manager, service.baseUrl(), QStringLiteral("/sign-up"), &form);
    // A responseCode of 1 comes from the service accepting the sign-up. hasAccount below confirms
    // the form was decoded into a real account.
    QCOMPARE(answer.responseCode, 1);
    const auto requests = service.requests(QStringLiteral("/sign-up"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("POST"));
    QCOMPARE(requests[0].contentType, QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(requests[0].body, QByteArray("username=a@b.test&password=p%20w&password_confirmation=p%20w"
                                          "&country=%2B05:45&enable_email_verification=0"));
    QVERIFY(service.hasAccount(QStringLiteral("a@b.test")));
}

void TestServiceApi::getHasNoBodyButTheHeader()
{
    service.clearRequests();
    QNetworkAccessManager manager;
    // A null form makes send issue a GET.
    const ServiceAnswer answer =
        ServiceApi::send(manager, service.baseUrl(), QStringLiteral("/get_ip_details"), nullptr);
    QCOMPARE(answer.object.value("ip_details").toObject().value("ip").toString(),
             QStringLiteral("127.0.0.1"));
    const auto requests = service.requests(QStringLiteral("/get_ip_details"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QStringLiteral("GET"));
    // The form content type is sent even though the GET carries no body.
    QCOMPARE(requests[0].contentType, QStringLiteral("application/x-www-form-urlencoded"));
    QVERIFY(requests[0].body.isEmpty());
}

void TestServiceApi::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isObject");

    // responseCode is taken only when response_code is a whole JSON number, so "1" as a string and
    // 1.5 both give 0. message is taken only when it is a JSON string. A body that is not a JSON
    // object (an array, HTML, truncated or empty) leaves object empty and the code at 0. A 500
    // status with a valid body is still parsed.
    QTest::newRow("accepted") << QByteArray(R"({"response_code":1,"message":"ok"})") << 200 << 1 << "ok"
                              << true;
    QTest::newRow("refused") << QByteArray(R"({"response_code":0,"message":"No way"})") << 200 << 0
                             << "No way" << true;
    QTest::newRow("code as string") << QByteArray(R"({"response_code":"1","message":"m"})") << 200 << 0 << "m"
                                    << true;
    QTest::newRow("code not whole") << QByteArray(R"({"response_code":1.5})") << 200 << 0 << QString()
                                    << true;
    QTest::newRow("no code") << QByteArray(R"({"message":"m"})") << 200 << 0 << "m" << true;
    QTest::newRow("message not a string")
        << QByteArray(R"({"response_code":2,"message":7})") << 200 << 2 << QString() << true;
    QTest::newRow("array") << QByteArray(R"([{"response_code":1}])") << 200 << 0 << QString() << false;
    QTest::newRow("html") << QByteArray("<html>oops</html>") << 200 << 0 << QString() << false;
    QTest::newRow("truncated") << QByteArray(R"({"response_code":1,"mess)") << 200 << 0 << QString() << false;
    QTest::newRow("empty") << QByteArray() << 200 << 0 << QString() << false;
    QTest::newRow("error status, body counts")
        << QByteArray(R"({"response_code":1})") << 500 << 1 << QString() << true;
}

void TestServiceApi::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, isObject);

    // A fresh peer for each row, so a canned answer never leaks into the next row.
    CannedPeer peer;
    QVERIFY(peer.listen());
    peer.setAnswer(QStringLiteral("/login"), body, CannedPeer::Mode::Answer, status);
    const QUrlQuery form = ServiceApi::form({{QStringLiteral("username"), QStringLiteral("u")}});
    QNetworkAccessManager manager;
    const ServiceAnswer answer = ServiceApi::send(manager, peer.baseUrl(), QStringLiteral("/login"), &form);
    // The raw body is kept verbatim whether or not it parsed.
    QCOMPARE(answer.body, body);
    QCOMPARE(answer.responseCode, code);
    QCOMPARE(answer.message, message);
    QCOMPARE(!answer.object.isEmpty(), isObject);
    // None of these rows counts as a transport failure, not even the 500 status.
    QVERIFY(answer.transportError.isEmpty());
    QVERIFY(answer.errorName.isEmpty());
}

void TestServiceApi::transportFailures_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("nobody listens") << false << "ConnectionRefusedError"
                                    << "refused";
    QTest::newRow("never answers") << true << "OperationCanceledError"
                                   << "no answer within 0.3 s";
}

void TestServiceApi::transportFailures()
{
    QFETCH(bool, listening);
    QFETCH(QString, errorName);
    QFETCH(QString, errorText);

    CannedPeer peer;
    QVERIFY(peer.listen());
    // In silent mode the peer accepts the connection but never replies, which drives the timeout
    // row.
    peer.setAnswer(QStringLiteral("/login"), QByteArray(), CannedPeer::Mode::Silent);
    QString baseUrl = peer.baseUrl();
    if (!listening) {
        // The server takes a free local port and is destroyed at the end of this block. The URL
        // then points at a port with no listener, so the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        baseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(closed.serverPort());
    }
    const QUrlQuery form = ServiceApi::form({{QStringLiteral("username"), QStringLiteral("u")}});
    QNetworkAccessManager manager;
    // The last argument is the timeout in milliseconds. The "never answers" row expects it to be
    // reported as 0.3 s.
    const ServiceAnswer answer = ServiceApi::send(manager, baseUrl, QStringLiteral("/login"), &form, 300);
    // A transport failure leaves code 0 and an empty object. errorName carries the name of the
    // network error enum value.
    QCOMPARE(answer.responseCode, 0);
    QVERIFY(answer.object.isEmpty());
    QCOMPARE(answer.errorName, errorName);
    QVERIFY2(answer.transportError.contains(errorText, Qt::CaseInsensitive),
             qPrintable(answer.transportError));
}

void TestServiceApi::logElidesServerConfigurations()
{
    // config appears three times: as a string at top level, as a string inside a bundle entry, and
    // as an object inside another bundle entry.
    const QJsonObject answer{
        {"response_code", 1},
        {"config", "top"},
        {"ip_bundle", QJsonArray{QJsonObject{{"ip", "10.0.0.1"}, {"config", "Y2xpZW50Cg=="}},
                                 QJsonObject{{"ip", "10.0.0.2"}, {"config", QJsonObject{{"a", 1}}}}}}};
    const QJsonObject logged = ServiceApi::redactedForLog(answer);
    QCOMPARE(logged.value("response_code").toInt(), 1);
    // The value is replaced by "<elided>" whatever its type, including the nested object.
    QCOMPARE(logged.value("config").toString(), QStringLiteral("<elided>"));
    const QJsonArray servers = logged.value("ip_bundle").toArray();
    QCOMPARE(servers.size(), 2);
    // Other fields beside config, such as ip, pass through unchanged.
    QCOMPARE(servers[0].toObject().value("ip").toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(servers[0].toObject().value("config").toString(), QStringLiteral("<elided>"));
    QCOMPARE(servers[1].toObject().value("config").toString(), QStringLiteral("<elided>"));
    // The serialised result is searched for the original config text, to catch it surviving
    // anywhere in the logged JSON.
    QVERIFY(!QJsonDocument(logged).toJson().contains("Y2xpZW50"));
}

// The GUI-less main supplies the QCoreApplication event loop the network calls need, without
// widgets. The moc include is required because a Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestServiceApi)
#include "test_serviceapi.moc"
