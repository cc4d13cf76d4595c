/*
 * Writes each candidate INI text to a file in a temporary folder and passes that file to
 * Deployment::load. Each row's expected error phrase decides whether the file must be accepted or
 * rejected. A rejection's message must contain both that phrase and the file's path. For an
 * accepted file, the portal URL and credential key must be visible through Deployment::current().
 */
#include "common/deployment.h"

#include <QTemporaryDir>
#include <QtTest>

using Travine::Deployment;

class TestDeployment : public QObject
{
    Q_OBJECT
private slots:
    void files_data();
    void files();
    void missingFile();
};

void TestDeployment::files_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expectedError"); // empty: accepted

    // Shared tail of the accepted files; each row puts its own api_base_url line in front of it.
    const QString good = QStringLiteral("portal_url=https://portal.test\nprivacy_url=https://privacy.test\n"
                                        "credential_key=abcde\n");
    QTest::newRow("https") << "[deployment]\napi_base_url=https://api.test/x\n" + good << QString();
    // Plain http is accepted for a loopback address or for localhost, and rejected for any other
    // host.
    QTest::newRow("http loopback") << "[deployment]\napi_base_url=http://127.0.0.1:9/x\n" + good << QString();
    QTest::newRow("http localhost") << "[deployment]\napi_base_url=http://localhost:9/x\n" + good << QString();
    QTest::newRow("http remote") << "[deployment]\napi_base_url=http://api.test/x\n" + good
                                 << QStringLiteral("must use https");
    QTest::newRow("no base url") << "[deployment]\n" + good << QStringLiteral("api_base_url is missing");
    // A key written above the deployment group header counts as missing, so the values must sit
    // inside that group.
    QTest::newRow("outside group") << "api_base_url=https://api.test/x\n" + good
                                   << QStringLiteral("api_base_url is missing");
    // This credential key has three characters, while the key in good has five.
    QTest::newRow("short key") << QStringLiteral("[deployment]\napi_base_url=https://a.test\nportal_url=p\n"
                                                 "privacy_url=q\ncredential_key=abc\n")
                               << QStringLiteral("exactly five ASCII");
}

void TestDeployment::files()
{
    QFETCH(QString, content);
    QFETCH(QString, expectedError);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("travinevpn.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.toUtf8());
    file.close();

    QString error;
    // load returns the outcome and fills error; on success current() reflects the file just
    // loaded.
    const bool loaded = Deployment::load(path, &error);
    QCOMPARE(loaded, expectedError.isEmpty());
    if (loaded) {
        QCOMPARE(Deployment::current().portalUrl(), QStringLiteral("https://portal.test"));
        QCOMPARE(Deployment::current().credentialKey(), QStringLiteral("abcde"));
    } else {
        QVERIFY2(error.contains(expectedError), qPrintable(error));
        // Every rejection must name the file it came from.
        QVERIFY(error.contains(path));
    }
}

void TestDeployment::missingFile()
{
    QString error;
    // A path that cannot exist; the message must say the file is missing.
    QVERIFY(!Deployment::load(QStringLiteral("/nonexistent/travinevpn.ini"), &error));
    QVERIFY(error.contains(QStringLiteral("missing")));
}

QTEST_GUILESS_MAIN(TestDeployment)
#include "test_deployment.moc"
