/*
 * Tests setChangedValue, which the expectations here require to write a QSettings key when the
 * stored value differs or the key is missing, and to leave the file alone otherwise. One test
 * saves identical values twice and checks that the settings file's metadata change time stays the
 * same. It then changes one value and checks that the time moves. The data-driven test stores a
 * starting value or none, applies a new value, and rereads the INI file by name to confirm that
 * the key was written.
 */
#include "common/settingsvalue.h"

#include "tests/support/testhome.h"

#include <QFileInfo>
#include <QtTest>

using Travine::setChangedValue;

class TestSettingsValue : public QObject
{
    Q_OBJECT
private slots:
    void unchangedSaveLeavesTheFileAlone();
    void changesAndMissingKeysAreWritten_data();
    void changesAndMissingKeysAreWritten();
};

namespace {

// Saves the connected-server values the way the window does.
void save(int id, const QString &config, bool flag)
{
    // Each call opens its own QSettings, which writes any changes when it is destroyed at the end
    // of the function.
    QSettings store(QStringLiteral("connectedIPBundil"), QStringLiteral("Daskora Limited"));
    setChangedValue(store, QStringLiteral("ipID"), id);
    setChangedValue(store, QStringLiteral("config"), config);
    setChangedValue(store, QStringLiteral("flag"), flag);
}

QString fileOfStore()
{
    // The path depends on the active TestHome, so this must be called while that home exists.
    return QSettings(QStringLiteral("connectedIPBundil"), QStringLiteral("Daskora Limited")).fileName();
}

} // namespace

void TestSettingsValue::unchangedSaveLeavesTheFileAlone()
{
    // TestHome points QSettings at a fresh folder, so the first save creates the file.
    Travine::Testing::TestHome home;
    save(7, QStringLiteral("Y2xpZW50"), true);
    const QString file = fileOfStore();
    QVERIFY(QFileInfo::exists(file));
    // A rewrite replaces the file, which gives it a new change time.
    const auto changeTime = [&] { return QFileInfo(file).metadataChangeTime(); };
    const QDateTime before = changeTime();
    // A short wait, so that a rewrite would get a visibly later change time.
    QTest::qWait(20);
    save(7, QStringLiteral("Y2xpZW50"), true);
    // The values are identical, so setChangedValue must not touch the file.
    QCOMPARE(changeTime(), before);
    // A different id must cause a write.
    save(8, QStringLiteral("Y2xpZW50"), true);
    QVERIFY(changeTime() != before);
}

void TestSettingsValue::changesAndMissingKeysAreWritten_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");  // invalid: key absent
    QTest::addColumn<QVariant>("value");

    // A missing key must be written even when the new value is empty, zero or false.
    QTest::newRow("absent empty text") << QStringLiteral("config") << QVariant() << QVariant(QString());
    QTest::newRow("absent zero") << QStringLiteral("ipID") << QVariant() << QVariant(0);
    QTest::newRow("absent false") << QStringLiteral("flag") << QVariant() << QVariant(false);
    QTest::newRow("number changed") << QStringLiteral("ipID") << QVariant(3) << QVariant(4);
    QTest::newRow("text to empty") << QStringLiteral("config") << QVariant(QStringLiteral("abc"))
                                   << QVariant(QString());
    QTest::newRow("flag flipped") << QStringLiteral("flag") << QVariant(true) << QVariant(false);
    // The stored text x converts to 0 as a number, yet it must still count as different from 0 and
    // be rewritten.
    QTest::newRow("text not a number") << QStringLiteral("ipID") << QVariant(QStringLiteral("x"))
                                       << QVariant(0);
}

void TestSettingsValue::changesAndMissingKeysAreWritten()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, value);
    Travine::Testing::TestHome home;
    // The seed value is written in its own scope, so its QSettings saves and closes before
    // setChangedValue opens the store.
    if (stored.isValid()) {
        QSettings store(QStringLiteral("connectedIPBundil"), QStringLiteral("Daskora Limited"));
        store.setValue(key, stored);
    }
    {
        QSettings store(QStringLiteral("connectedIPBundil"), QStringLiteral("Daskora Limited"));
        setChangedValue(store, key, value);
    }
    // Opened by file name in IniFormat, so the check reads the file that setChangedValue produced.
    QSettings reread(fileOfStore(), QSettings::IniFormat);
    QVERIFY(reread.contains(key));
    // Compared through toString, because values read back from an INI file come back as text.
    QCOMPARE(reread.value(key).toString(), value.toString());
}

QTEST_GUILESS_MAIN(TestSettingsValue)
#include "test_settingsvalue.moc"
