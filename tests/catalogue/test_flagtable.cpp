/*
 * Checks the compiled-in flag resources against an ISO 3166 JSON file and a folder of source flag
 * PNGs, both named by build macros. initTestCase loads the resources and builds a map from numeric
 * code to lowercase alpha-2 code. The row generator expands flagtable.def with FLAG, FLAG_ALIAS
 * and TAG so that each entry becomes one row tagged with its kind. Each row is checked for
 * resource name, path, size and, for countries, pixel equality with the source flag scaled the
 * same way. Further slots cover a shared image, codes with no image and the sizes of other
 * pictures.
 */
#include "catalogue/flagtable.h"

#include "resources/resources.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QtTest>

using Travine::flagImagePath;
using Travine::flagResourceName;

// Every code of the flag table loads the right compiled-in picture; other codes load none.
class TestFlagTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCodeHasItsImage_data();
    void everyCodeHasItsImage();
    void sharedMartiniqueFlag();
    void codesWithoutImage_data();
    void codesWithoutImage();
    void otherCataloguePictures_data();
    void otherCataloguePictures();

private:
    // Filled once in initTestCase and read by the country rows and the shared-flag check.
    QHash<int, QString> alpha2ByCode;
};

namespace {
// Records which macro produced a row, because tags, aliases and countries get different size and
// pixel checks.
enum Kind { Country, Alias, Tag };
const QString flagFolder = QStringLiteral(TRAVINE_FLAG_PNG_DIR);
} // namespace

// Lets Kind be used as a QTest column type and fetched with QFETCH.
Q_DECLARE_METATYPE(Kind)

void TestFlagTable::initTestCase()
{
    Travine::initResources();
    QFile codes(QStringLiteral(TRAVINE_ISO_3166_JSON));
    QVERIFY(codes.open(QIODevice::ReadOnly));
    // Reads the array under "3166-1". Each "numeric" string is converted with toInt, so "040"
    // becomes key 40.
    const QJsonArray countries = QJsonDocument::fromJson(codes.readAll()).object().value("3166-1").toArray();
    for (const QJsonValue &country : countries)
        alpha2ByCode.insert(country["numeric"].toString().toInt(), country["alpha_2"].toString().toLower());
    // More than 200 entries shows the file was found and parsed, not left as an empty array.
    QVERIFY(alpha2ByCode.size() > 200);
}

void TestFlagTable::everyCodeHasItsImage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
// #code turns the numeric code into the row's name.
#define FLAG(code, name) QTest::newRow(#code) << code << QStringLiteral(name) << Country;
#define FLAG_ALIAS(code, name) QTest::newRow(#code) << code << QStringLiteral(name) << Alias;
#define TAG(code, name) QTest::newRow(#code) << code << QStringLiteral(name) << Tag;
#include "catalogue/flagtable.def"
#undef TAG
#undef FLAG_ALIAS
#undef FLAG
}

void TestFlagTable::everyCodeHasItsImage()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QCOMPARE(flagResourceName(code), name);
    QCOMPARE(flagImagePath(code), QStringLiteral(":/logo/resources/flags/") + name);
    // Loaded the way the window loads it: the path has no suffix.
    const QPixmap picture(flagImagePath(code));
    QVERIFY(!picture.isNull());
    // Twice the size shown, for high-density screens: tag icons only in the tree (35 by 25),
    // flags also in the selected-location box (45 by 35).
    if (kind == Tag) {
        QCOMPARE(picture.size(), QSize(70, 50));
        return;
    }
    QVERIFY(picture.width() <= 90 && picture.height() <= 70);
    // Together these mean the picture fits within 90 by 70 and touches at least one bound, which
    // is what an aspect-keeping scale produces.
    QVERIFY(picture.width() == 90 || picture.height() == 70);
    if (kind != Country)
        return;
    // The country's own flag, through the numeric code's alpha-2 code.
    const QImage expected = QImage(flagFolder + QLatin1Char('/') + alpha2ByCode.value(code) + ".png")
                                .scaled(90, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!expected.isNull());
    QCOMPARE(picture.toImage().convertToFormat(QImage::Format_ARGB32), expected);
}

void TestFlagTable::sharedMartiniqueFlag()
{
    QCOMPARE(flagResourceName(175), QStringLiteral("flag_martinique"));
    // Code 175 resolves to the same path and pixels as 474, whose alpha-2 code is "mq".
    QCOMPARE(flagImagePath(175), flagImagePath(474));
    QCOMPARE(QPixmap(flagImagePath(175)).toImage(), QPixmap(flagImagePath(474)).toImage());
    QCOMPARE(alpha2ByCode.value(474), QStringLiteral("mq"));
    // A different flag must compare unequal, which shows the image comparison can actually tell
    // pictures apart.
    QVERIFY(QPixmap(flagImagePath(840)).toImage() != QPixmap(flagImagePath(474)).toImage());
}

void TestFlagTable::codesWithoutImage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("path");
    // Codes outside the table give an empty resource name. For 999, 0 and 1004 the path is the
    // bare prefix, while -1 gives the logo path; none of these paths loads a pixmap here.
    QTest::newRow("999") << 999 << ":/logo/resources/flags/";
    QTest::newRow("0") << 0 << ":/logo/resources/flags/";
    QTest::newRow("1004") << 1004 << ":/logo/resources/flags/";
    QTest::newRow("-1") << -1 << ":/img/logo.png";
}

void TestFlagTable::codesWithoutImage()
{
    QFETCH(int, code);
    QCOMPARE(flagResourceName(code), QString());
    QTEST(flagImagePath(code), "path");
    QVERIFY(QPixmap(flagImagePath(code)).isNull());
}

void TestFlagTable::otherCataloguePictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("location") << ":/logo/resources/location.png" << QSize(30, 30);
    QTest::newRow("lock") << ":/logo/resources/lock_server_icon.png" << QSize(30, 30);
    QTest::newRow("arrow up") << ":/logo/resources/arrow up.png" << QSize(20, 20);
    QTest::newRow("arrow down") << ":/logo/resources/arrow down.png" << QSize(20, 20);
}

void TestFlagTable::otherCataloguePictures()
{
    QFETCH(QString, path);
    // Sizes must match exactly; a missing resource loads as a null pixmap with an invalid size and
    // fails.
    QTEST(QPixmap(path).size(), "size");
}

// QTEST_MAIN provides the GUI application that QPixmap requires.
QTEST_MAIN(TestFlagTable)
#include "test_flagtable.moc"
