/*
 * Tests the credential scrambler and the account settings that Config writes into a private test
 * home. Before each test, init creates a new TestHome with a deployment file that carries the
 * scramble key, then empties the credentials of the shared Config singleton. The scrambler tests
 * check fixed 7-bit vectors and round trips of wider text. The store tests write through Config,
 * then read the main store back with a separate QSettings and compare each value to
 * scrambleCredential output made with the same key.
 */
#include "account/config.h"
#include "account/credentialscrambler.h"

#include "tests/support/testhome.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

using Travine::Config;
using Travine::scrambleCredential;
using Travine::unscrambleCredential;
using Travine::Testing::TestHome;

namespace {
// The same key goes into the deployment file in init, so expected stored forms can be computed
// here with scrambleCredential.
const QString key = QStringLiteral("Tr4v1");

// Opens a new QSettings on the main store for every lookup, so the checks see what Config wrote to
// the store rather than what Config holds in memory.
QVariant mainStoreValue(const QString &name)
{
    return QSettings(Config::organizationName, Config::applicationName).value(name);
}
} // namespace

class TestCredentials : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sevenBitStoredForm_data();
    void sevenBitStoredForm();
    void wideValuesRoundTrip_data();
    void wideValuesRoundTrip();
    void emptyStore();
    void saveAndLoadThroughTheStore_data();
    void saveAndLoadThroughTheStore();
    void resetKeepsCredentials();
    void storesAreOwnerOnly();
    void favourites();

private:
    // Recreated in init and dropped in cleanup, so each test starts in a home with no earlier
    // files.
    std::unique_ptr<TestHome> home;
};

void TestCredentials::init()
{
    // The home must exist before writeDeployment and load, which read and write inside it.
    home = std::make_unique<TestHome>();
    Travine::Testing::writeDeployment(home->path(), QStringLiteral("http://127.0.0.1:9/api"),
                                      QStringLiteral("https://portal.test"),
                                      QStringLiteral("https://privacy.test"), key);
    // The singleton outlives a test: bring it back to the empty store of this home.
    auto config = Config::instance();
    config->load();
    // Clearing both credentials after load keeps emptyStore and the other tests independent of
    // whatever an earlier test saved.
    config->setUsername(QString());
    config->setPassword(QString());
}

void TestCredentials::cleanup()
{
    // Destroying the TestHome removes its files, so no store outlives the test.
    home.reset();
}

// Vectors worked out by hand: Base64 of (text XOR "Tr4v1" repeated).
void TestCredentials::sevenBitStoredForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    // Three characters use only the first three key characters.
    QTest::newRow("short") << QStringLiteral("abc") << QStringLiteral("NRBX");
    // Seven characters against a five-character key: text positions 5 and 6 are scrambled with key
    // characters 0 and 1 again.
    QTest::newRow("key repeats from position 5")
        << QStringLiteral("abcdefg") << QStringLiteral("NRBXElQyFQ==");
    // The text equals the key repeated, so every XOR byte is zero.
    QTest::newRow("equal to the key: zero bytes")
        << QStringLiteral("Tr4v1Tr") << QStringLiteral("AAAAAAAAAA==");
    // An empty text must stay empty in both directions.
    QTest::newRow("empty") << QString() << QString();
}

void TestCredentials::sevenBitStoredForm()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    // Both directions are checked, so the vector pins the exact stored form as well as the round
    // trip.
    QCOMPARE(scrambleCredential(text, key), stored);
    QCOMPARE(unscrambleCredential(stored, key), text);
}

void TestCredentials::wideValuesRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("latin-1") << QStringLiteral("pässwörd");
    QTest::newRow("euro and cjk") << QStringLiteral("€ 密码 1");
    QTest::newRow("outside the BMP") << QStringLiteral("key 🔑 long enough to repeat the key");
    // The smallest code point outside 7 bits is enough to switch to the marked wide form.
    QTest::newRow("one high character") << QStringLiteral("\u0080");
}

void TestCredentials::wideValuesRoundTrip()
{
    QFETCH(QString, text);
    const QString stored = scrambleCredential(text, key);
    // Marked, and not a Base64 text the classic reader could take for a 7-bit value.
    QVERIFY(stored.startsWith(QLatin1Char('~')));
    // The plain text must not show up anywhere inside the stored form.
    QVERIFY(!stored.contains(text));
    QCOMPARE(unscrambleCredential(stored, key), text);
    // A different key must not give back the original text.
    QVERIFY(unscrambleCredential(stored, QStringLiteral("other")) != text);
}

void TestCredentials::emptyStore()
{
    auto config = Config::instance();
    config->load();
    QCOMPARE(config->username(), QString());
    QCOMPARE(config->password(), QString());
    // A fresh home with nothing saved gives server 0 and auto-login off.
    QCOMPARE(config->activeServer(), 0);
    QCOMPARE(config->autoLogin(), false);
}

void TestCredentials::saveAndLoadThroughTheStore_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("7-bit") << QStringLiteral("someone@example.test") << QStringLiteral("s3cret pass+word%41");
    QTest::newRow("non-ascii") << QStringLiteral("jürgen@example.test") << QStringLiteral("päss€");
    QTest::newRow("empty") << QString() << QString();
}

void TestCredentials::saveAndLoadThroughTheStore()
{
    QFETCH(QString, username);
    QFETCH(QString, password);

    auto config = Config::instance();
    config->setUsername(username);
    config->setPassword(password);
    config->setActiveServer(42);
    config->save();
    // Both credentials are stored only in scrambled form, under the keys ServerHash and
    // ConnectionHash, in the main store.
    QCOMPARE(mainStoreValue("ServerHash").toString(), scrambleCredential(username, key));
    QCOMPARE(mainStoreValue("ConnectionHash").toString(), scrambleCredential(password, key));
    QCOMPARE(mainStoreValue("ActiveServer").toInt(), 42);

    // Something else in memory, then back from the file.
    config->setUsername(QStringLiteral("x"));
    config->setPassword(QStringLiteral("y"));
    config->setActiveServer(0);
    // load must replace all three in-memory values with the saved ones, so the placeholder values
    // set just above must not survive.
    config->load();
    QCOMPARE(config->username(), username);
    QCOMPARE(config->password(), password);
    QCOMPARE(config->activeServer(), 42);
}

void TestCredentials::resetKeepsCredentials()
{
    auto config = Config::instance();
    config->setUsername(QStringLiteral("a@b.test"));
    config->setPassword(QStringLiteral("pw"));
    config->setActiveServer(7);
    config->setAutoLogin(true);
    config->save();
    QCOMPARE(mainStoreValue("AutoLogin").toBool(), true);

    // Emptying the store first means that every value checked below was written by reset itself.
    QSettings(Config::organizationName, Config::applicationName).clear();
    config->reset();
    QCOMPARE(mainStoreValue("AutoLogin").toBool(), false);
    QCOMPARE(mainStoreValue("ActiveServer").toInt(), 0);
    QCOMPARE(mainStoreValue("Notify").toBool(), false);
    // reset writes the credentials back from memory while it sets AutoLogin, ActiveServer and
    // Notify to off or zero.
    QCOMPARE(mainStoreValue("ServerHash").toString(), scrambleCredential(QStringLiteral("a@b.test"), key));
    QCOMPARE(mainStoreValue("ConnectionHash").toString(), scrambleCredential(QStringLiteral("pw"), key));
    config->load();
    QCOMPARE(config->autoLogin(), false);
    QCOMPARE(config->username(), QStringLiteral("a@b.test"));
}

void TestCredentials::storesAreOwnerOnly()
{
    auto config = Config::instance();
    config->setUsername(QStringLiteral("a@b.test"));
    config->save();
    // Changing auto-login also writes to the default store, as the favourites test shows, so both
    // files checked below exist.
    config->setAutoLogin(false);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString &file :
         {home->settingsFile(Config::organizationName, Config::applicationName), QSettings().fileName()}) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        // The User flags depend on the account running the test, so they are masked off and only
        // the owner, group and other bits are compared.
        QCOMPARE(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
    }
    // A later writer of the same store keeps the mode.
    QSettings(Config::organizationName, Config::applicationName).setValue(QStringLiteral("ipID"), 3);
    QCOMPARE(QFile::permissions(home->settingsFile(Config::organizationName, Config::applicationName)) &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             ownerOnly);
}

// The favourites live in the default store, in a group named by the stored user name.
void TestCredentials::favourites()
{
    auto config = Config::instance();
    config->setUsername(QStringLiteral("fav@example.test"));
    {
        QSettings store;
        // The favourites group is named by the scrambled user name, computed with the same key.
        store.beginGroup(scrambleCredential(QStringLiteral("fav@example.test"), key));
        // The stored text holds an empty field and a non-number: "3", "", "5", "x".
        store.setValue(QStringLiteral("Favourites"), QStringLiteral("3::5:x:"));
    }
    config->setAutoLogin(true);  // loads 3, 5, 0
    config->setAutoLogin(false); // writes them back in the text form
    QSettings store;
    store.beginGroup(scrambleCredential(QStringLiteral("fav@example.test"), key));
    // The empty field is dropped and "x" reads as 0, so the text written back is normalized to
    // three entries.
    QCOMPARE(store.value(QStringLiteral("Favourites")).toString(), QStringLiteral("3:5:0:"));
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "test_credentials.moc"
