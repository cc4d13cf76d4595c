/*
 * Drives the client's main window through WindowHarness against a local development service and
 * checks each account action: sign-up and the time zone text sent with it, password reset, account
 * deletion, logout, the web pages some buttons open, and a full journey from sign-up to deletion.
 * One shared DevService holding two accounts starts in initTestCase, and init clears its recorded
 * requests and the captured URLs before each test row. deletionAsksNothing and wholeJourney start
 * their own DevService, so their deletions leave the shared accounts in place. Opening an https
 * address is routed to captureUrl, so no browser is involved.
 */
#include "account/config.h"
#include "account/credentialscrambler.h"
#include "vpn/openconnectconnection.h"

#include "tests/account/windowharness.h"
#include "tests/support/devservice.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <ctime>

using Travine::Config;
using Travine::Testing::DevService;
using Travine::Testing::WindowHarness;

namespace {
// Key given to scrambleCredential to predict what the window stores under ServerHash and
// ConnectionHash.
const QString key = QStringLiteral("Tr4v1");
const QString email = QStringLiteral("grace@example.test");
// Holds a blank and punctuation, which the form encoding must carry through unchanged.
const QString secret = QStringLiteral("p?>~ word~");
const QString otherEmail = QStringLiteral("taken@example.test");

void setTimeZone(const QByteArray &zone)
{
    // A null value removes TZ so the system default applies again; tzset makes the C time
    // functions take up the change at once.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}
} // namespace

class TestAccountActions : public QObject
{
    Q_OBJECT
public slots:
    void captureUrl(const QUrl &url) { openedUrls.append(url); }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void signUp_data();
    void signUp();
    void utcOffsetText_data();
    void utcOffsetText();
    void passwordReset_data();
    void passwordReset();
    void deletionAsksNothing();
    void refusedDeletionChangesNothing();
    void logoutClearsWhatIsRemembered();
    void webPages_data();
    void webPages();
    void wholeJourney();

private:
    void logIn(WindowHarness &harness, const QString &username, const QString &password);
    void signUpThroughTheWindow(WindowHarness &harness, const QString &typedEmail, const QString &password,
                                const QString &confirmation);

    std::unique_ptr<DevService> service;
    QList<QUrl> openedUrls;
};

void TestAccountActions::initTestCase()
{
    // openUrl calls for https addresses reach captureUrl through the slot name, so each test can
    // check the exact address a button opens.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "captureUrl");
    // The shared service knows two accounts: email with secret for logging in, and otherEmail to
    // provoke the existing-account refusal.
    service = std::make_unique<DevService>(Travine::Testing::sampleServers());
    service->addAccount(email, secret);
    service->addAccount(otherEmail, QStringLiteral("other"));
    QVERIFY2(service->start(), qPrintable(service->errorString()));
}

void TestAccountActions::init()
{
    // Runs before each test row, so requests() and openedUrls hold only what the current row
    // caused.
    service->clearRequests();
    openedUrls.clear();
}

void TestAccountActions::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    setTimeZone(QByteArray());
}

void TestAccountActions::logIn(WindowHarness &harness, const QString &username, const QString &password)
{
    harness.widget<QLineEdit>("username")->setText(username);
    harness.widget<QLineEdit>("password")->setText(password);
    // Callers read the outcome straight after the click, relying on the login having finished by
    // the time it returns.
    QTest::mouseClick(harness.widget<QPushButton>("btnLogin"), Qt::LeftButton);
}

void TestAccountActions::signUpThroughTheWindow(WindowHarness &harness, const QString &typedEmail,
                                                const QString &password, const QString &confirmation)
{
    harness.widget<QPushButton>("btnHomeSignUp")->click();
    // Left page 4 holds the sign-up form.
    QCOMPARE(harness.leftPage(), 4);
    harness.widget<QLineEdit>("registitionEmailLineEdit")->setText(typedEmail);
    harness.widget<QLineEdit>("registitionPasswordLineEdit")->setText(password);
    harness.widget<QLineEdit>("registationConfirmPasswordLineEdit")->setText(confirmation);
    harness.widget<QPushButton>("btnRegitstationSubmit")->click();
}

void TestAccountActions::signUp_data()
{
    QTest::addColumn<QString>("typedEmail");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("sentEmail"); // null: nothing sent
    QTest::addColumn<QString>("notice");    // null: none

    // The client removes every blank inside the address, not only at the ends, while the password,
    // "+" included, is sent as typed.
    QTest::newRow("created, blanks removed")
        << QStringLiteral(" new \t user@example.test ") << QStringLiteral("a+b c") << QStringLiteral("a+b c")
        << QStringLiteral("newuser@example.test") << QString();
    QTest::newRow("existing account")
        << otherEmail << QStringLiteral("x") << QStringLiteral("x") << otherEmail
        << QStringLiteral("An account with this e-mail address already exists.");
    // The client does not compare the two passwords itself; the service refuses and its message is
    // shown.
    QTest::newRow("confirmation differs, both sent")
        << QStringLiteral("mismatch@example.test") << QStringLiteral("one") << QStringLiteral("two")
        << QStringLiteral("mismatch@example.test")
        << QStringLiteral("The password confirmation does not match.");
    // An address of blanks only, like an empty confirmation below, is refused in the window and no
    // request goes out.
    QTest::newRow("e-mail of blanks only")
        << QStringLiteral("   ") << QStringLiteral("x") << QStringLiteral("x") << QString()
        << QStringLiteral("Username/Password can't be Empty!");
    QTest::newRow("no confirmation") << QStringLiteral("a@example.test") << QStringLiteral("x") << QString()
                                     << QString() << QStringLiteral("Username/Password can't be Empty!");
}

void TestAccountActions::signUp()
{
    QFETCH(QString, typedEmail);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, sentEmail);
    QFETCH(QString, notice);

    WindowHarness harness(service->baseUrl());
    signUpThroughTheWindow(harness, typedEmail, password, confirmation);

    const auto requests = service->requests(QStringLiteral("/sign-up"));
    // Whatever the outcome, the loader is hidden again and the submit button enabled again.
    QVERIFY(harness.widget<QPushButton>("btnRegistationLoder")->isHidden());
    QVERIFY(harness.widget<QPushButton>("btnRegitstationSubmit")->isEnabled());
    QCOMPARE(harness.notices(), notice.isNull() ? QStringList() : QStringList{notice});
    if (sentEmail.isNull()) {
        QCOMPARE(requests.size(), 0);
        QVERIFY(!harness.mainStore("ServerHash").isValid());
        QCOMPARE(harness.leftPage(), 4);
        return;
    }
    QCOMPARE(requests.size(), 1);
    // The field names must arrive in exactly this order.
    QCOMPARE(requests[0].fieldNames(), QStringList({"username", "password", "password_confirmation",
                                                    "country", "enable_email_verification"}));
    QCOMPARE(requests[0].field("username"), sentEmail);
    QCOMPARE(requests[0].field("password"), password);
    QCOMPARE(requests[0].field("password_confirmation"), confirmation);
    // The country field carries the local UTC offset text.
    QCOMPARE(requests[0].field("country"), MainWindow::utcOffsetText());
    QCOMPARE(requests[0].field("enable_email_verification"), QStringLiteral("0"));
    // Remembered as typed, whatever the answer; the remembered-login flag untouched.
    QCOMPARE(harness.mainStore("ServerHash").toString(), Travine::scrambleCredential(typedEmail, key));
    QCOMPARE(harness.mainStore("ConnectionHash").toString(), Travine::scrambleCredential(password, key));
    QCOMPARE(harness.mainStore("AutoLogin").toBool(), false);
    // A successful sign-up moves to left page 1; a refusal stays on the form with the typed
    // address kept.
    QCOMPARE(harness.leftPage(), notice.isNull() ? 1 : 4);
    QCOMPARE(harness.widget<QLineEdit>("registitionEmailLineEdit")->text(), typedEmail);
    // On success the blank-free address now exists as an account in the service.
    if (notice.isNull())
        QVERIFY(service->hasAccount(sentEmail));
    harness.closeNotices();
}

void TestAccountActions::utcOffsetText_data()
{
    // Rows cover a quarter-hour offset (Kathmandu), a negative half-hour one (Marquesas) and a
    // POSIX rule string whose standard time is five hours west; summer time, one hour ahead by the
    // POSIX default, gives -04:00.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTC") << QByteArray("UTC") << QStringLiteral("+00:00");
    QTest::newRow("Dhaka") << QByteArray("Asia/Dhaka") << QStringLiteral("+06:00");
    QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu") << QStringLiteral("+05:45");
    QTest::newRow("Panama, five hours west") << QByteArray("America/Panama") << QStringLiteral("-05:00");
    QTest::newRow("Marquesas, half hours west")
        << QByteArray("Pacific/Marquesas") << QStringLiteral("-09:30");
    // Daylight saving time all year round: the summer offset is in force.
    QTest::newRow("daylight saving in force")
        << QByteArray("XST5XDT,J1/0,J365/25") << QStringLiteral("-04:00");
}

void TestAccountActions::utcOffsetText()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, expected);
    setTimeZone(zone);
    QCOMPARE(MainWindow::utcOffsetText(), expected);
    // Restored per row; cleanupTestCase restores TZ as well, in case a failed comparison returned
    // before this line.
    setTimeZone(QByteArray());
}

void TestAccountActions::passwordReset_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("notice");

    // A known address leads to left page 8; the other rows stay on page 5.
    QTest::newRow("known address") << email << true << 8 << QString();
    // The padded address is sent as typed, and the service, matching it as received, finds no
    // account.
    QTest::newRow("blanks are sent too")
        << QStringLiteral(" %1 ").arg(email) << true << 5
        << QStringLiteral("No account is registered with this e-mail address.");
    // An empty address is refused in the window and nothing is sent.
    QTest::newRow("empty") << QString() << false << 5 << QStringLiteral("Username can't be Empty!");
}

void TestAccountActions::passwordReset()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    QFETCH(int, page);
    QFETCH(QString, notice);

    WindowHarness harness(service->baseUrl());
    // The reset form, left page 5, is reached through the login page's forgotten-password button.
    harness.widget<QPushButton>("btnHomeLogin")->click();
    harness.widget<QPushButton>("btnforgetPassword")->click();
    QCOMPARE(harness.leftPage(), 5);
    harness.widget<QLineEdit>("lineEditResetPasswordEmail")->setText(typed);
    QTest::mouseClick(harness.widget<QPushButton>("btnSendEmail"), Qt::LeftButton);

    const auto requests = service->requests(QStringLiteral("/reset-password-token-request"));
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(requests[0].fieldNames(), QStringList({"username", "verification_type"}));
        // username must match what was typed exactly, padding included.
        QCOMPARE(requests[0].field("username"), typed);
        QCOMPARE(requests[0].field("verification_type"), QStringLiteral("1"));
    }
    QCOMPARE(harness.leftPage(), page);
    QCOMPARE(harness.notices(), notice.isNull() ? QStringList() : QStringList{notice});
    QVERIFY(harness.widget<QPushButton>("btnResetPasswordLoader")->isHidden());
    QVERIFY(harness.widget<QPushButton>("btnSendEmail")->isEnabled());
    harness.closeNotices();
}

void TestAccountActions::deletionAsksNothing()
{
    // A separate service, so deleting this account leaves the shared ones in place.
    DevService own(Travine::Testing::sampleServers(), {{QStringLiteral("leaving@example.test"), secret}});
    QVERIFY2(own.start(), qPrintable(own.errorString()));
    WindowHarness harness(own.baseUrl());
    logIn(harness, QStringLiteral("leaving@example.test"), secret);
    QCOMPARE(harness.leftPage(), 2);

    harness.widget<QPushButton>("btnDeleteAccount")->click();
    // No question was asked: the request went out within the click.
    const auto requests = own.requests(QStringLiteral("/remove-user"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].fieldNames(), QStringList({"username", "pass", "udid"}));
    QCOMPARE(requests[0].field("username"), QStringLiteral("leaving@example.test"));
    QCOMPARE(requests[0].field("pass"), secret);
    // The deletion reuses the udid the client sent with its login.
    QCOMPARE(requests[0].field("udid"), own.requests(QStringLiteral("/login")).at(0).field("udid"));
    QVERIFY(!own.hasAccount(QStringLiteral("leaving@example.test")));
    QVERIFY(harness.notices().isEmpty());
    // After deletion the window is back on the welcome pages, the login is no longer remembered
    // and the stored server list is gone.
    QCOMPARE(harness.leftPage(), 0);
    QCOMPARE(harness.rightPage(), 0);
    QCOMPARE(harness.mainStore("AutoLogin").toBool(), false);
    QVERIFY(!harness.mainStore("IPBundle").isValid());
    QVERIFY(harness.widget<QPushButton>("btnMenuLoader")->isHidden());
    QVERIFY(harness.widget<QPushButton>("btnDeleteAccount")->isEnabled());
}

void TestAccountActions::refusedDeletionChangesNothing()
{
    WindowHarness harness(service->baseUrl());
    logIn(harness, email, secret);
    QCOMPARE(harness.leftPage(), 2);
    // The remembered password no longer matches the account.
    auto config = Config::instance();
    // Changing and saving the password through Config makes the delete request carry a pass the
    // service refuses.
    config->setPassword(QStringLiteral("changed elsewhere"));
    config->save();
    // Kept to check byte for byte that a refused deletion leaves the stored server list untouched.
    const QByteArray list = harness.mainStore("IPBundle").toByteArray();

    harness.widget<QPushButton>("btnDeleteAccount")->click();
    QCOMPARE(harness.notices(), QStringList{QStringLiteral("The password is incorrect.")});
    QVERIFY(service->hasAccount(email));
    QCOMPARE(harness.leftPage(), 2);
    // The remembered login stays on after a refused deletion.
    QCOMPARE(harness.mainStore("AutoLogin").toBool(), true);
    QCOMPARE(harness.mainStore("IPBundle").toByteArray(), list);
    QVERIFY(harness.widget<QPushButton>("btnDeleteAccount")->isEnabled());
    harness.closeNotices();
}

void TestAccountActions::logoutClearsWhatIsRemembered()
{
    WindowHarness harness(service->baseUrl());
    logIn(harness, email, secret);
    QCOMPARE(harness.leftPage(), 2);
    harness.widget<QLineEdit>("editSearch")->setText(QStringLiteral("Tok"));
    {
        QSettings connected(QStringLiteral("connectedIPBundil"), Config::applicationName);
        connected.setValue(QStringLiteral("ipID"), 11);
        connected.setValue(QStringLiteral("config"), QStringLiteral("Y2xpZW50"));
        connected.setValue(QStringLiteral("type"), 1);
        connected.setValue(QStringLiteral("ip"), QStringLiteral("10.81.0.1"));
    }

    harness.widget<QPushButton>("btnLogout_2")->click();

    QCOMPARE(harness.leftPage(), 0);
    QCOMPARE(harness.rightPage(), 0);
    QCOMPARE(harness.widget<QLineEdit>("username")->text(), QString());
    QCOMPARE(harness.widget<QLineEdit>("password")->text(), QString());
    QCOMPARE(harness.widget<QLineEdit>("editSearch")->text(), QString());
    QCOMPARE(harness.widget<QTreeWidget>("treeWidget")->topLevelItemCount(), 0);
    QVERIFY(harness.widget<QPushButton>("btnMenuLoader")->isHidden());
    QVERIFY(harness.notices().isEmpty());

    // Exactly these keys remain: the scrambled credentials stay, and every other key is reset to
    // an empty or zero value, as checked below.
    QCOMPARE(harness.mainStoreKeys(), QStringList({"ActiveServer", "AutoLogin", "ConnectionHash", "Notify",
                                                   "ServerHash", "config", "ip", "ipID", "ipName", "type"}));
    QCOMPARE(harness.mainStore("ServerHash").toString(), Travine::scrambleCredential(email, key));
    QCOMPARE(harness.mainStore("ConnectionHash").toString(), Travine::scrambleCredential(secret, key));
    QCOMPARE(harness.mainStore("ActiveServer").toInt(), 0);
    QCOMPARE(harness.mainStore("Notify").toBool(), false);
    QCOMPARE(harness.mainStore("AutoLogin").toBool(), false);
    QCOMPARE(harness.mainStore("ipID").toInt(), 0);
    QCOMPARE(harness.mainStore("config").toString(), QString());
    QCOMPARE(harness.mainStore("type").toInt(), 0);
    QCOMPARE(harness.mainStore("ip").toString(), QString());
    QCOMPARE(harness.mainStore("ipName").toString(), QString());
    QCOMPARE(harness.connectedStore("ipID").toInt(), 0);
    QCOMPARE(harness.connectedStore("config").toString(), QString());
    QCOMPARE(harness.connectedStore("type").toInt(), 0);
    QCOMPARE(harness.connectedStore("ip").toString(), QString());
    // The settings file must grant no read or write permission to group or others.
    const QFileDevice::Permissions groupOrOther =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(
        QFile::permissions(harness.home.settingsFile(Config::organizationName, Config::applicationName)) &
            groupOrOther,
        QFileDevice::Permissions());

    // Nothing was asked of the service; the next start shows the welcome page.
    QCOMPARE(service->requests(QStringLiteral("/remove-user")).size(), 0);
    // Logout sends nothing to the service, and with AutoLogin off the next start shows the welcome
    // page.
    harness.restart();
    QCOMPARE(harness.leftPage(), 0);
    QCOMPARE(harness.rightPage(), 0);
}

void TestAccountActions::webPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");

    // "grace@example.test" and "p?>~ word~" in Base64, "+" and "=" fill kept, nothing escaped.
    const QString upgrade =
        QStringLiteral("https://portal.example.test/remotelogin?id=Z3JhY2VAZXhhbXBsZS50ZXN0"
                       "&token=cD8+fiB3b3Jkfg==");
    QTest::newRow("upgrade") << QStringLiteral("btnUpgradeNow") << upgrade;
    QTest::newRow("upgrade, second button") << QStringLiteral("btnUpgradeNow_2") << upgrade;
    QTest::newRow("upgrade, tool button") << QStringLiteral("toolButtonUpgrade") << upgrade;
    QTest::newRow("privacy policy") << QStringLiteral("btnPrivacyPolicy")
                                    << QStringLiteral("https://privacy.example.test/file/privacy_policy.pdf");
}

void TestAccountActions::webPages()
{
    QFETCH(QString, button);
    QFETCH(QString, expected);

    WindowHarness harness(service->baseUrl());
    // The upgrade rows expect an address built from this login's email and secret.
    logIn(harness, email, secret);
    harness.widget<QAbstractButton>(qPrintable(button))->click();
    QCOMPARE(openedUrls.size(), 1);
    // FullyEncoded shows any escaped character as a percent sequence, so the comparison also
    // checks what was left unescaped.
    QCOMPARE(openedUrls[0].toString(QUrl::FullyEncoded), expected);
}

// Sign up, log in, restart onto the server page, log out, log in again and delete the account.
void TestAccountActions::wholeJourney()
{
    DevService own(Travine::Testing::sampleServers());
    QVERIFY2(own.start(), qPrintable(own.errorString()));
    const QString newcomer = QStringLiteral("newcomer@example.test");
    // The password mixes non-ASCII letters, "+" and "%", which must survive form encoding on both
    // sign-up and login.
    const QString password = QStringLiteral("Grüße+1%");
    WindowHarness harness(own.baseUrl());
    QCOMPARE(harness.leftPage(), 0);

    signUpThroughTheWindow(harness, newcomer, password, password);
    QCOMPARE(harness.leftPage(), 1);
    QVERIFY(own.hasAccount(newcomer));

    logIn(harness, newcomer, password);
    QCOMPARE(harness.leftPage(), 2);
    QVERIFY(harness.widget<QTreeWidget>("treeWidget")->topLevelItemCount() > 0);

    // Cleared so the count below covers only the restart.
    own.clearRequests();
    harness.restart();
    // A restart after login sends no login request: the window opens on the server page from what
    // it remembered, and OpenConnectConnection gets the password back.
    QCOMPARE(own.requests(QStringLiteral("/login")).size(), 0);
    QCOMPARE(harness.leftPage(), 2);
    QCOMPARE(harness.rightPage(), 1);
    QCOMPARE(harness.widget<QLabel>("lblUserName")->text(), newcomer);
    QCOMPARE(Travine::OpenConnectConnection::instance()->password(), password);

    harness.widget<QPushButton>("btnLogout_2")->click();
    QCOMPARE(harness.leftPage(), 0);
    harness.restart();
    // After logout a restart stays on the welcome page.
    QCOMPARE(harness.leftPage(), 0);

    harness.widget<QPushButton>("btnHomeLogin")->click();
    QCOMPARE(harness.leftPage(), 1);
    logIn(harness, newcomer, password);
    QCOMPARE(harness.leftPage(), 2);
    // btnCollapse switches to left page 3, and deletion works from there as well.
    harness.widget<QAbstractButton>("btnCollapse")->click();
    QCOMPARE(harness.leftPage(), 3);
    harness.widget<QPushButton>("btnDeleteAccount")->click();
    QVERIFY(!own.hasAccount(newcomer));
    QCOMPARE(harness.leftPage(), 0);
    QVERIFY(harness.notices().isEmpty());

    harness.restart();
    QCOMPARE(harness.leftPage(), 0);
    logIn(harness, newcomer, password);
    // Logging in to the deleted account is refused with the service's message.
    QCOMPARE(harness.notices(),
             QStringList{QStringLiteral("No account is registered with this e-mail address.")});
    harness.closeNotices();
}

QTEST_MAIN(TestAccountActions)
#include "test_accountactions.moc"
