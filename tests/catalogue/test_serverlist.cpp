/*
 * Tests how ServerList and ServerEntry read server JSON, how StoredServerList reads the list kept
 * in QSettings, and how SearchText matches text. Field rows pass single-object arrays through
 * entryOf, so each row runs the real list parser. Store tests write through QSettings, under the
 * Config organization and application names inside a TestHome, then call read(), which must
 * reflect every write including removal. Matching rows pin down the case folding and substring
 * rules.
 */
#include "catalogue/searchtext.h"
#include "catalogue/serverlist.h"
#include "catalogue/storedserverlist.h"

#include "account/config.h"
#include "tests/support/testhome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

using Travine::SearchText;
using Travine::ServerEntry;
using Travine::ServerList;
using Travine::StoredServerList;

// Reading the stored server list: JSON types, lock and plan rules, the store itself, text matching.
class TestServerList : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void locked_data();
    void locked();
    void freeBundle_data();
    void freeBundle();
    void unreadableList_data();
    void unreadableList();
    void readsTheStoreInOrder();
    void readsEveryChangeOfTheStore();
    void findsListedServerByExactName();
    void searchText_data();
    void searchText();
};

static ServerEntry entryOf(const QByteArray &objectJson)
{
    // Wrapping the object in an array exercises the list parser; even the bare 42 yields one
    // all-default entry.
    const ServerList list = ServerList::fromJson("[" + objectJson + "]");
    if (list.entries().size() != 1)
        qFatal("bad test object %s", objectJson.constData());
    return list.entries().constFirst();
}

void TestServerList::fields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("ipId");
    QTest::addColumn<QString>("countryName");
    QTest::addColumn<int>("countryCode");
    QTest::addColumn<QString>("ipName");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("tags"); // free, fast, gaming, stream

    // Each field is taken only from its expected JSON type; otherwise it keeps 0 or an empty
    // value.
    QTest::newRow("all fields") << QByteArray(R"({"ip_id": 7, "countryName": "Germany", "countryCode": "276",
        "server_city": "Berlin", "ipName": "de-1", "ip": "1.2.3.4", "bundleName": "Free Bundle", "type": 1,
        "config": "Y29uZg==", "is_free": 1, "is_fast_server": 1, "is_gaming": 1, "is_online_stream": 1})")
                                << 7 << "Germany" << 276 << "de-1" << 1 << QList<int>{1, 1, 1, 1};
    QTest::newRow("missing fields") << QByteArray("{}") << 0 << "" << 0 << "" << 0 << QList<int>{0, 0, 0, 0};
    QTest::newRow("country code as number")
        << QByteArray(R"({"countryCode": 840})") << 0 << "" << 0 << "" << 0 << QList<int>{0, 0, 0, 0};
    QTest::newRow("country code not decimal")
        << QByteArray(R"({"countryCode": "0x1f"})") << 0 << "" << 0 << "" << 0 << QList<int>{0, 0, 0, 0};
    // countryCode is read only from a decimal string: "040" gives 40, while the number 840 and
    // "0x1f" give 0.
    QTest::newRow("country code with zeros")
        << QByteArray(R"({"countryCode": "040"})") << 0 << "" << 40 << "" << 0 << QList<int>{0, 0, 0, 0};
    QTest::newRow("tags as booleans")
        << QByteArray(R"({"is_free": true, "is_fast_server": true, "is_gaming": true,
        "is_online_stream": false})")
        << 0 << "" << 0 << "" << 0 << QList<int>{0, 0, 0, 0};
    // Tag values keep whole JSON numbers as they are (2, -1), but 1.5, booleans and text all read
    // as 0.
    QTest::newRow("tags other numbers") << QByteArray(R"({"is_free": 2, "is_fast_server": -1, "is_gaming": 0,
        "is_online_stream": 1.5})") << 0 << ""
                                        << 0 << "" << 0 << QList<int>{2, -1, 0, 0};
    QTest::newRow("numbers as text") << QByteArray(R"({"ip_id": "7", "type": "1", "is_free": "1"})") << 0
                                     << "" << 0 << "" << 0 << QList<int>{0, 0, 0, 0};
    // type 1.0 is a JSON number and reads as 1; a number or null where text is expected gives an
    // empty string.
    QTest::newRow("text as numbers") << QByteArray(R"({"countryName": 5, "ipName": null, "type": 1.0})") << 0
                                     << "" << 0 << "" << 1 << QList<int>{0, 0, 0, 0};
    QTest::newRow("not an object") << QByteArray("42") << 0 << "" << 0 << "" << 0 << QList<int>{0, 0, 0, 0};
}

void TestServerList::fields()
{
    QFETCH(QByteArray, json);
    const ServerEntry entry = entryOf(json);
    QTEST(entry.ipId, "ipId");
    QTEST(entry.countryName, "countryName");
    QTEST(entry.countryCode, "countryCode");
    QTEST(entry.ipName, "ipName");
    QTEST(entry.type, "type");
    const QList<int> tags{
        entry.tagValue(Travine::ServerTagKey::free), entry.tagValue(Travine::ServerTagKey::fastServer),
        entry.tagValue(Travine::ServerTagKey::gaming), entry.tagValue(Travine::ServerTagKey::onlineStream)};
    QTEST(tags, "tags");
    // tagValue answers 0 for countryCode, even in the row where that key is present.
    QCOMPARE(entry.tagValue(QStringLiteral("countryCode")), 0);
}

void TestServerList::locked_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("locked");
    QTest::newRow("lock address") << "8.8.8.8" << true;
    QTest::newRow("leading blank") << " 8.8.8.8" << false;
    QTest::newRow("trailing blank") << "8.8.8.8 " << false;
    QTest::newRow("with port") << "8.8.8.8:443" << false;
    QTest::newRow("other address") << "8.8.4.4" << false;
    QTest::newRow("empty") << "" << false;
}

void TestServerList::locked()
{
    QFETCH(QString, ip);
    QJsonObject object{{QStringLiteral("ip"), ip}};
    QTEST(ServerEntry::fromJson(object).isLocked(), "locked");
}

void TestServerList::freeBundle_data()
{
    QTest::addColumn<QString>("bundleName");
    QTest::addColumn<bool>("free");
    // The match is exact and case-sensitive, with no trimming.
    QTest::newRow("free") << "Free Bundle" << true;
    QTest::newRow("other case") << "free bundle" << false;
    QTest::newRow("blank after") << "Free Bundle " << false;
    QTest::newRow("premium") << "Premium Yearly" << false;
    QTest::newRow("empty") << "" << false;
}

void TestServerList::freeBundle()
{
    QFETCH(QString, bundleName);
    QJsonObject object{{QStringLiteral("bundleName"), bundleName}};
    QTEST(ServerEntry::fromJson(object).isFreeBundle(), "free");
}

void TestServerList::unreadableList_data()
{
    QTest::addColumn<QByteArray>("json");
    // Empty input, malformed JSON, a top-level object and an empty array all give an empty list.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("[{\"ipName\": ");
    QTest::newRow("object") << QByteArray(R"({"ipName": "x"})");
    QTest::newRow("empty array") << QByteArray("[]");
}

void TestServerList::unreadableList()
{
    QFETCH(QByteArray, json);
    QVERIFY(ServerList::fromJson(json).isEmpty());
}

static void storeValue(const QVariant &value)
{
    // Uses the same organization and application names as Config, so the store read by
    // StoredServerList sees the write. An invalid QVariant removes the key.
    QSettings store(Travine::Config::organizationName, Travine::Config::applicationName);
    if (value.isValid())
        store.setValue(ServerList::settingsKey, value);
    else
        store.remove(ServerList::settingsKey);
}

static QStringList namesOf(const ServerList &list)
{
    QStringList names;
    for (const ServerEntry &entry : list.entries())
        names.append(entry.ipName);
    return names;
}

void TestServerList::readsTheStoreInOrder()
{
    Travine::Testing::TestHome home;
    StoredServerList stored;
    // Nothing has been stored yet, so read() gives an empty list.
    QVERIFY(stored.read().isEmpty());

    QJsonArray array;
    for (const char *name : {"c", "a", "b"})
        array.append(QJsonObject{{QStringLiteral("ipName"), QString::fromLatin1(name)},
                                 {QStringLiteral("countryName"), QStringLiteral("Česko")}});
    storeValue(QJsonDocument(array).toJson());
    const ServerList &list = stored.read();
    // Entries keep their stored order instead of being sorted, and the non-ASCII country name
    // survives the round trip through the stored text.
    QCOMPARE(namesOf(list), (QStringList{"c", "a", "b"}));
    QCOMPARE(list.entries().at(2).countryName, QStringLiteral("Česko"));
}

void TestServerList::readsEveryChangeOfTheStore()
{
    Travine::Testing::TestHome home;
    StoredServerList stored;
    storeValue(QByteArray(R"([{"ipName": "first"}])"));
    QCOMPARE(namesOf(stored.read()), QStringList{"first"});
    // A second read with no change in between gives the same list.
    QCOMPARE(namesOf(stored.read()), QStringList{"first"});

    // A new login replaces the list: nothing of the old one survives.
    storeValue(QByteArray(R"([{"ipName": "second"}, {"ipName": "third"}])"));
    QCOMPARE(namesOf(stored.read()), (QStringList{"second", "third"}));
    // After a read, list() returns what that read produced.
    QCOMPARE(namesOf(stored.list()), (QStringList{"second", "third"}));

    // The same text stored as a string value reads the same.
    storeValue(QString(R"([{"ipName": "second"}, {"ipName": "third"}])"));
    QCOMPARE(namesOf(stored.read()), (QStringList{"second", "third"}));

    storeValue(QByteArray("not JSON"));
    // Unreadable stored text empties the list rather than keeping the previous entries, and a
    // later valid write is read again.
    QVERIFY(stored.read().isEmpty());
    storeValue(QByteArray(R"([{"ipName": "after"}])"));
    QCOMPARE(namesOf(stored.read()), QStringList{"after"});

    // Logout clears the store.
    storeValue(QVariant());
    QVERIFY(stored.read().isEmpty());
}

void TestServerList::findsListedServerByExactName()
{
    // Four entries share a name that differs only in case and type, to show which duplicate
    // findListed returns.
    const ServerList list = ServerList::fromJson(R"([
        {"ipName": "Alpha", "type": 2, "ip_id": 1},
        {"ipName": "alpha", "type": 1, "ip_id": 2},
        {"ipName": "Alpha", "type": 1, "ip_id": 3},
        {"ipName": "Alpha", "type": 1, "ip_id": 4}])");
    QVERIFY(list.findListed(QStringLiteral("Alpha")));
    // For Alpha the result is ip_id 3: the type 2 entry (ip_id 1) is skipped and the first of the
    // two type 1 entries wins over 4.
    QCOMPARE(list.findListed(QStringLiteral("Alpha"))->ipId, 3);
    QCOMPARE(list.findListed(QStringLiteral("alpha"))->ipId, 2);
    // Name matching is exact and case-sensitive, so ALPHA finds nothing and the result is
    // null-like.
    QVERIFY(!list.findListed(QStringLiteral("ALPHA")));
}

void TestServerList::searchText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("found");
    // An empty search text is found in every field, including an empty one. Otherwise it is a
    // case-insensitive substring match anywhere in the field.
    QTest::newRow("empty in empty") << ""
                                    << "" << true;
    QTest::newRow("empty in text") << ""
                                   << "Germany" << true;
    QTest::newRow("first letters") << "ger"
                                   << "Germany" << true;
    QTest::newRow("other case") << "gERMAN"
                                << "Germany" << true;
    QTest::newRow("middle") << "rma"
                            << "Germany" << true;
    QTest::newRow("absent") << "fra"
                            << "Germany" << false;
    QTest::newRow("longer than field") << "Germanyy"
                                       << "Germany" << false;
    // A lowercase accented letter matches its uppercase form.
    QTest::newRow("accented") << QString::fromUtf8("é") << QString::fromUtf8("CAFÉ") << true;
    // Upper-casing first turns ß into SS, which the field's ß does not match.
    QTest::newRow("sharp s") << QString::fromUtf8("ß") << QString::fromUtf8("Straße") << false;
    // The spelt-out ss matches STRASSE, unlike the ß row above.
    QTest::newRow("sharp s spelt out") << "ss"
                                       << "STRASSE" << true;
}

void TestServerList::searchText()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QTEST(SearchText(text).foundIn(field), "found");
}

// A core application is enough because no widgets or pixmaps are used.
QTEST_GUILESS_MAIN(TestServerList)
#include "test_serverlist.moc"
